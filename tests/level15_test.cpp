// Level 15: the fridge question and the cable splicing, in virtual time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/backend.h"
#include "console/text.h"
#include "levels/levels.h"
#include "tests/virtual_console.h"

namespace gulu {
namespace {

constexpr std::int64_t question_at = 2000;  // after the opening
// The answer taken at 2000 is followed by a 2000 ms pause and the 2249 ms briefing, so the first
// key check of the splicing falls at 2000 + 2000 + 2249 = 6249.
constexpr std::int64_t splice_after_true = 6249;
constexpr std::int64_t splice_after_false = 10249;  // the explanation costs 4000 ms
const std::string question = "为了给电线降温,你把电线冻进了冰箱 (";
const std::string explanation = "作者一本正经的解释:因为电线想吃冰棒了,所以应该放进冰箱...(严禁模仿)";
const std::string twisted = "由于你把电线拧成了麻花,电线觉得你真是饿了,对你释放了电击(请勿模仿)";
const std::string start_line = "开始接线吧!\n";

// Entry i is what screen row i must show. Ends 1 to 5 and a to e stand on rows 2 to 6, which is
// where the row numbers in pairs come from.
const char* const table[] = {
    " __________  __________ ", "|   A部分  ||   B部分  |", "|1    X    ||a    C    |", "|2    U    ||b    X    |",
    "|3    N    ||c    N    |", "|4    P    ||d    U    |", "|5    C    ||e    P    |", "+----------++----------+",
};

// How one cable is joined and what that leaves behind: the digit that selects its A end, the two
// keys that confirm its B end, and the screen rows concerned. blank is the number of spaces the
// level writes over the message afterwards, needed to predict the transcript exactly.
struct Pair {
    int select, letter, keypad;
    int a_row, b_row;
    const char* message;
    int message_row;
    int blank;
};
// Partners carry the same mark in the table: end 1 and end b both show X, so '1' goes with B, and
// 5 and a both show C, so '5' goes with A.
const Pair pairs[] = {
    {'1', 'B', VK_NUMPAD2, 2, 3, "干的失败！", 10, 44},   {'2', 'D', VK_NUMPAD4, 3, 5, "干的失败！", 11, 42},
    {'3', 'C', VK_NUMPAD3, 4, 4, "干的失败！", 10, 44},   {'4', 'E', VK_NUMPAD5, 5, 6, "干的失败！", 10, 44},
    {'5', 'A', VK_NUMPAD1, 6, 2, "这线太棒了！", 10, 44},
};

const int confirm_keys[] = {'A', 'B', 'C', 'D', 'E', VK_NUMPAD1, VK_NUMPAD2, VK_NUMPAD3, VK_NUMPAD4, VK_NUMPAD5};

void play() { case15(GetStdHandle(STD_OUTPUT_HANDLE), 1); }

// Selects the pair at `t` and confirms it at its second blink; the join and its
// message are over before the returned time.
std::int64_t join(VirtualConsole& vc, std::int64_t t, const Pair& pair, int confirm) {
    // The checks fall at t and t + 400. The confirm key is up at the first and down at the second,
    // then released long before the 1200 ms message ends at t + 1600. Still down at that moment,
    // it would count as a letter with nothing selected and twist the wires.
    vc.hold(pair.select, t, t + 50);
    vc.hold(confirm, t + 200, t + 600);
    return t + 2000;
}

// Schedules the five joins back to back before the level runs; each starts 2000 ms after the one
// before, leaving 400 ms of idle polling between a message's end and the next selection.
std::int64_t join_all(VirtualConsole& vc, std::int64_t t, bool keypad) {
    for (const Pair& pair : pairs) t = join(vc, t, pair, keypad ? pair.keypad : pair.letter);
    return t;
}

// What was written after the table, in order.
std::string after_table(const VirtualConsole& vc) {
    // Cursor moves leave no trace in the transcript, so blinks, messages and end marks from
    // different rows follow each other directly here. The result is empty if the splicing was
    // never reached.
    const std::string& all = vc.transcript();
    const std::size_t at = all.find(start_line);
    return at == std::string::npos ? std::string() : all.substr(at + start_line.size());
}

// The 2249 ms pause is the last one before the splicing, so it serves as the marker. Without it
// the result is empty, which is why callers check the size or use at() before relying on an entry.
std::vector<std::uint32_t> sleeps_after_briefing(const VirtualConsole& vc) {
    const auto& all = vc.sleeps();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i] == 2249) return {all.begin() + static_cast<std::ptrdiff_t>(i) + 1, all.end()};
    return {};
}

