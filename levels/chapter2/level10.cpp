// Level 10: the milk dragon. Both rules are traps: walking right is punished
// until the player has met 奶龙, and the meeting itself is punished too, but it
// unlocks the way right to the door.
#include "levels/common/track.h"
#include "levels/levels.h"

namespace gulu {

namespace {

constexpr const char* milk_dragon_map = "0010000000002";
constexpr int flash_rounds = 50;
constexpr DWORD flash_ms = 50;

// The whole window flashes and the pointer jumps; the window stays in "color 1B".
void flash() {
    for (int round = 0; round < flash_rounds; ++round) {
        for (const char* colours : {"color 4A", "color 1B"}) {
            const int y = rand() % 1080;
            const int x = rand() % 1920;
            MouseMaster(x, y);
            system(colours);
            Sleep(flash_ms);
        }
    }
}

}  // namespace

void case10(HANDLE hOut, int /*difficulty*/) {
    SetConsoleTextAttribute(hOut, BACKGROUND_RED | BACKGROUND_INTENSITY);
    out << "第十关:我是奶龙" << std::endl;
    colorclear(hOut);
    Sleep(1000);
    cls();

    track::State t;
    t.map = milk_dragon_map;
    t.start = t.player = t.cells() - 4;
    t.door = t.last();
    t.tiles = {{'1', track::glyph::milk_dragon}};
    bool met = false;

    track::Frame frame;
    frame.key_help = [] { track::say({"A:向左走", "D:向右走", "规则1:不要向右走!", "规则2:不要和奶龙交互!"}); };
    frame.empty_lines = true;
    frame.play = [&] {
        // D is polled again when the first poll does not punish.
        if (track::key_down('D') && !met) {
            out << std::endl << "你个***居然不听我的劝!!!" << std::endl;
            flash();
            cls();
            t.reset();
        } else if (track::key_down('D') && met) {
            ++t.player;
        }
        if (t.on('1')) {
            out << std::endl;
            track::say(
                {"正在和奶龙交互中", "奶龙:我是奶龙!", "你:我才是奶龙!", "奶龙:今夜星光闪闪,", "你:我爱你的心满满!"});
            Sleep(2000);
            out << std::endl << "但是,你个***居然不听我的劝!!!" << std::endl;
            flash();
            cls();
            t.reset();
            met = true;
        }
        if (track::key_down('A') && --t.player <= 0) t.reset();
        return track::Step::next;
    };
    frame.delay = 10;
    track::run(hOut, t, frame);

    out << "恭喜过关!" << std::endl;
    Sleep(2000);
    cls();
}

}  // namespace gulu
