// Level 7: the player stands still and D moves the door round to it.
#include <gtest/gtest.h>

#include "levels/levels.h"
#include "tests/track_levels.h"

namespace gulu {
namespace {

const HANDLE hOut = GetStdHandle(STD_OUTPUT_HANDLE);

void play() { case7(hOut, 2); }

// Three story lines of 2000 ms; then one frame every 20 ms.
constexpr std::int64_t kTrack = 6000;
constexpr std::int64_t frame_at(int n) { return kTrack + 20 * n; }
constexpr int kPlayerRow = 2;

// With D held the door runs 7, 8, 9, 10, 11, 0, 1, 2, 3 and then reaches the player.
TEST(Level7, TheDoorMovesRightAndWrapsToTheLeft) {
    struct Case {
        int frame;
        const char* row;
    };
    const Case cases[] = {
        {0, "    我  门"},
        {4, "    我      门"},
        {5, "门   我"},
        {8, "   门我"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        VirtualConsole vc;
        vc.hold('D', frame_at(0), 1'000'000);
        run_until(vc, frame_at(c.frame) + 5, play);
        EXPECT_EQ(vc.row(kPlayerRow), c.row);
        EXPECT_EQ(vc.attribute_at(vc.column_of(kPlayerRow, "门"), kPlayerRow), FOREGROUND_BLUE);
        EXPECT_EQ(vc.row(kPlayerRow + 1), "地地地地地地地地地地地地");
    }
}

TEST(Level7, NineFramesWithDEndTheLevel) {
    VirtualConsole vc;
    vc.hold('D', frame_at(0), 1'000'000);
    play();
    EXPECT_EQ(vc.now(), frame_at(9) + 6000);
    EXPECT_EQ(vc.count("\f"), 1 + 9 + 1);
    // The loop ends on a cleared screen: the ending starts right after a clear.
    const std::string ending = "\f你怎么过来的?\n不过下一关可没那么简单!\n难度升级,你还能过去吗?\n\f";
    const std::string& all = vc.transcript();
    EXPECT_EQ(all.substr(all.size() - ending.size()), ending);
    EXPECT_EQ(vc.count("我门"), 0);
    EXPECT_EQ(vc.count("过了前几关,你应该知道作者懒得做向左功能了吧\n对了,你没看这关的标题吗?\n"
                       "算了,管你看没看呢,go go go!\n\f"),
              1);
}

TEST(Level7, WithoutDNothingMoves) {
    VirtualConsole vc;
    vc.hold('D', frame_at(3), frame_at(3) + 1);  // one step in frame 3
    run_until(vc, frame_at(200), play);
    EXPECT_EQ(vc.count("    我  门    \n"), 4);
    EXPECT_EQ(vc.count("    我   门   \n"), 197);  // frames 4 to 200
}

}  // namespace
}  // namespace gulu
