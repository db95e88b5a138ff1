// Level 13: the key drills, the maze, the merchant, the herring can, the door
// and the way out, played in virtual time.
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

constexpr std::int64_t drill_w_at = 3000;  // after the opening
constexpr std::int64_t drill_s_ms = 5000;  // 20 polls, 250 ms apart
// The maze polls S right after the drill's last poll with no sleep between:
// the console layer gives that second poll 1 ms.
constexpr std::int64_t maze_after_silent_drill = drill_w_at + drill_s_ms + 1;
constexpr std::int64_t ending_ms = 3000;
constexpr char top_wall[] = "墙墙墙墙墙墙";

const Keys to_way_out = {"S", "S", "S", "SD", "D", "W", "W", "W", "W"};  // from (0, 0)
const Keys to_merchant = {"S", "S", "S", "SD", "D", "D", "D"};           // from (0, 0)
// From the merchant's cell once he has gone: through the cracked wall to the door.
const Keys to_door = {"W", "W", "W", "W"};

const std::string ending =
    "你:奶龙大哥,快看,捡回来的这么多宝物都是你的!\n奶龙:才100亿块?不够!\n你:补(不)是啊!\n"
    "你下定决心要逃离奶龙!想要逃离地球,需要捡一些宝物,继续闯关吧!\n\f";

void play() { case13(GetStdHandle(STD_OUTPUT_HANDLE), 1); }

std::vector<std::vector<std::string>> grids(const VirtualConsole& vc) {
    return grid_play::grids(vc.transcript(), "操作说明:", 9);  // under the header and the top wall
}

