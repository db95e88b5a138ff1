// Level 6: the weapon question, the trap track and the monster with one bullet.
#include <gtest/gtest.h>

#include "levels/levels.h"
#include "common/state.h"
#include "tests/track_levels.h"

namespace gulu {
namespace {

const HANDLE hOut = GetStdHandle(STD_OUTPUT_HANDLE);

void play() { case6(hOut, 1); }

// The question after 2000 ms, the operations list for 2000 ms: the first stage at 4000.
constexpr std::int64_t kTraps = 4000;
constexpr std::int64_t trap_frame(int n) { return kTraps + 10 * n; }

// Rows of a frame after a clear: two empty lines, the player row, the ground row, messages.
constexpr int kPlayerRow = 2;
constexpr int kMessage = 4;

// Answers 0 with the shotgun, clears both traps and walks through the first
// stage (twelve frames of D). The second stage starts at the time returned.
std::int64_t reach_monster_stage(VirtualConsole& vc) {
    reset_state();
    pop[1].owned = 1;
    vc.type("0");
    vc.hold('9', trap_frame(0), trap_frame(0) + 1);
    vc.hold('1', trap_frame(0), trap_frame(0) + 1);
    vc.hold('D', trap_frame(0), trap_frame(11) + 1);
    // Eleven frames slept, then 1000 + 2000 + 2000 ms of text between the stages.
    return trap_frame(11) + 5000;
}

TEST(Level6, TurnedAwayPlayersLoseTheRewardAndOnlyLevelSixsMark) {
    struct Case {
        const char* answer;
        int owned;
        const char* message;
        std::int64_t ends_at;
    };
    const Case cases[] = {
        {"1", 1, "好的,那么请你重新买一把吧,再也不见", 4000},
        {"7", 0, "好的,那么请你重新买一把吧,再也不见", 4000},
        {"0", 0, "温馨提醒:先去买把枪吧", 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        VirtualConsole vc;
        reset_state();
        coin = 500;
        a[6] = 1;
        a[8] = 1;
        pop[1].owned = c.owned;
        vc.type(c.answer);
        play();
        EXPECT_EQ(vc.screen(), c.message);
        EXPECT_EQ(vc.now(), c.ends_at);
        EXPECT_EQ(pop[1].owned, 0);
        EXPECT_EQ(coin, 400);
        EXPECT_EQ(a[6], 0);  // main adds the 1 back
        EXPECT_EQ(a[8], 1);
        EXPECT_EQ(vc.count("在玩这关前,我劝你交出身上所有武器\n是否交出武器?\n"), 1);
    }
}

TEST(Level6, FirstStageTrapsAndTheKeysThatClearThem) {
    struct Case {
        int key;  // held in the first frame, 0 for none
        int trap_cell;
        const char* glyph;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {0, 3, "刺", {"啊痛痛痛!"}},
        {'9', 3, "刺", {"啊痛痛痛!"}},
        {'1', 8, "弹", {"西内!", "我只是忘记告诉你有弹板这件事,可不能怪我啊!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        VirtualConsole vc;
        reset_state();
        pop[1].owned = 1;
        vc.type("0");
        if (c.key) vc.hold(c.key, trap_frame(0), trap_frame(0) + 1);
        vc.hold('D', trap_frame(0), trap_frame(c.trap_cell) + 1);
        run_until(vc, trap_frame(c.trap_cell) + 1999, play);
        EXPECT_EQ(vc.column_of(kPlayerRow, c.glyph), c.trap_cell);
        EXPECT_EQ(vc.row(kPlayerRow).find("我"), std::string::npos);
        for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(vc.row(kMessage + static_cast<int>(i)), c.lines[i]);
    }
}

TEST(Level6, SecondStageFollowsTheTextBetweenTheStages) {
    VirtualConsole vc;
    const std::int64_t stage = reach_monster_stage(vc);
    run_until(vc, stage + 5, play);
    EXPECT_EQ(vc.count("\n好的,那么宣布通关...\n才怪!\n\f你必须完成后面的关卡!想过关?没门!\n"), 1);
    EXPECT_EQ(vc.screen(), "你必须完成后面的关卡!想过关?没门!\n\n\n我     怪    门\n地地地地地地地地地地地地");
    EXPECT_EQ(vc.attribute_at(7, 3), FOREGROUND_RED | FOREGROUND_BLUE);
}

// W in the first frame: the next frame draws the bullet two cells left of the
// monster, and the monster is gone for good. A second W has no bullet left.
TEST(Level6, OneBulletDrawnOnceKillsTheMonster) {
    struct Case {
        int frame;
        const char* row;
    };
    const Case cases[] = {
        {1, "我   ->    门"},
        {2, "我          门"},
        {40, "我          门"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        VirtualConsole vc;
        const std::int64_t stage = reach_monster_stage(vc);
        vc.hold('W', stage, stage + 1);
        vc.hold('W', stage + 20, stage + 30);
        run_until(vc, stage + 10 * c.frame + 5, play);
        EXPECT_EQ(vc.row(kPlayerRow), c.row);
        EXPECT_EQ(vc.count("->"), 1);
    }
}

// The player four cells in, two left of the monster: the bullet waits, and lands
// in the frame after the player steps on (the player's cell is then skipped).
TEST(Level6, BulletWaitsWhileThePlayerStandsTwoCellsLeftOfTheMonster) {
    struct Case {
        int frame;
        const char* row;
    };
    for (const Case c : {Case{6, "    我 怪    门"}, Case{7, "    ->    门"}}) {
        SCOPED_TRACE(c.frame);
        VirtualConsole vc;
        const std::int64_t stage = reach_monster_stage(vc);
        vc.hold('D', stage, stage + 31);       // cells 1, 2, 3, 4
        vc.hold('W', stage + 40, stage + 41);  // frame 4, on cell 4
        vc.hold('D', stage + 60, stage + 61);  // frame 6 steps to cell 5
        run_until(vc, stage + 10 * c.frame + 5, play);
        EXPECT_EQ(vc.row(kPlayerRow), c.row);
    }
}

// The sixth step meets the monster on cell 6: the message under that frame,
// then both back at the start.
TEST(Level6, WalkingIntoTheMonsterSendsBothBack) {
    struct Case {
        std::int64_t after_stage;
        const char* row;
        const char* message;
    };
    const Case cases[] = {
        {50 + 1999, "     我怪    门", "你被怪物做成了人类"},
        {50 + 2000 + 10 + 5, "我     怪    门", ""},
    };
    for (const Case& c : cases) {
        VirtualConsole vc;
        const std::int64_t stage = reach_monster_stage(vc);
        vc.hold('D', stage, stage + 51);
        run_until(vc, stage + c.after_stage, play);
        EXPECT_EQ(vc.row(kPlayerRow), c.row);
        EXPECT_EQ(vc.row(kMessage), c.message);
    }
}

TEST(Level6, MonsterStepsLeftEveryTwentyFiveFrames) {
    struct Case {
        int frame;
        int column;
    };
    for (const Case c : {Case{24, 7}, Case{25, 6}, Case{49, 6}, Case{50, 5}, Case{125, 2}}) {
        SCOPED_TRACE(c.frame);
        VirtualConsole vc;
        const std::int64_t stage = reach_monster_stage(vc);
        run_until(vc, stage + 10 * c.frame + 5, play);
        EXPECT_EQ(vc.column_of(kPlayerRow, "怪"), c.column);
    }
}

// The player waits on cell 5; the monster's step onto it hides the player, and
// the collision follows in that frame.
TEST(Level6, MonsterSteppingOntoThePlayerHidesIt) {
    VirtualConsole vc;
    const std::int64_t stage = reach_monster_stage(vc);
    vc.hold('D', stage, stage + 41);
    run_until(vc, stage + 250 + 5, play);
    EXPECT_EQ(vc.row(kPlayerRow), "     怪     门");
    EXPECT_EQ(vc.row(kMessage), "你被怪物做成了人类");
}

TEST(Level6, ShootingThenWalkingToTheDoorClearsTheLevel) {
    VirtualConsole vc;
    const std::int64_t stage = reach_monster_stage(vc);
    coin = 300;
    a[6] = 2;
    a[8] = 1;
    vc.hold('W', stage, stage + 1);
    vc.hold('D', stage + 20, 1'000'000);
    play();
    // Eleven steps from frame 2 on; the step to cell 11 in frame 12 ends the stage,
    // and the text comes under that frame.
    const std::string last = "\f\n\n          我门\n地地地地地地地地地地地地\n恭喜过关\n\f";
    const std::string& all = vc.transcript();
    EXPECT_EQ(all.substr(all.size() - last.size()), last);
    EXPECT_EQ(vc.now(), stage + 120 + 2000);
    EXPECT_EQ(coin, 300);
    EXPECT_EQ(a[6], 2);
    EXPECT_EQ(a[8], 1);
    EXPECT_EQ(pop[1].owned, 1);
    EXPECT_EQ(vc.count("你被怪物做成了人类"), 0);
}

}  // namespace
}  // namespace gulu
