// Level 5, the first track: the hidden spike and spring, keys 1 and 9, the door.
#include <gtest/gtest.h>

#include "levels/levels.h"
#include "common/state.h"
#include "tests/track_levels.h"

namespace gulu {
namespace {

const HANDLE hOut = GetStdHandle(STD_OUTPUT_HANDLE);

// Five story lines of 2000 ms; then one frame every 10 ms while nothing happens.
constexpr std::int64_t kTrack = 10000;
constexpr std::int64_t frame_at(int n) { return kTrack + 10 * n; }

// Rows of a frame: two empty lines, the player row, the ground row, messages.
constexpr int kPlayerRow = 2;
constexpr int kGroundRow = 3;
constexpr int kMessage = 4;

TEST(Level5, FirstFrameShowsThePlayerTheDoorAndTheGround) {
    VirtualConsole vc;
    reset_state();
    run_until(vc, frame_at(0) + 5, [] { case5(hOut, 1); });
    EXPECT_EQ(vc.screen(), "\n\n我         门\n地地地地地地地地地地地");
    EXPECT_EQ(vc.attribute_at(11, kPlayerRow), FOREGROUND_BLUE);
    EXPECT_EQ(vc.attribute_at(20, kGroundRow), FOREGROUND_GREEN);
    EXPECT_EQ(vc.count("嗨,朋友,欢迎你进入了新的篇章!\n在这个章节里,你需要通过各种跑酷\n"), 1);
    EXPECT_EQ(vc.count("作者:算了,看你一副感冒样,免费给你一盒药吧!\n\f"), 1);
}

// D held for three frames walks onto the spike on cell 2.
TEST(Level5, SpikeShowsItsHintByDifficultyAndSendsThePlayerBack) {
    struct Case {
        int difficulty;
        const char* hint;
    };
    const Case cases[] = {
        {3, "关卡小提示:把键盘上的所有键都按一次吧,看看能不能找到隐藏道具!"},
        {1, "关卡小提示:你可以按下键盘上的数字1删除地图上所有陷阱!"},
        {2, "关卡小提示:你可以按下键盘上的数字1删除地图上所有陷阱!"},
        {0, "关卡小提示:你可以按下键盘上的数字1删除地图上所有陷阱!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.difficulty);
        {
            VirtualConsole vc;
            reset_state();
            vc.hold('D', frame_at(0), frame_at(2) + 1);
            run_until(vc, frame_at(2) + 1999, [&] { case5(hOut, c.difficulty); });
            EXPECT_EQ(vc.row(kPlayerRow), "  刺       门");
            EXPECT_EQ(vc.attribute_at(2, kPlayerRow), 7);
            EXPECT_EQ(vc.row(kMessage), "没想到吧?有隐藏陷阱!");
            EXPECT_EQ(vc.row(kMessage + 1), c.hint);
        }
        {
            VirtualConsole vc;
            reset_state();
            vc.hold('D', frame_at(0), frame_at(2) + 1);
            // The pause ends, D is up: the next frame has the player on cell 0.
            run_until(vc, frame_at(3) + 2000 + 5, [&] { case5(hOut, c.difficulty); });
            EXPECT_EQ(vc.row(kPlayerRow), "我         门");
            EXPECT_EQ(vc.count("没想到吧?有隐藏陷阱!"), 1);
        }
    }
}

// 1 is down only in the frame that draws the player on cell 2: the spike is gone
// before the row is drawn, and stays gone after the spring's reset.
TEST(Level5, KeyOneHeldAsThePlayerArrivesClearsTheSpikeForGood) {
    VirtualConsole vc;
    reset_state();
    vc.hold('D', frame_at(0), 1'000'000);
    vc.hold('1', frame_at(2), frame_at(2) + 1);
    // Spring on cell 6 at frame 6, back to 0, and six more frames to the spring again.
    run_until(vc, frame_at(6) + 2000 + 10 + 60 + 1999, [] { case5(hOut, 1); });
    EXPECT_EQ(vc.count("没想到吧"), 0);
    EXPECT_EQ(vc.count("我要飞的很高,摔得很惨!!!"), 2);
    EXPECT_EQ(vc.count("  我       门"), 2);  // on cell 2 as "我" in both passes
    EXPECT_EQ(vc.row(kPlayerRow), "      弹   门");
}

TEST(Level5, SpringLiesOnCellFiveOnDifficultyThreeAndSixOtherwise) {
    struct Case {
        int difficulty;
        int spring_cell;
    };
    for (const Case c : {Case{3, 5}, Case{1, 6}, Case{2, 6}}) {
        SCOPED_TRACE(c.difficulty);
        VirtualConsole vc;
        reset_state();
        vc.hold('1', frame_at(0), frame_at(0) + 1);
        vc.hold('D', frame_at(0), frame_at(c.spring_cell) + 1);
        run_until(vc, frame_at(c.spring_cell) + 1999, [&] { case5(hOut, c.difficulty); });
        EXPECT_EQ(vc.column_of(kPlayerRow, "弹"), c.spring_cell);
        EXPECT_EQ(vc.attribute_at(c.spring_cell, kPlayerRow), FOREGROUND_RED | FOREGROUND_GREEN);
        EXPECT_EQ(vc.row(kMessage), "我要飞的很高,摔得很惨!!!");
    }
}

// Key 9 clears the spring wherever the map has it, so every difficulty can be finished.
TEST(Level5, AfterOneAndNineTenFramesOfDReachTheDoorOnEveryDifficulty) {
    for (int difficulty : {1, 2, 3, 0, 7}) {
        SCOPED_TRACE(difficulty);
        VirtualConsole vc;
        vc.set_time_limit(60'000);
        reset_state();
        vc.hold('1', 0, frame_at(0) + 1);
        vc.hold('9', frame_at(0), frame_at(0) + 1);
        vc.hold('D', frame_at(0), 1'000'000);
        case5(hOut, difficulty);
        EXPECT_EQ(chengjiu1, 1);
        EXPECT_EQ(vc.count("没想到吧"), 0);
        EXPECT_EQ(vc.count("我要飞"), 0);
        // Nine frames slept; the tenth step reached the door and was never drawn.
        EXPECT_EQ(vc.count("         我门"), 1);
        EXPECT_EQ(vc.count("          我"), 0);
        EXPECT_EQ(vc.now(), frame_at(9) + 6000);
        const std::string ending =
            "\f ---------------\n| 恭喜获得成就  |\n|   999感冒灵   |\n|你已超过n%的人!|\n ---------------\n\f"
            "在闯下一关前,建议你关闭电脑!\n不不不,我的意思是,你可以去商店看看,说不定有惊喜呢,哈哈\n\f";
        const std::string& all = vc.transcript();
        ASSERT_GE(all.size(), ending.size());
        EXPECT_EQ(all.substr(all.size() - ending.size()), ending);
        EXPECT_EQ(vc.screen(), "");
    }
}

TEST(Level5, KeyNineAloneLeavesTheSpike) {
    VirtualConsole vc;
    reset_state();
    vc.hold('9', frame_at(0), frame_at(0) + 1);
    vc.hold('D', frame_at(0), frame_at(2) + 1);
    run_until(vc, frame_at(2) + 1999, [] { case5(hOut, 3); });
    EXPECT_EQ(vc.row(kPlayerRow), "  刺       门");
}

}  // namespace
}  // namespace gulu
