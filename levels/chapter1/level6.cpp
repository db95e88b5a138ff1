// Level 6: hand over your weapons? Then a trap track, and a monster that only
// the shotgun's single bullet removes.
#include "common/state.h"
#include "levels/common/track.h"
#include "levels/levels.h"

namespace gulu {

namespace {

using namespace track;

// First stage: the trap codes are level 5's, swapped.
constexpr const char* kTrapMap = "0001000030002";
constexpr char kSpike = '1';
constexpr char kSpring = '3';
constexpr int kSpikeCell = 3;
constexpr int kSpringCell = 8;

// Second stage: only its length counts.
constexpr const char* kMonsterMap = "000000100002";
constexpr int kMonsterStart = 6;
constexpr int kMonsterStepFrames = 25;

// A turned-away player earns nothing: main pays 100 coins and counts a[6] up after every return.
void take_back_reward() {
    coin -= 100;
    a[6] -= 1;
}

void trap_stage(HANDLE hOut) {
    State t;
    t.map = kTrapMap;
    t.door = t.last();
    t.tiles = {{kSpike, glyph::spike, true}, {kSpring, glyph::spring, true}};
    t.trap_keys = {{'9', kSpringCell}, {'1', kSpikeCell}};

    Frame f;
    f.empty_lines = true;
    f.play = [&] {
        if (t.on(kSpring)) trap(t, {"西内!", "我只是忘记告诉你有弹板这件事,可不能怪我啊!"});
        if (t.on(kSpike)) trap(t, {"啊痛痛痛!"});
        if (key_down('D')) ++t.player;
        return Step::next;
    };
    f.delay = 10;
    run(hOut, t, f);
}

void monster_stage(HANDLE hOut) {
    State t;
    t.map = kMonsterMap;
    t.door = t.last();
    int monster = kMonsterStart;  // -1 once killed, and it keeps walking left off the row
    int tick = 0;
    int ammunition = 1;
    bool shot = false;
    bool killed = false;

    Frame f;
    f.empty_lines = true;
    // The monster hides the player, and the bullet, drawn once two cells left of
    // the monster, takes the monster's place and the cell before it.
    f.player_row = [&] {
        draw_row(hOut, t.cells(), [&](int& j) {
            if (j == t.player && monster != t.player) return glyph::player;
            if (j == t.door) return glyph::door;
            if (shot && j == monster - 2) {
                killed = true;
                j = monster;
                monster = -1;
                return glyph::bullet;
            }
            if (j == monster && !killed) return glyph::monster;
            return glyph::empty;
        });
    };
    f.play = [&] {
        if (key_down('D')) ++t.player;
        if (key_down('W') && ammunition == 1) {
            shot = true;
            ammunition = 0;
        }
        if (t.player == monster) {
            say({"你被怪物做成了人类"});
            Sleep(2000);
            t.reset();
            monster = kMonsterStart;
        }
        return Step::next;
    };
    f.delay = 10;
    f.after_delay = [&] {
        if (++tick == kMonsterStepFrames) {
            tick = 0;
            --monster;
        }
    };
    run(hOut, t, f);
}

}  // namespace

void case6(HANDLE hOut, int) {
    say({"在玩这关前,我劝你交出身上所有武器"});
    Sleep(2000);
    say({"是否交出武器?"});
    const int answer = read_int();
    cls();
    if (answer != 0) {
        pop[1].owned = 0;
        say({"好的,那么请你重新买一把吧,再也不见"});
        Sleep(2000);
        take_back_reward();
        return;
    }
    if (pop[1].owned != 1) {
        say({"温馨提醒:先去买把枪吧"});
        Sleep(1000);
        take_back_reward();
        return;
    }
    say({"为了防止你过不去,我为你整理了以下操作:", "W:发射子弹", "D:向前走", "1:删除地图上所有地刺陷阱",
         "看在我这么好心的份上,给作者点个赞不过分吧~"});
    Sleep(2000);
    cls();

    trap_stage(hOut);

    say({"好的,那么宣布通关..."});
    Sleep(1000);
    say({"才怪!"});
    Sleep(2000);
    cls();
    say({"你必须完成后面的关卡!想过关?没门!"});
    Sleep(2000);

    monster_stage(hOut);

    say({"恭喜过关"});
    Sleep(2000);
    cls();
}

}  // namespace gulu
