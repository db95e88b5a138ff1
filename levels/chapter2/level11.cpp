// Level 11 (boss): the track with no way out. The door throws the player back,
// the spikes do nothing; only meeting 哪吒, which the rule forbids, ends it.
#include "common/state.h"
#include "levels/common/track.h"
#include "levels/levels.h"

namespace gulu {

namespace {

constexpr const char* chentang_pass_map = "0000122222000";

// The meeting and its question: true when the player regrets and starts over.
bool kicked_to_space(HANDLE hOut) {
    out << std::endl;
    track::say({"哪吒:站住!", "哪吒:听我娘说你踢毽子很厉害,我倒要来看看!", "哪吒:我们一起踢毽子吧,3,2,1,开始!"});
    SetConsoleTextAttribute(hOut, FOREGROUND_RED);
    out << "你被踢到了宇宙" << std::endl;
    colorclear(hOut);
    Sleep(2000);
    cls();
    SetConsoleTextAttribute(hOut, FOREGROUND_BLUE);
    out << "咕噜闯关记-第二章节-boss关3:" << std::endl;
    colorclear(hOut);
    out << "是否反悔?" << std::endl;
    const bool regrets = read_bool();
    cls();
    return regrets;
}

}  // namespace

void boss3(HANDLE hOut) {
    out << "书接上回,奶龙不仅噶了你的***还向东海龙王造谣,东海龙王" << std::endl;
    out << "将你整进了陈塘关!" << std::endl;
    out << "具体玩法作者懒得说了,自求多福吧!" << std::endl;
    Sleep(2000);

    track::State t;
    t.map = chentang_pass_map;
    t.door = t.last();
    t.tiles = {{'1', track::glyph::nezha}};
    t.ground_tiles = {{'2', track::glyph::spike}};

    track::Frame frame;
    frame.key_help = [] { track::say({"A:向左走", "D:向右走", "W:大跳", "规则:不要和哪吒交互,ta会把你踢到宇宙!"}); };
    frame.ground_line_end = false;
    frame.play = [&] {
        if (t.on('1')) {
            if (!kicked_to_space(hOut)) return track::Step::end;
            t.reset();
            return track::Step::again;
        }
        out << std::endl;
        // The door sends the player back to the start; W has no upper limit.
        if (track::key_down('D') && ++t.player >= t.last()) t.reset();
        if (track::key_down('W')) t.player += 2;
        if (track::key_down('A') && --t.player <= 0) t.reset();
        return track::Step::next;
    };
    frame.ends_at_last_cell = false;
    frame.delay = 50;
    track::run(hOut, t, frame);

    if (pop[3].owned == 1) {
        out << "你被路过的登月舰艇救了下来" << std::endl;
        Sleep(2000);
        cls();
    } else {
        out << "你因为没有氧气game over了" << std::endl;
        Sleep(2000);
        lose();
    }
}

}  // namespace gulu
