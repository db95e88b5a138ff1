// Level 11 (boss): the door that sends back, W's jump, the meeting with 哪吒,
// the regret question and the two endings.
#include <gtest/gtest.h>

#include "levels/levels.h"
#include "common/state.h"
#include "tests/screen_player.h"
#include "tests/virtual_console.h"

namespace gulu {
namespace {

constexpr int player_row = 4;  // four lines of key help, then the player row
constexpr std::int64_t opening_ms = 2000, frame_ms = 50, meeting_ms = 2000, ending_ms = 2000;
const std::string ground = "地地地地地刺刺刺刺刺地地地";
// The leading newline ties the match to a whole row. Four spaces put 我 on cell 4, where 哪 stood,
// and seven more put 门 on cell 12.
const std::string meeting_frame = "\n    我       门\n" + ground + "\n哪吒:站住!\n";

// Plays with the keys of `script` in its frames, then D (which always ends at 哪吒).
std::vector<int> play(VirtualConsole& vc, const std::vector<std::string>& script, const std::string& answers = "0") {
    // pop and coin are globals, so each run starts from a reset rather than from what the last one
    // left. The answer is queued before boss3 starts because the level reads it in the middle of
    // its run; the default "0" declines the regret, so one meeting ends the level.
    reset_state();
    vc.type(answers);
    ScreenPlayer player(vc, player_row, [&](const TrackFrame& f) {
        return f.index < static_cast<int>(script.size()) ? script[f.index] : std::string("D");
    });
    // A level still running after this much virtual time is stopped by an exception, so a script
    // that gets stuck fails instead of looping on.
    vc.set_time_limit(600'000);
    boss3(GetStdHandle(STD_OUTPUT_HANDLE));
    return player.cells();
}

// The landing on 4 polls no keys, so it shows only as the end of a list. With D then DW the cells
// are {0, 1}: 1 + 3 = 4 is the meeting, while a jump of 2 would have added a frame on 3.
TEST(Level11, MovesTheDoorAndTheJump) {
    const std::vector<std::string> to_three = {"D", "D", "D"};
    // keys is taken by value, so to_three stays unchanged for the next case.
    auto then = [](std::vector<std::string> keys, std::initializer_list<const char*> more) {
        keys.insert(keys.end(), more.begin(), more.end());
        return keys;
    };
    struct Case {
        const char* name;
        std::vector<std::string> script;
        std::vector<int> cells;  // frames that poll keys; -1: beyond the row, not drawn
    };
    const Case cases[] = {
        {"four frames of D reach 哪吒", {}, {0, 1, 2, 3}},
        {"W from 3 jumps over 哪吒; the door sends back to 0; spikes do nothing",
         then(to_three, {"W"}),
         {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2, 3}},
        {"W from 11 goes past the row",
         then(to_three, {"W", "D", "D", "D", "D", "D", "D", "W"}),
         {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, -1, 0, 1, 2, 3}},
        {"D and W together move 3", {"D", "DW"}, {0, 1}},
        {"A at 0 stays; A walks back", {"A", "D", "D", "A"}, {0, 0, 1, 2, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        VirtualConsole vc;
        EXPECT_EQ(play(vc, c.script), c.cells) << c.name;
        // The frame that shows "我" on 4 (哪吒 covered) ends with the meeting.
        EXPECT_EQ(vc.count(meeting_frame), 1) << c.name;
    }
}

// D from 11 goes back to 0 without a frame on 12, so the test lands there by W from 10. A second W
// makes it 14, where the row has no 我 to find; that frame is therefore picked by its index and the
// one on 12 by its cell.
TEST(Level11, ThePlayerOnTwelveHidesTheDoorAndTheGroundKeepsItsLine) {
    reset_state();
    VirtualConsole vc;
    std::vector<std::string> on_twelve, beyond;
    ScreenPlayer player(vc, player_row, [&](const TrackFrame& f) -> std::string {
        if (f.cell == 12) on_twelve = f.lines;
        if (f.index == 11) beyond = f.lines;
        const char* script[] = {"D", "D", "D", "W", "D", "D", "D", "D", "D", "W", "W"};
        return f.index < 11 ? script[f.index] : "D";
    });
    vc.type("0");
    boss3(GetStdHandle(STD_OUTPUT_HANDLE));
    // 10 → 12 → 14 (W from 12); the next D puts the player back on 0.
    EXPECT_EQ(player.cells(), (std::vector<int>{0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 12, -1, 0, 1, 2, 3}));
    // Six lines are the key help, the player row and the ground. The ASSERT stops the test before
    // an index could run past a shorter frame.
    ASSERT_EQ(on_twelve.size(), 6u);
    EXPECT_EQ(on_twelve[player_row], "    哪       我");
    EXPECT_EQ(on_twelve[player_row + 1], ground);
    ASSERT_EQ(beyond.size(), 6u);
    EXPECT_EQ(beyond[player_row], "    哪       门");
    EXPECT_EQ(beyond[player_row + 1], ground);
}

TEST(Level11, FirstFrameUnderTheOpeningWithItsColours) {
    reset_state();
    VirtualConsole vc;
    std::vector<WORD> colours;
    std::string first_screen;
    WORD kicked = 0;
    // This line is wiped by a clear before the level ends, so its colour has to be read while the
    // level waits. The rows are searched because its height depends on what was printed above it.
    vc.on_wait([&](std::uint32_t) {
        for (int y = 0; y < 30; ++y)
            if (vc.row(y) == "你被踢到了宇宙") kicked = vc.attribute_at(0, y);
    });
    ScreenPlayer player(vc, player_row, [&](const TrackFrame& f) {
        // The opening's three lines push the player row from 4 down to 7 here. Columns count two
        // per Chinese glyph: 我 takes 0 and 1, three spaces take 2 to 4, so 哪 is at 5 and 门 at 14.
        if (f.index == 0) {
            first_screen = vc.screen();
            // 哪, 门, ground, spike, ground again
            colours = {vc.attribute_at(5, 7),  vc.attribute_at(14, 7), vc.attribute_at(0, 8),
                       vc.attribute_at(10, 8), vc.attribute_at(18, 8), vc.attribute_at(20, 8)};
        }
        return "D";
    });
    vc.type("0");
    boss3(GetStdHandle(STD_OUTPUT_HANDLE));
    EXPECT_EQ(
        first_screen,
        "书接上回,奶龙不仅噶了你的***还向东海龙王造谣,东海龙王\n将你整进了陈塘关!\n具体玩法作者懒得说了,自求多福吧!\n"
        "A:向左走\nD:向右走\nW:大跳\n规则:不要和哪吒交互,ta会把你踢到宇宙!\n我   哪       门\n" +
            ground);
    EXPECT_EQ(colours, (std::vector<WORD>{FOREGROUND_RED, FOREGROUND_BLUE, FOREGROUND_GREEN, 7, 7, FOREGROUND_GREEN}));
    EXPECT_EQ(kicked, FOREGROUND_RED);
}

TEST(Level11, TheQuestionAndTheTwoEndings) {
    const std::string meeting =
        ground +
        "\n哪吒:站住!\n哪吒:听我娘说你踢毽子很厉害,我倒要来看看!\n哪吒:我们一起踢毽子吧,3,2,1,开始!\n"
        "你被踢到了宇宙\n\f咕噜闯关记-第二章节-boss关3:\n是否反悔?\n";
    struct Case {
        const char* name;
        std::int32_t owned;
        std::vector<std::string> answers;
        int meetings;
        std::string ending;
        std::int64_t ms;
    };
    // One walk is 4 * 50 + 2000 = 2200 ms. Rescued at once takes 2000 + 2200 + 2000 = 6200; two
    // regrets without oxygen take 2000 + 6600 + 2000 + 2000 = 12600.
    const std::int64_t walk = 4 * frame_ms + meeting_ms;
    const Case cases[] = {
        {"rescued", 1, {"0"}, 1, "0\n\f你被路过的登月舰艇救了下来\n\f", opening_ms + walk + ending_ms},
        {"no oxygen", 0, {"0"}, 1, "0\n\f你因为没有氧气game over了\n", opening_ms + walk + ending_ms + 2000},
        {"regret once, then rescued",
         1,
         {"1", "0"},
         2,
         "0\n\f你被路过的登月舰艇救了下来\n\f",
         opening_ms + 2 * walk + ending_ms},
        {"regret twice, no oxygen",
         0,
         {"1", "1", "0"},
         3,
         "0\n\f你因为没有氧气game over了\n",
         opening_ms + 3 * walk + ending_ms + 2000},
    };
    for (const Case& c : cases) {
        reset_state();
        // Set after the reset, so that the reset cannot touch it, and before boss3, whose ending
        // depends on it.
        pop[3].owned = c.owned;
        VirtualConsole vc;
        for (const std::string& answer : c.answers) vc.type(answer);
        ScreenPlayer player(vc, player_row, [](const TrackFrame&) { return "D"; });
        boss3(GetStdHandle(STD_OUTPUT_HANDLE));
        EXPECT_EQ(vc.count(meeting), c.meetings) << c.name;
        const std::string& text = vc.transcript();
        ASSERT_GT(text.size(), c.ending.size()) << c.name;
        EXPECT_EQ(text.substr(text.size() - c.ending.size()), c.ending) << c.name;
        EXPECT_EQ(vc.now(), c.ms) << c.name;
        // A regret starts over from 0 on a cleared screen, with no delay.
        EXPECT_EQ(vc.count("是否反悔?\n1\n\fA:向左走\n"), c.meetings - 1) << c.name;
        std::vector<int> expected;
        for (int m = 0; m < c.meetings; ++m) expected.insert(expected.end(), {0, 1, 2, 3});
        EXPECT_EQ(player.cells(), expected) << c.name;
        // The ending depends on the count but does not use it up.
        EXPECT_EQ(pop[3].owned, c.owned) << c.name;
        EXPECT_EQ(coin, 0) << c.name;
    }
}

}  // namespace
}  // namespace gulu
