// Level 14: the wire hunt against the countdown, in virtual time.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "levels/levels.h"
#include "common/state.h"
#include "tests/grid_play.h"
#include "tests/virtual_console.h"

namespace gulu {
namespace {

using grid_play::Route;
using Keys = std::vector<std::string>;
using Position = std::pair<int, int>;

constexpr std::int64_t first_frame_at = 3000;  // after the opening
constexpr std::int64_t penalty_ms = 2000;
const std::string clock_text = "剩余时间:";
const std::string bomb_text = "你被东海龙王安插的小型定时炸弹拖延了3秒时间!";
const std::string door_text = "你被当成怪物赶走了,由于太过伤心而浪费时间吃冰激凌,时间-3";

// Every wire but the start's, nearest first: row 0, column 0, row 5, column 5, (2, 4).
const Keys sweep = {"A", "A", "A", "A", "S", "S", "S", "S", "S", "D", "D", "D", "D", "D", "W", "W", "W", "A"};

std::vector<std::vector<std::string>> grids(const VirtualConsole& vc) {
    return grid_play::grids(vc.transcript(), clock_text, 1);
}

// The countdown as each frame showed it.
std::vector<std::string> clocks(const VirtualConsole& vc) {
    std::vector<std::string> shown;
    for (const std::string& screen : grid_play::screens(vc.transcript()))
        if (screen.rfind(clock_text, 0) == 0) shown.push_back(grid_play::lines(screen)[0].substr(clock_text.size()));
    return shown;
}

struct Level14 : ::testing::Test {
    VirtualConsole vc;
    Route route{vc, first_frame_at};
    Level14() {
        reset_state();
        vc.set_time_limit(100'000);
    }
    void play(int difficulty = 1) { case14(GetStdHandle(STD_OUTPUT_HANDLE), difficulty); }
};

TEST_F(Level14, TheFirstFrameShowsTheTimeLeftByDifficulty) {
    const std::pair<int, const char*> cases[] = {{1, "29.9"}, {2, "19.9"}, {3, "14.9"}, {0, "14.9"}, {7, "14.9"}};
    for (const auto& [difficulty, shown] : cases) {
        reset_state();
        VirtualConsole one;
        one.set_time_limit(first_frame_at + 50);
        EXPECT_THROW(play(difficulty), std::runtime_error);
        EXPECT_EQ(one.row(0), clock_text + shown) << difficulty;
        EXPECT_EQ(one.row(1), "电电电电我门");
        for (int y = 2; y <= 6; ++y) EXPECT_EQ(one.row(y), "电电电电电电") << y;
        EXPECT_EQ(one.attribute_at(0, 1), FOREGROUND_BLUE);
        EXPECT_EQ(one.attribute_at(8, 1), 7);
        EXPECT_EQ(one.attribute_at(10, 1), FOREGROUND_RED | FOREGROUND_GREEN);
        EXPECT_EQ(one.attribute_at(2, 6), FOREGROUND_BLUE);
    }
}

// Both ways of finding the start wire end the sweep on its 19th wire.
TEST(Level14Sweep, TheNineteenthWireWinsAtOnce) {
    struct Case {
        const char* first_frame;
        std::int64_t scenes_ms;
        const char* last_clock;
        int doors;
    } cases[] = {
        {"", 0, "28.1", 0},            // standing still finds the start wire
        {"D", penalty_ms, "25.1", 1},  // the door, back to the start, its wire found
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first_frame);
        reset_state();
        coin = 500;
        a[14] = 1;
        VirtualConsole vc;
        vc.set_time_limit(100'000);
        Route route(vc, first_frame_at);
        route.frame(c.first_frame).wait(c.scenes_ms).frames(sweep);
        case14(GetStdHandle(STD_OUTPUT_HANDLE), 1);

        EXPECT_EQ(vc.count(door_text), c.doors);
        EXPECT_EQ(vc.count(bomb_text), 0);
        const auto shown = clocks(vc);
        ASSERT_EQ(shown.size(), sweep.size() + 1);
        EXPECT_EQ(shown.back(), c.last_clock);
        const auto seen = grids(vc);
        EXPECT_EQ(grid_play::player(seen.at(1)), Position(0, 4)) << "back at the start";
        const std::string& all = vc.transcript();
        EXPECT_TRUE(all.ends_with("\f成功了!!!\n\f"));
        EXPECT_EQ(vc.now(), route.next_poll() - 100 + 2000);
        EXPECT_EQ(coin, 500);
        EXPECT_EQ(a[14], 1);
    }
}

TEST_F(Level14, OnlyTheCellLandedOnCountsAndASpentBombIsGround) {
    struct Step {
        const char* keys;
        Position lands;
        std::int64_t scene_ms;
    } steps[] = {
        {"SW", {0, 4}, 0},                             // down and back up: the bomb below is never examined
        {"S", {0, 4}, penalty_ms},                     // the bomb: back to the start
        {"S", {1, 4}, 0},                              // the spent bomb costs nothing
        {"S", {2, 4}, 0},          {"SD", {3, 5}, 0},  // passes over the bomb at (3, 4)
    };
    for (const Step& step : steps) route.frame(step.keys).wait(step.scene_ms);
    vc.set_time_limit(route.next_poll() + 50);
    EXPECT_THROW(play(), std::runtime_error);

    EXPECT_EQ(vc.count(bomb_text + "\n时间-3\n"), 1);
    const auto seen = grids(vc);
    ASSERT_EQ(seen.size(), std::size(steps) + 1);
    for (std::size_t i = 0; i < std::size(steps); ++i)
        EXPECT_EQ(grid_play::player(seen[i + 1]), steps[i].lands) << "after " << steps[i].keys << " #" << i;
    EXPECT_EQ(grid_play::glyph(seen[2], 1, 4), "地");
    EXPECT_EQ(grid_play::glyph(seen.back(), 1, 4), "地");
    EXPECT_EQ(grid_play::glyph(seen.back(), 2, 4), "地");
    EXPECT_EQ(grid_play::glyph(seen.back(), 3, 4), "电");
    EXPECT_EQ(clocks(vc).back(), "26.4");
    EXPECT_EQ(vc.attribute_at(8, 3), FOREGROUND_GREEN);  // (2, 4) on the screen
}

// main pays 100 coins and a mark after every return; a drowned player gives both back.
TEST(Level14Loss, RunningOutOfTimeTakesBackTheReward) {
    struct Case {
        int difficulty;
        const char* last_clock;  // just below 0 after the steps of 0.1
        int frames;
    } cases[] = {{1, "-1.57402e-13", 300}, {2, "-1.52933e-14", 200}, {3, "-0.1", 151}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.difficulty);
        reset_state();
        coin = 500;
        a[14] = 1;
        VirtualConsole vc;
        vc.set_time_limit(100'000);
        case14(GetStdHandle(STD_OUTPUT_HANDLE), c.difficulty);

        const auto shown = clocks(vc);
        ASSERT_EQ(static_cast<int>(shown.size()), c.frames);
        EXPECT_EQ(shown.back(), c.last_clock);
        const std::string& all = vc.transcript();
        EXPECT_TRUE(all.ends_with("电电电电电电\n你被淹死了!!!\n\f")) << "under the last frame";
        EXPECT_EQ(vc.now(), first_frame_at + 100 * (c.frames - 1) + 2000 + 1000);
        EXPECT_EQ(coin, 400);
        EXPECT_EQ(a[14], 0);
        EXPECT_EQ(vc.count("成功了!!!"), 0);
    }
}

}  // namespace
}  // namespace gulu
