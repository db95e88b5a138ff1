// Level 14: walk over every disused wire before the countdown runs out.
// Hidden time bombs look like wires; bombs and the door cost time.
#include "common/state.h"
#include "levels/common/grid6.h"
#include "levels/levels.h"

namespace gulu {

namespace {

// The values index glyphs, so the two lists must keep the same order.
enum Code { wire = 0, bomb = 1, ground = 2, door = 3 };

constexpr Grid field = {
    0, 0, 0, 0, 0, 3, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0,
};
// Equals the number of wire cells in field, the one under start included, so no wire can be
// skipped. Changing the map means recounting.
constexpr int wires_to_find = 19;

// The first two entries are identical on purpose: a bomb is drawn exactly like a wire.
constexpr Glyph glyphs[] = {
    {"电", FOREGROUND_BLUE},
    {"电", FOREGROUND_BLUE},
    {"地", FOREGROUND_GREEN},
    {"门", FOREGROUND_RED | FOREGROUND_GREEN},
};

constexpr Spot start{0, 4};
constexpr double tick = 0.1;  // one frame of about 100 ms
constexpr double penalty = 3.0;

// Any difficulty other than 1 or 2 gets the shortest time.
double time_limit(int difficulty) {
    if (difficulty == 1) return 30.0;
    if (difficulty == 2) return 20.0;
    return 15.0;
}

void opening(HANDLE hOut) {
    SetConsoleTextAttribute(hOut, BACKGROUND_RED | BACKGROUND_INTENSITY);
    out << "第十四关:这电线可太棒了!" << std::endl;
    colorclear(hOut);
    out << "由于奶龙太贪心,东海龙王is going to随时把你制裁and淹没全地球," << std::endl;
    out << "你打算制作飞艇逃走" << std::endl;
    out << "你:据说为了躲避灾难,火星上搭建了一个人类临时避难所,我就去那里看看吧" << std::endl;
    out << "任务:在龙王放洪水前一次性找出所有的废弃电线(不会被电死的,相信我)" << std::endl;
    Sleep(3000);
    cls();
}

// Only prints; the caller takes off the time, pauses and clears the screen.
void bomb_goes_off() {
    out << "你被东海龙王安插的小型定时炸弹拖延了3秒时间!" << std::endl;
    out << "时间-3" << std::endl;
}

void chased_from_door(HANDLE hOut) {
    out << "结界兽:快看,前面有一个长得很像人类的头顶尖尖的兵器!" << std::endl;
    out << "殷夫人:肯定是妖怪,快赶走!" << std::endl << std::endl;
    SetConsoleTextAttribute(hOut, FOREGROUND_RED);
    out << "你被当成怪物赶走了,由于太过伤心而浪费时间吃冰激凌,时间-3";
    colorclear(hOut);
    Sleep(2000);
    cls();
}

}  // namespace

void case14(HANDLE hOut, int difficulty) {
    opening(hOut);
    double countdown = time_limit(difficulty);
    // A working copy: cells turn to ground as they are used up, while field stays intact for
    // another attempt.
    Grid grid = field;
    Spot player = start;
    int found = 0;
    bool success = false;

    for (;;) {
        // Time is counted in passes, not by the clock, so the pauses for messages cost nothing
        // beyond their penalty.
        countdown -= tick;
        if (countdown == 0.0) break;
        out << "剩余时间:" << countdown << std::endl;
        draw_grid(hOut, grid, player, glyphs);
        walk(player, grid);
        // Only where the player ends up counts: a diagonal step passes nothing.
        if (at(grid, player) == bomb) {
            // Without this the same bomb would go off again on the next visit. The door is not
            // replaced, so it charges every time.
            at(grid, player) = ground;
            bomb_goes_off();
            countdown -= penalty;
            Sleep(2000);
            player = start;
            cls();
        }
        if (at(grid, player) == door) {
            chased_from_door(hOut);
            player = start;
            countdown -= penalty;
        }
        // Runs after the resets above, so a player just sent back to start collects the wire there
        // if it is still unused. Turning it to ground makes each wire count once.
        if (at(grid, player) == wire) {
            at(grid, player) = ground;
            ++found;
        }
        // Tested before the time check, so the last wire wins even if this pass took the countdown
        // below zero.
        if (found >= wires_to_find) {
            success = true;
            break;
        }
        // A penalty can jump past zero: 2.0 left becomes 1.9 after the tick and -1.1 after a bomb.
        if (countdown < 0) break;
        Sleep(100);
        cls();
    }

    if (success) {
        cls();
        out << "成功了!!!" << std::endl;
        Sleep(2000);
        cls();
        return;
    }
    out << "你被淹死了!!!" << std::endl;
    lose();
    Sleep(1000);
    // main pays for every return; a drowned player gets nothing.
    coin -= 100;
    a[14] -= 1;
    cls();
}

}  // namespace gulu
