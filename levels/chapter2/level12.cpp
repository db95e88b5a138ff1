// Level 12 (boss): the cave run. Three tracks in a row under a ceiling of "石":
// a button that does nothing and a herring can, a button that calls a cat, and
// a stick that the rules forbid but the ending needs.
#include "levels/common/track.h"
#include "levels/levels.h"

namespace gulu {

namespace {

constexpr const char* fake_button_map = "0000020030001";
constexpr const char* cat_button_map = "1000000000000";
constexpr const char* stick_map = "0000300000000";
constexpr DWORD frame_ms = 50;

constexpr track::Glyph rock{"石", FOREGROUND_RED | FOREGROUND_BLUE};
constexpr track::Glyph stick{"棍", FOREGROUND_RED | FOREGROUND_GREEN};

void cave_key_help(const char* w_line) {
    track::say({"A:向左走", "D:向右走", w_line, "规则1:走出山洞找到奶龙", "规则2:建议你别对按钮抱太大希望"});
    out << std::endl;
}

// Ceiling and button row. The ceiling's colour carries into the button row,
// and the button's red stays in force for the rest of its row.
void draw_ceiling_and_buttons(HANDLE hOut, const track::State& t) {
    track::fill_row(hOut, t, rock);
    out << std::endl;
    for (int cell = 0; cell < t.cells(); ++cell) {
        if (t.code(cell) == '1') {
            SetConsoleTextAttribute(GetStdHandle(STD_OUTPUT_HANDLE), FOREGROUND_RED);
            out << "按";
        } else {
            out << " ";
        }
    }
    colorclear(hOut);
    out << std::endl;
}

void walk_left(track::State& t) {
    if (track::key_down('A') && --t.player <= 0) t.player = 0;
}

// Stage 1: the button does nothing; the hidden herring can holds the player up.
void fake_button_stage(HANDLE hOut) {
    track::State t;
    t.map = fake_button_map;

    track::Frame frame;
    frame.key_help = [] { cave_key_help("W:顶开关(加速跑)"); };
    frame.rows_above = [&] { draw_ceiling_and_buttons(hOut, t); };
    frame.ground_row = [&] { track::fill_row(hOut, t, track::glyph::ground); };
    frame.play = [&] {
        if (t.on('3')) {  // still in the ground's green
            out << std::endl << "你被奶龙安插的鲱鱼罐头震慑了" << std::endl;
            lose();
        }
        colorclear(hOut);
        out << std::endl;
        if (track::key_down('D')) ++t.player;
        if (track::key_down('W')) t.player += 2;
        walk_left(t);
        return track::Step::next;
    };
    frame.delay = frame_ms;
    track::run(hOut, t, frame);
}

// Stage 2: W on the button calls the cat to cell 8; W anywhere else jumps to 10.
void cat_stage(HANDLE hOut) {
    track::State t;
    t.map = cat_button_map;
    t.tiles = {{'2', track::glyph::cat}};

    track::Frame frame;
    frame.key_help = [] { cave_key_help("W:顶开关"); };
    frame.rows_above = [&] { draw_ceiling_and_buttons(hOut, t); };
    frame.play = [&] {
        if (track::key_down('D')) ++t.player;
        walk_left(t);
        if (t.player >= t.last()) return track::Step::end;
        if (track::key_down('W') && t.on('1')) t.map[t.cells() - 5] = '2';
        if (track::key_down('W') && !t.on('1')) t.player = t.cells() - 3;
        if (t.on('2')) {
            out << std::endl;
            track::say({"正在和山顶洞喵交互中", "喵:喵!喵喵喵喵?", "你:请问你有看到一个奶龙吗?", "喵:喵!嗯嗯嗯...喵!"});
            SetConsoleTextAttribute(GetStdHandle(STD_OUTPUT_HANDLE), FOREGROUND_RED);
            out << "你被山顶洞喵噶掉了***" << std::endl;
            colorclear(hOut);
            Sleep(1000);
            lose();
        }
        return track::Step::next;
    };
    frame.ends_at_last_cell = false;
    frame.delay = frame_ms;
    track::run(hOut, t, frame);
}

// Stage 3: returns whether the player picked up the stick before S or the door.
bool stick_stage(HANDLE hOut) {
    track::State t;
    t.map = stick_map;
    t.door = t.last();
    t.tiles = {{'3', stick}};
    bool has_stick = false;

    track::Frame frame;
    frame.ends_first = [&] { return t.player >= t.last(); };
    frame.key_help = [] {
        track::say({"A:向左走", "D:向右走", "S:潜行", "规则1:不要拾取木棍!!!", "规则2:不要潜行!!!"});
        out << std::endl;
    };
    frame.rows_above = [&] {
        track::fill_row(hOut, t, rock);
        out << std::endl << std::endl;  // no button row in this cave
        colorclear(hOut);
    };
    frame.play = [&] {
        if (track::key_down('D')) ++t.player;
        if (track::key_down('W')) t.player = t.cells() - 3;  // not in the key help
        walk_left(t);
        if (t.on('3')) has_stick = true;
        return track::key_down('S') ? track::Step::end : track::Step::next;
    };
    frame.ends_at_last_cell = false;
    frame.delay = frame_ms;
    track::run(hOut, t, frame);
    return has_stick;
}

}  // namespace

void case11(HANDLE hOut, int /*difficulty*/) {
    out << "恭喜获得咕噜闯关记主线任务:" << std::endl;
    out << "由于你的***被奶龙给吃了," << std::endl;
    out << "你需要通过这个山洞找到奶龙报仇" << std::endl;
    Sleep(2000);
    cls();

    // Each stage starts under the last frame of the one before.
    fake_button_stage(hOut);
    cat_stage(hOut);
    const bool has_stick = stick_stage(hOut);

    cls();
    if (has_stick) {
        track::say({"你传送到了阴曹地府,对奶龙进行了一顿鞭打", "奶龙的***被你吃了", "恭喜过关"});
        Sleep(2000);
    } else {
        out << "你被奶龙的变色技能魅惑变成了僵尸" << std::endl;
        lose();
    }
    cls();
}

}  // namespace gulu