// The level with W held as its drill starts and S never pressed in its drill.
struct Level13 : ::testing::Test {
    VirtualConsole vc;
    Route route{vc, maze_after_silent_drill};
    Level13() {
        reset_state();
        vc.set_time_limit(200'000);
        vc.hold('W', drill_w_at, drill_w_at + 1);
    }
};

TEST(Level13Drills, TheWDrillWaitsForWWithoutSleeping) {
    for (const std::int64_t late : {0, 500}) {
        reset_state();
        VirtualConsole vc;
        vc.set_time_limit(100'000);
        vc.hold('W', drill_w_at + late, drill_w_at + late + 1);
        Route route(vc, maze_after_silent_drill + late);
        route.frames(to_way_out);
        play();
        EXPECT_EQ(vc.now(), route.next_poll() + ending_ms) << late;
        EXPECT_EQ(vc.sleeps().at(0), 3000u);
        EXPECT_EQ(vc.sleeps().at(1), 250u) << "no pause while waiting for W";
        EXPECT_EQ(vc.count("干的太失败了!"), 1);
    }
}

TEST(Level13Drills, PressingSIsSanctionedNotPressingItPassesSilently) {
    const std::string sanction = "检测到你疑似在游戏中发布脏话,将你制裁";
    struct Case {
        std::int64_t s_from, s_to;  // S held (none when equal)
        bool sanctioned;
        std::int64_t maze_at;
    } cases[] = {
        {0, 0, false, maze_after_silent_drill},
        {3250, 3251, true, 6250},                      // the first poll: 3000 ms of sanction
        {3100, 3200, false, maze_after_silent_drill},  // between two polls: missed
        {8000, 8001, true, 11000},                     // the last poll
    };
    for (const Case& c : cases) {
        reset_state();
        VirtualConsole vc;
        vc.set_time_limit(100'000);
        vc.hold('W', drill_w_at, drill_w_at + 1);
        if (c.s_to > c.s_from) vc.hold('S', c.s_from, c.s_to);
        Route route(vc, c.maze_at);
        route.frames(to_way_out);
        play();
        EXPECT_EQ(vc.count(sanction), c.sanctioned ? 1 : 0) << c.s_from;
        EXPECT_EQ(vc.now(), route.next_poll() + ending_ms) << c.s_from;
    }
}

TEST_F(Level13, FirstScreensShowRulesAndMapInTheirColours) {
    route.frame("S");  // the first frame made the start trodden ground
    vc.set_time_limit(route.next_poll() + 50);
    EXPECT_THROW(play(), std::runtime_error);

    EXPECT_EQ(vc.row(0), "操作说明:");
    EXPECT_EQ(vc.row(1), "W:往上走  S:往下走  A:往左走  D:往右走");
    const char* const rows[] = {"规则:",
                                "1.红字规则是假的!",
                                "2.黑字规则是假的!",
                                "3.不要向商人购买鲱鱼罐头!",
                                "4.一定要购买鲱鱼罐头,它的味道很美味!",
                                "",
                                top_wall,
                                "地墙宝墙门墙",
                                "我墙宝墙宝墙",
                                "宝墙宝墙宝墙",
                                "宝墙墙墙啬墙",
                                "宝宝宝宝商墙",
                                top_wall};
    for (int y = 2; y < 15; ++y) EXPECT_EQ(vc.row(y), rows[y - 2]) << "row " << y;

    struct Colour {
        int x, y;
        std::uint16_t attribute;
    } colours[] = {
        {0, 3, 7},  {0, 4, 4},  {0, 5, 7},  {0, 6, 4},  {0, 8, 4},  // red rules, red top wall
        {0, 9, 2},  {2, 9, 4},  {4, 9, 6},  {8, 9, 1},              // ground, wall, treasure, door
        {0, 10, 7}, {4, 12, 4}, {8, 12, 4}, {8, 13, 7},             // me, false wall, cracked wall, merchant
    };
    for (const Colour& c : colours) EXPECT_EQ(vc.attribute_at(c.x, c.y), c.attribute) << c.x << "," << c.y;
}

TEST_F(Level13, WallsAndTheEdgeStopThePlayerTheFalseWallDoesNot) {
    const std::vector<std::pair<std::string, Position>> steps = {
        {"", {0, 0}},  {"W", {0, 0}},  {"A", {0, 0}}, {"D", {0, 0}}, {"S", {1, 0}}, {"D", {1, 0}}, {"S", {2, 0}},
        {"S", {3, 0}}, {"SD", {4, 1}}, {"S", {4, 1}}, {"W", {4, 1}}, {"A", {4, 0}}, {"A", {4, 0}}, {"S", {4, 0}},
        {"D", {4, 1}}, {"D", {4, 2}},  {"W", {3, 2}}, {"W", {2, 2}}, {"D", {2, 2}}, {"W", {1, 2}}, {"W", {0, 2}},
    };
    for (const auto& step : steps) route.frame(step.first);
    play();

    const auto seen = grids(vc);
    ASSERT_EQ(seen.size(), steps.size() + 1);
    EXPECT_EQ(grid_play::player(seen[0]), Position(0, 0));
    for (std::size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(grid_play::player(seen[i + 1]), steps[i].second) << "after " << steps[i].first << " #" << i;
    EXPECT_EQ(grid_play::glyph(seen.back(), 3, 2), "地");
}

TEST_F(Level13, TheShortestWayOutEndsTheLevel) {
    route.frames(to_way_out);
    play();
    const auto seen = grids(vc);
    EXPECT_EQ(grid_play::player(seen.back()), Position(0, 2));
    EXPECT_EQ(seen.size(), to_way_out.size() + 1) << "the level ends on the frame that shows the way out";
    const std::string& all = vc.transcript();
    EXPECT_TRUE(all.ends_with(ending));
    EXPECT_EQ(vc.now(), route.next_poll() + ending_ms);
    EXPECT_EQ(vc.screen(), "");
    EXPECT_EQ(chengjiu3, 0);
    EXPECT_EQ(coin, 0);
}

// Visits to the merchant until he leaves, then through the cracked wall to the
// door, then out.
TEST(Level13Merchant, SellsTheHerringOnceThenLeavesTreasure) {
    const std::string first_menu = " 你需要买点什么吗";
    const std::string sold_out = " 你身上是什么味道?太*了!";
    const std::string herring_key = "F:吃掉鲱鱼罐头";
    struct Visit {
        const char* answer;
        bool fails;
    };
    const std::vector<std::vector<Visit>> cases = {
        {{"1", false}, {"2", false}},               // bought, then 2 is accepted silently
        {{"2", true}, {"1", false}, {"2", false}},  // 2 before buying fails
        {{"1", false}, {"7", true}},                // the merchant leaves whatever is answered
        {{"1", false}, {"1", false}},
    };
    for (const auto& visits : cases) {
        SCOPED_TRACE(visits.size() * 10 + (visits[1].answer[0] - '0'));
        reset_state();
        VirtualConsole vc;
        vc.set_time_limit(200'000);
        vc.hold('W', drill_w_at, drill_w_at + 1);
        Route route(vc, maze_after_silent_drill);
        int failures = 0;
        for (const Visit& visit : visits) {
            vc.type(visit.answer);
            route.frames(to_merchant).frame("", visit.fails ? 2000 : 0);
            failures += visit.fails;
        }
        route.frames(to_merchant).frames(to_door).frame("", 2000).frames(to_way_out);
        play();

        EXPECT_EQ(vc.count(first_menu), static_cast<int>(visits.size()) - 1);
        EXPECT_EQ(vc.count(sold_out), 1);
        EXPECT_EQ(vc.count("购买失败"), failures);
        EXPECT_EQ(vc.unread_lines(), 0);
        const std::string& all = vc.transcript();
        EXPECT_GT(all.find(herring_key), all.rfind(first_menu)) << "the F key shows once the can is bought";

        // A visit clears the screen mid-grid; the next grid shows the merchant
        // gone after the last one, and the player at home.
        const auto seen = grids(vc);
        std::vector<std::size_t> visited;
        for (std::size_t i = 0; i < seen.size(); ++i)
            if (seen[i].size() < 6 && grid_play::player(seen[i]) == Position(4, 4)) visited.push_back(i);
        ASSERT_EQ(visited.size(), visits.size());
        const auto& after_last_visit = seen.at(visited.back() + 1);
        EXPECT_EQ(grid_play::glyph(after_last_visit, 4, 4), "宝");
        EXPECT_EQ(grid_play::player(after_last_visit), Position(0, 0));

        EXPECT_EQ(vc.count("门被你吃了\n恭喜达成成就:铁齿钢牙"), 1);
        EXPECT_EQ(chengjiu3, 1);
        EXPECT_EQ(grid_play::glyph(seen.back(), 0, 4), "地");
        EXPECT_EQ(grid_play::glyph(seen.back(), 3, 4), "地");
        EXPECT_EQ(vc.now(), route.next_poll() + ending_ms);
    }
}

TEST_F(Level13, TheHerringCanSendsThePlayerHomeEveryTimeItIsEaten) {
    const std::string scene = "你被奶龙安插在商人那里的鲱鱼罐头变成了人类";
    constexpr std::int64_t scene_ms = 6000;
    route.frame("F");  // nothing bought yet: F does nothing
    vc.type("1");
    route.frames(to_merchant).frame("S").frame("F");
    route.frame("S", scene_ms).frame("F");
    vc.type("2");
    route.frame("", scene_ms).frames(to_merchant).frame("").frames(to_way_out);
    play();

    EXPECT_EQ(vc.count("\nyummy...\n艹!\n\f" + scene + "\n\f"), 2);
    const auto seen = grids(vc);
    int home_after_scene = 0;
    for (std::size_t i = 1; i < seen.size(); ++i)
        if (grid_play::player(seen[i - 1]) == Position(1, 0) && grid_play::player(seen[i]) == Position(0, 0))
            ++home_after_scene;
    EXPECT_EQ(home_after_scene, 2);
    EXPECT_EQ(vc.now(), route.next_poll() + ending_ms);
}

}  // namespace
}  // namespace gulu