// Answers the question with "true" at the first poll, so the splicing in these tests starts at
// splice_after_true.
struct Level15 : ::testing::Test {
    VirtualConsole vc;
    Level15() {
        vc.set_time_limit(100'000);
        vc.hold('1', question_at, question_at + 1);
    }
    // Plays until the clock passes `ms`, then looks at the screen.
    void play_until(std::int64_t ms) {
        // The console ends a level by throwing once the limit is passed, and its screen stays
        // readable as it was at that moment. Keys must be scheduled before this call.
        vc.set_time_limit(ms);
        EXPECT_THROW(play(), std::runtime_error);
    }
};

TEST(Level15Question, EitherAnswerLeadsOnOnlyFalseCostsTime) {
    struct Case {
        int key;
        const char* mark;
        WORD colour;
        bool explained;
        std::int64_t splice_at;
    } cases[] = {
        {'1', "√", FOREGROUND_GREEN, false, splice_after_true},
        {'0', "×", FOREGROUND_RED, true, splice_after_false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mark);
        {
            VirtualConsole vc;
            vc.hold(c.key, question_at, question_at + 1);
            // Stops halfway through the 2000 ms pause after the answer, while the mark and any
            // explanation are still on the screen.
            vc.set_time_limit(question_at + 1000);
            EXPECT_THROW(play(), std::runtime_error);
            EXPECT_EQ(vc.row(0), "判断对错");
            // Game columns: the mark takes two, then a blank and ")".
            const int open = text_columns(question) - 1;
            EXPECT_EQ(vc.column_of(1, "("), open);
            EXPECT_EQ(vc.column_of(1, c.mark), open + 3);
            EXPECT_EQ(vc.column_of(1, ")"), open + 6);
            EXPECT_EQ(vc.attribute_at(open + 3, 1), c.colour);
            EXPECT_EQ(vc.attribute_at(open + 6, 1), 7);
            EXPECT_EQ(vc.row(3), c.explained ? explanation : "");
        }
        // The full run also checks the start time: each digit is held for just 50 ms, so if the
        // splicing began later than that after splice_at, the first pair would be missed and the
        // level would run into the time limit.
        VirtualConsole vc;
        vc.set_time_limit(100'000);
        vc.hold(c.key, question_at, question_at + 1);
        join_all(vc, c.splice_at, false);
        play();
        EXPECT_EQ(vc.count(explanation), c.explained ? 1 : 0);
        EXPECT_EQ(vc.row(0), "你成功接好了电缆!");
    }
}

TEST(Level15Question, WaitsForADigitWithoutSleeping) {
    VirtualConsole vc;
    vc.set_time_limit(100'000);
    // A hold of 2 ms is sure to meet one poll of this key, where 1 ms could fall between two.
    // Waiting advances the clock without adding to sleeps(), so the two 2000 ms pauses are
    // neighbours in that list.
    vc.hold('1', question_at + 700, question_at + 702);  // the loop polls each key every 2 ms
    join_all(vc, splice_after_true + 700, false);
    play();
    EXPECT_EQ(vc.sleeps().at(0), 2000u);
    EXPECT_EQ(vc.sleeps().at(1), 2000u) << "the answer's pause follows the 700 ms wait directly";
    EXPECT_EQ(vc.row(0), "你成功接好了电缆!");
}

TEST_F(Level15, TheTableIsDrawnAtItsPlaces) {
    play_until(splice_after_true + 100);
    // row() drops trailing blanks, and the table's top line ends in one, so it is put back for the
    // comparison.
    EXPECT_EQ(vc.row(0) + " ", table[0]);
    for (int y = 1; y < 8; ++y) {
        EXPECT_EQ(vc.row(y), table[y]) << y;
        EXPECT_EQ(text_columns(vc.row(y)), 24) << y;
        // Row 7 is the bottom border, made of + and - alone, so no bar is found there and
        // column_of gives -1.
        EXPECT_EQ(vc.column_of(y, "|"), y == 7 ? -1 : 0) << y;
    }
    for (int y = 1; y < 7; ++y) EXPECT_EQ(vc.column_of(y, "||"), 11) << "the B side from column 12, row " << y;
    EXPECT_EQ(vc.row(8), "开始接线吧!");
    EXPECT_EQ(vc.cursor_x(), 0);
    EXPECT_EQ(vc.cursor_y(), 10);
    EXPECT_FALSE(vc.caret_visible());
}

// With its end selected, a pair waits through every other key for its own.
TEST(Level15Pairs, EachPairJoinsOnlyWithItsOwnLetterOrKeypadKey) {
    const std::int64_t t = splice_after_true;
    for (const Pair& pair : pairs) {
        for (const bool keypad : {false, true}) {
            SCOPED_TRACE(std::string(1, static_cast<char>(pair.select)) + (keypad ? " keypad" : " letter"));
            VirtualConsole vc;
            vc.hold('1', question_at, question_at + 1);
            vc.hold(pair.select, t, t + 50);
            // The wrong keys go down 1 ms after the selection, so that at t the digit is alone,
            // and cover the checks at t + 400 and t + 800. They are up again before the right key,
            // which is met at t + 1200.
            for (const int vk : confirm_keys)
                if (vk != pair.letter && vk != pair.keypad) vc.hold(vk, t + 1, t + 900);
            vc.hold(keypad ? pair.keypad : pair.letter, t + 1000, t + 1300);
            vc.set_time_limit(t + 2000);  // while the message shows
            EXPECT_THROW(play(), std::runtime_error);

            // One sign is drawn per check, alternating - and =. The checks at t, t + 400, t + 800
            // and t + 1200 give "-=-=" with three 400 ms pauses between them, and the fourth sign
            // stays on the end while the message shows.
            EXPECT_EQ(after_table(vc), std::string("-=-=") + pair.message);
            EXPECT_EQ(vc.row(pair.message_row), pair.message);
            EXPECT_EQ(vc.row(pair.message_row == 10 ? 11 : 10), "");
            EXPECT_EQ(vc.row(pair.a_row).substr(0, 1), "=");
            EXPECT_EQ(sleeps_after_briefing(vc), (std::vector<std::uint32_t>{400, 400, 400, 1200}));
        }
    }
}

TEST_F(Level15, MessagesAreBlankedAndTheEndsMarkedThenAllIsDarkGrey) {
    const std::int64_t t = join(vc, splice_after_true, pairs[0], 'B');
    // Same timing as join(): pair 2 joins at t + 400 and its message stands until t + 1600, so the
    // stop at t + 1000 falls inside it. By then pair 1's message on row 10 has been overwritten
    // with blanks.
    vc.hold('2', t, t + 50);
    vc.hold('D', t + 200, t + 600);
    play_until(t + 1000);  // pair 2's message shows

    EXPECT_EQ(vc.row(2), "|o    X    ||a    C    |");
    EXPECT_EQ(vc.row(3), "=2    U    ||o    X    |");
    EXPECT_EQ(vc.row(10), "");
    EXPECT_EQ(vc.row(11), "干的失败！");
    // Pair 1 has its A end on row 2 and its B end on row 3, the same row as pair 2's A end. Row 3
    // therefore shows a finished mark on the right and a blink on the left.
    for (const auto& [x, y] : {std::pair{0, 2}, {1, 2}, {12, 3}, {13, 3}}) EXPECT_EQ(vc.attribute_at(x, y), 15);
    EXPECT_EQ(vc.attribute_at(2, 2), 7);
    EXPECT_EQ(vc.attribute_at(0, 3), FOREGROUND_INTENSITY) << "the blink after the first join";
    EXPECT_EQ(vc.attribute_at(0, 11), FOREGROUND_INTENSITY);
}

TEST(Level15Splice, AllFivePairsInAnyKeysEndTheLevelInDarkGrey) {
    for (const bool keypad : {false, true}) {
        SCOPED_TRACE(keypad ? "keypad" : "letters");
        VirtualConsole vc;
        vc.set_time_limit(100'000);
        vc.hold('1', question_at, question_at + 1);
        join_all(vc, splice_after_true, keypad);
        play();

        // Each pair leaves two blink signs, its message, the spaces that wipe it and the two end
        // marks. The digits and letters pressed are not echoed, so letters and keypad must give
        // the same text.
        std::string expected;
        for (const Pair& pair : pairs)
            expected +=
                "-=" + std::string(pair.message) + std::string(static_cast<std::size_t>(pair.blank), ' ') + "|o|o";
        EXPECT_EQ(after_table(vc), expected + "\f你成功接好了电缆!\n");
        EXPECT_EQ(vc.count(twisted), 0);
        EXPECT_EQ(vc.screen(), "你成功接好了电缆!");
        EXPECT_EQ(vc.attribute_at(0, 0), FOREGROUND_INTENSITY);
        // The colour outlives the level: the closing line is written in dark grey and the
        // attribute is not set back to 7, whereas the hidden caret is shown again.
        EXPECT_EQ(screen_model().attribute(), FOREGROUND_INTENSITY);
        EXPECT_TRUE(vc.caret_visible());
        const auto& sleeps = vc.sleeps();
        ASSERT_GE(sleeps.size(), 2u);
        EXPECT_EQ(sleeps[sleeps.size() - 2], 1549u);
        EXPECT_EQ(sleeps.back(), 2000u);
    }
}

TEST(Level15Splice, ConfirmHeldWhenSelectedJoinsAtOnce) {
    VirtualConsole vc;
    vc.set_time_limit(100'000);
    vc.hold('1', question_at, question_at + 1);
    vc.hold('1', splice_after_true, splice_after_true + 50);
    // With nothing selected, B would twist the wires. Pressed together with '1' it must join
    // instead, so the digit has to be looked at before the letters.
    vc.hold('B', splice_after_true, splice_after_true + 50);
    std::int64_t t = splice_after_true + 2000;
    for (const Pair& pair : std::vector<Pair>(pairs + 1, pairs + 5)) t = join(vc, t, pair, pair.letter);
    play();
    EXPECT_EQ(after_table(vc).substr(0, 1 + std::string("干的失败！").size()), "-干的失败！");
    EXPECT_EQ(sleeps_after_briefing(vc).at(0), 1200u) << "no blink pause";
}

// Lower pair numbers are tried first; a pair later in the pass only while its
// key is still held.
TEST(Level15Splice, OneAndTwoTogetherSelectPairOneFirst) {
    struct Case {
        std::int64_t two_held_ms;
        bool pair_two_joined;
    } cases[] = {{20, false}, {3000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.two_held_ms);
        const std::int64_t t = splice_after_true;
        // Pair 1 is selected at t, ignores D at t + 400, joins at t + 800 and shows its message
        // until t + 2000. Held for 3000 ms, '2' is still down then, so pair 2 is selected and
        // joins at t + 2400. Held for 20 ms, it is long up, and the last D finds nothing selected.
        VirtualConsole vc;
        vc.hold('1', question_at, question_at + 1);
        vc.hold('1', t, t + 20);
        vc.hold('2', t, t + c.two_held_ms);
        vc.hold('D', t + 300, t + 500);    // pair 2's letter while pair 1 waits: ignored
        vc.hold('B', t + 700, t + 900);    // pair 1 joins at t + 800
        vc.hold('D', t + 2100, t + 2500);  // pair 2's second blink, if selected at t + 2000
        vc.set_time_limit(t + 3000);
        EXPECT_THROW(play(), std::runtime_error);

        EXPECT_EQ(vc.row(2), "|o    X    ||a    C    |");
        EXPECT_EQ(vc.row(11), c.pair_two_joined ? "干的失败！" : "");
        EXPECT_EQ(vc.row(3).substr(0, 2), c.pair_two_joined ? "=2" : "|2");
        EXPECT_EQ(vc.count("干的失败！"), c.pair_two_joined ? 2 : 1);
    }
}

// A letter or keypad key with no end selected twists the wires.
TEST(Level15Splice, ALetterWithNothingSelectedTwistsTheWires) {
    const std::int64_t t = splice_after_true;
    // In the third case the join comes at t + 400 and its message ends at t + 1600 with B still
    // down, which makes B a letter with nothing selected. VK_NUMPAD1 stands for end a, not for the
    // digit '1'.
    struct Case {
        const char* name;
        std::vector<std::vector<std::int64_t>> holds;  // key, from, to
        std::int64_t twisted_at;
    } cases[] = {
        {"letter", {{'C', t, t + 1}}, t},
        {"keypad does not select", {{VK_NUMPAD1, t, t + 1}}, t},
        {"confirm still held after the join", {{'1', t, t + 50}, {'B', t + 200, t + 2000}}, t + 1600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The penalty begins with two pauses of 1200 ms. A stop after 600 ms falls in the first,
        // with the text visible, and one after 1800 ms in the second, with the text wiped.
        for (const bool blanked : {false, true}) {
            VirtualConsole vc;
            vc.hold('1', question_at, question_at + 1);
            for (const auto& h : c.holds) vc.hold(static_cast<int>(h[0]), h[1], h[2]);
            vc.set_time_limit(c.twisted_at + (blanked ? 1800 : 600));
            EXPECT_THROW(play(), std::runtime_error);
            EXPECT_EQ(vc.row(10), blanked ? "" : twisted);
            const auto sleeps = sleeps_after_briefing(vc);
            ASSERT_FALSE(sleeps.empty());
            EXPECT_EQ(sleeps.back(), 1200u);
        }
        // The penalty is 2400 ms of pauses and lose(), then the splicing goes on.
        VirtualConsole vc;
        vc.hold('1', question_at, question_at + 1);
        for (const auto& h : c.holds) vc.hold(static_cast<int>(h[0]), h[1], h[2]);
        // The pauses add up to 1200 + 1200 + 2000 = 4400 ms, so the limit leaves 100 ms of further
        // polling. Ending by the exception rather than a return shows the level is still running.
        vc.set_time_limit(c.twisted_at + 4500);
        EXPECT_THROW(play(), std::runtime_error);
        const auto sleeps = sleeps_after_briefing(vc);
        ASSERT_GE(sleeps.size(), 3u);
        EXPECT_EQ(std::vector<std::uint32_t>(sleeps.end() - 3, sleeps.end()),
                  (std::vector<std::uint32_t>{1200, 1200, 2000}));
        EXPECT_EQ(vc.count(twisted), 1);
    }
}

TEST_F(Level15, TheSelectedEndBlinksEvery400Ms) {
    vc.hold('3', splice_after_true, splice_after_true + 50);
    // The checks at 0, 400, 800 and 1200 ms have passed and the next is due at 1600, so four signs
    // are out and the last is =. No pair is joined yet, so the blink has the normal colour 7.
    play_until(splice_after_true + 1300);
    EXPECT_EQ(after_table(vc), "-=-=");
    EXPECT_EQ(vc.row(4), "=3    N    ||c    N    |");
    EXPECT_EQ(vc.attribute_at(0, 4), 7);
}

// A terminal that reports only presses (xterm, tmux) sends one press for a
// letter held shorter than its auto-repeat delay; kitty sends a press and a
// release. Struck right after a blink's check, it joins the cable at the next
// check, 400 ms later.
TEST(Level15Splice, AConfirmStruckRightAfterACheckCountsInEveryTerminal) {
    struct Case {
        bool exact;
        std::int64_t length;
    };
    for (const Case c : {Case{false, 500}, Case{false, 30}, Case{true, 30}, Case{true, 500}}) {
        SCOPED_TRACE(testing::Message() << (c.exact ? "exact" : "legacy") << ", held " << c.length << " ms");
        VirtualConsole vc;
        vc.terminal_keys(c.exact, 660, 40);
        vc.hold('1', question_at, question_at + 1);
        vc.hold(pairs[0].select, splice_after_true, splice_after_true + 50);
        std::int64_t checked_at = -1;
        // The first 400 ms wait marks the end of the first check, so the key can be placed 1 ms
        // behind it without assuming the check's exact time. The checked_at test keeps later
        // blinks from pressing it again.
        vc.on_wait([&](std::uint32_t ms) {
            if (ms != 400 || checked_at >= 0) return;
            checked_at = vc.now();
            vc.hold(pairs[0].letter, checked_at + 1, checked_at + 1 + c.length);
        });
        vc.set_time_limit(splice_after_true + 2000);
        EXPECT_THROW(play(), std::runtime_error);
        ASSERT_GE(checked_at, splice_after_true);
        const auto sleeps = sleeps_after_briefing(vc);
        ASSERT_GE(sleeps.size(), 2u);
        EXPECT_EQ(sleeps[0], 400u);
        EXPECT_EQ(sleeps[1], 1200u);  // joined at the next check
        EXPECT_EQ(vc.row(pairs[0].a_row).substr(0, 2), "|o");
        // The press must be used up by the join. Left over, it would be taken for a letter with
        // nothing selected once the message is gone.
        EXPECT_EQ(vc.count(twisted), 0);
    }
}

}  // namespace
}  // namespace gulu
