// The console layer through the virtual console: colours as a terminal shows
// them, the cursor, typewriter timing, typed answers, launches and the clock.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <streambuf>
#include <string>
#include <utility>

#include "common/stand_ins.h"
#include "tests/virtual_console.h"

namespace gulu {
namespace {

// Each test sets up a VirtualConsole, drives the game's console calls against it, and reads back
// cells, cursor, logs or virtual time. Keys and typed lines are scripted before the code that
// consumes them runs. `out` holds text back until a flush or a line end, so tests flush before
// they look at the screen. The stream is shared by the tests, so those that change its state must
// put it back before they end.
TEST(ConsoleColours, EveryAttributeOfTheGameShowsItsColours) {
    VirtualConsole vc;
    const HANDLE hOut = GetStdHandle(STD_OUTPUT_HANDLE);
    const WORD attributes[] = {1, 2, 4, 5, 6, 7, 8, 15, 192};
    for (WORD attribute : attributes) {
        SetConsoleTextAttribute(hOut, attribute);
        out << "X";
        colorclear(hOut);
        out << "." << std::flush;
    }
    // Each attribute took two columns: the X at 2 * i and the plain dot after it. The last one,
    // 192 at i = 8, is checked at columns 16 and 17.
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(vc.attribute_at(2 * i, 0), attributes[i]) << "attribute " << attributes[i];
        EXPECT_EQ(vc.attribute_at(2 * i + 1, 0), 7);
    }
}

TEST(ConsoleColours, WholeWindowColoursAndTheWayBack) {
    VirtualConsole vc;
    const HANDLE hOut = GetStdHandle(STD_OUTPUT_HANDLE);
    SetConsoleTextAttribute(hOut, 4);
    out << "红字" << std::endl;
    colorclear(hOut);
    out << "灰字" << std::endl;
    system("color 4A");
    system("color 1B");
    // The two hex digits of the command are kept as one byte, in the order of the calls.
    EXPECT_EQ(vc.window_colours(), (std::vector<std::uint16_t>{0x4A, 0x1B}));
    // The samples cover written rows, empty rows and the corner (119, 29): the command recolours
    // what is already shown, even the text written in red.
    for (int y : {0, 1, 10, 29})
        for (int x : {0, 4, 60, 119}) EXPECT_EQ(vc.attribute_at(x, y), 0x1B) << x << "," << y;
    EXPECT_EQ(vc.row(0), "红字");
    out << "新" << std::endl;  // text after "color" takes the window's pair
    EXPECT_EQ(vc.attribute_at(0, 2), 0x1B);
    colorclear(hOut);
    cls();
    for (int y : {0, 15, 29})
        for (int x : {0, 119}) EXPECT_EQ(vc.attribute_at(x, y), 7);
    EXPECT_EQ(vc.screen(), "");
}

// A text written to `out` goes straight to the layer only while the stream
// has nothing else to do with it: a width, an error state, a tied stream and
// unit buffering keep working as the standard stream has them.
TEST(ConsoleText, TheStreamsOwnRulesStillHoldForEveryText) {
    // Counts the flushes a tied stream gets.
    struct CountingBuffer : std::streambuf {
        int syncs = 0;
        int sync() override {
            ++syncs;
            return 0;
        }
    };
    // `set` puts a stream into the state under test; `tied` matters only to the case that ties it.
    struct Case {
        const char* what;
        void (*set)(std::ostream& s, std::ostream& tied);
        const char* row;    // what shows, once flushed
        int shown_at_once;  // columns shown before any flush
        int tied_flushes;
        bool stays_good;
    };
    // The padding follows from bytes: 咕噜 is six bytes in UTF-8, so a width of 8 adds two spaces,
    // where counting columns would add four.
    const Case cases[] = {
        {"as the layer leaves it", [](std::ostream&, std::ostream&) {}, "咕噜", 0, 0, true},
        {"a width pads (in bytes)", [](std::ostream& s, std::ostream&) { s.width(8); }, "  咕噜", 0, 0, true},
        {"a failed stream writes nothing", [](std::ostream& s, std::ostream&) { s.setstate(std::ios_base::failbit); },
         "", 0, 0, false},
        {"a tied stream is flushed first", [](std::ostream& s, std::ostream& tied) { s.tie(&tied); }, "咕噜", 0, 1,
         true},
        {"unit buffering shows it at once", [](std::ostream& s, std::ostream&) { s.setf(std::ios_base::unitbuf); },
         "咕噜", 4, 0, true},
    };
    for (const Case& c : cases) {
        // Literals and std::string use different inserters, so each state is tried with both.
        for (const bool as_string : {false, true}) {
            VirtualConsole vc;
            CountingBuffer counting;
            std::ostream tied(&counting);
            c.set(out, tied);
            if (as_string)
                out << std::string("咕噜");
            else
                out << "咕噜";
            // The model's cursor moves only for text that has reached it: 0 while the text waits
            // in the stream, 4 once two characters of two columns each are through.
            EXPECT_EQ(screen_model().cursor_x(), c.shown_at_once) << c.what;
            EXPECT_EQ(counting.syncs, c.tied_flushes) << c.what;
            EXPECT_EQ(out.good(), c.stays_good) << c.what;
            // A width holds for one insertion and then falls back to 0.
            EXPECT_EQ(out.width(), 0) << c.what;
            // `out` outlives this pass but `tied` does not, so the tie has to be undone here.
            // Clearing the error and unit buffering keeps the state from reaching the next case
            // and lets the flush below work.
            out.clear();
            out.tie(nullptr);
            out.unsetf(std::ios_base::unitbuf);
            out << std::flush;
            EXPECT_EQ(vc.row(0), c.row) << c.what << (as_string ? ", as a string" : "");
        }
    }
    // A null text sets badbit, as the standard stream's insertion does.
    VirtualConsole vc;
    // The cast selects the inserter for C strings; a bare nullptr has its own overload since
    // C++17.
    out << static_cast<const char*>(nullptr);
    EXPECT_TRUE(out.bad());
    out.clear();
}

// std::endl and std::flush on `out` do what they do on any standard stream
// in the same state: a stream over a buffer that records what it is given
// says what that is.
TEST(ConsoleText, LineEndsAndFlushesDoWhatTheyDoOnAnyStream) {
    // No put area is set, so each character passes through overflow and `got` holds exactly what
    // was written.
    struct Recorder : std::streambuf {
        std::string got;
        int syncs = 0;
        int_type overflow(int_type c) override {
            got += traits_type::to_char_type(c);
            return c;
        }
        int sync() override {
            ++syncs;
            return 0;
        }
    };
    using State = void (*)(std::ostream & s, std::ostream & tied);
    const std::pair<const char*, State> states[] = {
        {"as the layer leaves it", [](std::ostream&, std::ostream&) {}},
        {"failed", [](std::ostream& s, std::ostream&) { s.setstate(std::ios_base::failbit); }},
        {"tied", [](std::ostream& s, std::ostream& tied) { s.tie(&tied); }},
        {"unit buffered", [](std::ostream& s, std::ostream&) { s.setf(std::ios_base::unitbuf); }},
    };
    using Manipulator = std::ostream& (*)(std::ostream&);
    const std::pair<const char*, Manipulator> manipulators[] = {{"endl", &std::endl<char, std::char_traits<char>>},
                                                                {"flush", &std::flush<char, std::char_traits<char>>}};
    for (const auto& [state_name, set] : states) {
        for (const auto& [manipulator_name, manipulator] : manipulators) {
            const std::string what = std::string(manipulator_name) + ", " + state_name;
            // `standard` and `standard_tie` record what a plain stream does; `layer_tie` counts
            // the flushes that `out` passes to its tied stream.
            Recorder standard, standard_tie, layer_tie;
            std::ostream reference(&standard), reference_tied(&standard_tie), tied(&layer_tie);
            set(reference, reference_tied);
            // The expectations come from this run, not from a table. Whether a failed stream still
            // syncs its buffer, for instance, is taken from the library in use.
            reference << manipulator;

            VirtualConsole vc;
            out << "咕" << std::flush;  // two columns shown
            out << "噜";                // waiting
            set(out, tied);
            out << manipulator;
            const bool shown = standard.syncs > 0, line_ended = standard.got == "\n";
            // Three outcomes are told apart: a flush alone shows the waiting 噜 and leaves column
            // 4, a line end goes to column 0 of the next row, and neither leaves the cursor at
            // column 2, after 咕.
            EXPECT_EQ(screen_model().cursor_x(), shown && !line_ended ? 4 : line_ended ? 0 : 2) << what;
            EXPECT_EQ(screen_model().cursor_y(), line_ended ? 1 : 0) << what;
            EXPECT_EQ(layer_tie.syncs, standard_tie.syncs) << what;
            EXPECT_EQ(out.rdstate(), reference.rdstate()) << what;
            // With the state reset, the last flush brings out 噜 even where the manipulator did
            // nothing, so row 0 reads 咕噜 in each combination.
            out.clear();
            out.tie(nullptr);
            out.unsetf(std::ios_base::unitbuf);
            out << std::flush;
            EXPECT_EQ(vc.row(0), "咕噜") << what;
        }
    }
}

TEST(ConsoleCursor, ClsEmptiesTheScreenAndHomesTheCursor) {
    VirtualConsole vc;
    out << "第一行" << std::endl << "second" << std::flush;
    EXPECT_EQ(vc.screen(), "第一行\nsecond");
    cls();
    EXPECT_EQ(vc.screen(), "");
    EXPECT_EQ(vc.cursor_x(), 0);
    EXPECT_EQ(vc.cursor_y(), 0);
    // The position the game can query has to agree with the one the virtual console shows.
    const COORD at = GetConsoleCursorPosition(GetStdHandle(STD_OUTPUT_HANDLE));
    EXPECT_EQ(at.X, 0);
    EXPECT_EQ(at.Y, 0);
}

TEST(ConsoleCursor, SetposRoundTripsAndCountsChineseAsTwoColumns) {
    VirtualConsole vc;
    const HANDLE hOut = GetStdHandle(STD_OUTPUT_HANDLE);
    Setpos(7, 4);
    COORD at = GetConsoleCursorPosition(hOut);
    EXPECT_EQ(at.X, 7);
    EXPECT_EQ(at.Y, 4);
    out << "地ab" << std::flush;
    at = GetConsoleCursorPosition(hOut);
    // 地 takes two columns, a and b one each: 7 + 2 + 1 + 1 = 11.
    EXPECT_EQ(at.X, 11);
    EXPECT_EQ(vc.cursor_x(), 11);
    EXPECT_EQ(vc.cursor_y(), 4);
    cSetpos({3, 9});
    at = GetConsoleCursorPosition(hOut);
    EXPECT_EQ(at.X, 3);
    EXPECT_EQ(at.Y, 9);
    // A null handle is answered with (-1, -1), which is no valid position.
    const COORD failed = GetConsoleCursorPosition(nullptr);
    EXPECT_EQ(failed.X, -1);
    EXPECT_EQ(failed.Y, -1);
}

TEST(ConsoleCursor, AmbiguousSignsKeepTheGameColumns) {
    VirtualConsole vc;
    out << "√ ok" << std::endl << "× no" << std::endl << "地 ok" << std::flush;
    // The two "ok" line up only if √ is counted as two columns, like 地.
    EXPECT_EQ(vc.column_of(0, "ok"), vc.column_of(2, "ok"));
    EXPECT_EQ(vc.cursor_x(), GetConsoleCursorPosition(GetStdHandle(STD_OUTPUT_HANDLE)).X);
}

TEST(ConsoleCursor, CaretVisibility) {
    VirtualConsole vc;
    HideCursor();
    EXPECT_FALSE(vc.caret_visible());
    ShowCursor();
    EXPECT_TRUE(vc.caret_visible());
}

TEST(Typewriter, ChineseCostsTwoPausesAndShowsAfterTheFirst) {
    VirtualConsole vc;
    type_out("你好吗ab", 70);
    // Three Chinese characters at two pauses and two letters at one make 8 pauses of 70 ms, 560 in
    // all.
    EXPECT_EQ(vc.now(), 560);
    EXPECT_EQ(vc.row(0), "你好吗ab");
    EXPECT_EQ(vc.cursor_x(), 8);
}

TEST(Typewriter, BlankEndsTheLineAndTheLastLineHasNoLineEnd) {
    VirtualConsole vc;
    type_out("ab 地", 10);
    // The blank costs a pause too, though a line end is written in its place: a, b and the blank
    // take three, 地 takes two, so 5 * 10 = 50.
    EXPECT_EQ(vc.now(), 50);
    EXPECT_EQ(vc.screen(), "ab\n地");
    EXPECT_EQ(vc.cursor_y(), 1);
    EXPECT_EQ(vc.transcript(), "ab\n地");
}

TEST(TypedAnswers, TokensNumbersAndTheRestOfALine) {
    struct Case {
        std::vector<std::string> lines;
        std::vector<char> reads;  // i int, c char, w word, b bool
        std::vector<std::string> expected;
    };
    // Reads go on from where the last one stopped, across blanks and line ends. In "  x  rest" the
    // character read skips the blanks and takes x, the word read takes rest, and the number comes
    // from the next line. Only 1 reads as true, and a number too large for an int stops at
    // 2147483647.
    const Case cases[] = {
        {{"12 abc 7"}, {'i', 'i', 'i'}, {"12", "0", "7"}},  // a non-number reads 0 and is consumed
        {{"-1"}, {'i'}, {"-1"}},
        {{"acd"}, {'c', 'c', 'c'}, {"a", "c", "d"}},  // one word answers three characters
        {{"a", "5"}, {'c', 'i'}, {"a", "5"}},
        {{"  x  rest", "9"}, {'c', 'w', 'i'}, {"x", "rest", "9"}},
        {{"aaafaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}, {'w'}, {"aaafaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}},
        {{"1 0 2 yes"}, {'b', 'b', 'b', 'b'}, {"1", "0", "0", "0"}},
        {{}, {'i', 'c', 'w', 'b'}, {"0", " ", "", "0"}},  // end of input never hangs
        {{"", "", "4"}, {'i'}, {"4"}},                    // empty lines are skipped
        {{"99999999999"}, {'i'}, {"2147483647"}},
    };
    for (const Case& c : cases) {
        VirtualConsole vc;
        // The whole script is typed before the first read; a case without lines therefore meets
        // the end of input at once.
        for (const std::string& line : c.lines) vc.type(line);
        for (std::size_t i = 0; i < c.reads.size(); ++i) {
            std::string got;
            // Each result is turned into text so that one list of expectations serves all four
            // kinds of read.
            switch (c.reads[i]) {
                case 'i': got = std::to_string(read_int()); break;
                case 'c': got = std::string(1, read_char()); break;
                case 'w': got = read_word(); break;
                case 'b': got = read_bool() ? "1" : "0"; break;
            }
            EXPECT_EQ(got, c.expected[i])
                << "read " << i << " of case starting " << (c.lines.empty() ? "<eof>" : c.lines[0]);
        }
    }
}

TEST(TypedAnswers, TheAnswerIsEchoedWhereTheCursorStood) {
    VirtualConsole vc;
    vc.type("3");
    out << "难度:" << std::flush;
    EXPECT_EQ(read_int(), 3);
    out << "下一行" << std::flush;
    // The typed 3 is echoed after the prompt and its Enter ends the row, so the next text starts
    // on row 1 without a line end of its own.
    EXPECT_EQ(vc.screen(), "难度:3\n下一行");
    EXPECT_EQ(GetConsoleCursorPosition(GetStdHandle(STD_OUTPUT_HANDLE)).Y, 1);
}

TEST(Launches, OnlyTheThreeScriptsAndThePageFromTheInstalledGameFolder) {
    VirtualConsole vc;
    const std::string folder = "/home/玩家 1/gulu";
    // The folder name holds a blank and Chinese characters, so the launched paths have to carry
    // both unchanged.
    install_backend(&vc, 120, 30, folder);
    EXPECT_EQ(GameDir(), folder);
    // Numbers outside 1 to 3 launch nothing.
    open(0);
    open(4);
    open(-1);
    EXPECT_TRUE(vc.launches().empty());
    for (int n = 1; n <= 3; ++n) open(n);
    system(("start " + GameDir() + "/https.html").c_str());
    // The log keeps the order of the calls: open(1) gives remain.vbs, open(2) boss1.bat and
    // open(3) boss2.bat, followed by the page.
    EXPECT_EQ(vc.launches(),
              (std::vector<std::string>{folder + "/window-code/remain.vbs", folder + "/window-code/boss1.bat",
                                        folder + "/window-code/boss2.bat", folder + "/https.html"}));
    EXPECT_EQ(vc.now(), 0);
}

TEST(Desktop, MessageBoxesAndPointerMovesAreLogged) {
    VirtualConsole vc;
    MessageBoxA(nullptr, "正文", "标题", MB_OK | MB_ICONINFORMATION);
    MouseMaster(1919, 0);
    ASSERT_EQ(vc.boxes().size(), 1u);
    EXPECT_EQ(vc.boxes()[0].text, "正文");
    EXPECT_EQ(vc.boxes()[0].caption, "标题");
    // MB_OK is 0, so the combined flags equal the icon flag alone.
    EXPECT_EQ(vc.boxes()[0].type, MB_ICONINFORMATION);
    EXPECT_EQ(vc.pointer_moves(), (std::vector<std::pair<int, int>>{{1919, 0}}));
}

TEST(Random, RepeatsForASeedAndStaysInRange) {
    VirtualConsole vc;
    std::vector<int> first, again, unseeded;
    // These draws must come before the first srand, as they stand for the default sequence that
    // the last check compares with seed 1.
    for (int i = 0; i < 1000; ++i) unseeded.push_back(rand());
    srand(12345);
    for (int i = 0; i < 1000; ++i) first.push_back(rand());
    srand(12345);
    for (int i = 0; i < 1000; ++i) again.push_back(rand());
    EXPECT_EQ(first, again);
    EXPECT_NE(first, unseeded);
    std::set<int> distinct(first.begin(), first.end());
    // A thousand even draws from 32768 values give about 985 distinct ones, so 900 leaves room for
    // chance yet catches a short cycle.
    EXPECT_GT(distinct.size(), 900u);
    for (int v : first) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 32767);
    }
    srand(1);
    EXPECT_EQ(rand(), unseeded[0]);  // the default sequence is seed 1's
}

TEST(Clock, SleepAndTimeAreVirtual) {
    VirtualConsole vc;
    const std::int64_t start = time(nullptr);
    const auto real_start = std::chrono::steady_clock::now();
    lose();
    Sleep(1000);
    // Sleep accounts for 1000 of the 3000 ms, so lose() must take the other 2000. time() counts in
    // seconds and moves by 3.
    EXPECT_EQ(vc.now(), 3000);
    EXPECT_EQ(time(nullptr), start + 3);
    // Three virtual seconds cost no real waiting: typically microseconds; the
    // bound only has to tell "no real sleep" apart from a loaded sanitizer run.
    const auto real = std::chrono::steady_clock::now() - real_start;
    RecordProperty("real_microseconds",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(real).count()));
    EXPECT_LT(real, std::chrono::milliseconds(100));
}

TEST(Keys, HeldOverAScriptedSpan) {
    VirtualConsole vc;
    vc.hold('D', 100, 250);
    std::vector<bool> seen;
    for (int frame = 0; frame < 6; ++frame) {
        // A key that is down sets the top bit of the 16-bit result, which makes it negative.
        seen.push_back(GetAsyncKeyState('D') < 0);
        Sleep(50);
    }
    // The polls fall at 0, 50, 100, 150, 200 and 250 ms. The hold includes its start and excludes
    // its end, so 100, 150 and 200 see the key.
    EXPECT_EQ(seen, (std::vector<bool>{false, false, true, true, true, false}));
}

TEST(Keys, ABusyPollEndsWhenTheScriptPressesTheKey) {
    VirtualConsole vc;
    vc.hold('W', 5000, 5100);
    // Nothing in the loop sleeps, so it can end only if polling itself moves virtual time on; the
    // clock must then stand exactly at the start of the hold.
    while (GetAsyncKeyState('W') >= 0) {}
    EXPECT_EQ(vc.now(), 5000);
}

TEST(Keys, AHoldCanWaitForATextOnTheScreen) {
    VirtualConsole vc;
    vc.hold_when("第一章节", 'A', 100);
    // Time alone does not start this hold: after 500 ms without the text the key is still up.
    Sleep(500);
    EXPECT_GE(GetAsyncKeyState('A'), 0);
    // The line end also flushes, which puts the text on the screen; the 100 ms of the hold count
    // from there, so the key is up again after the next Sleep.
    out << "|     第一章节:    |" << std::endl;
    EXPECT_LT(GetAsyncKeyState('A'), 0);
    Sleep(100);
    EXPECT_GE(GetAsyncKeyState('A'), 0);
}

TEST(Pause, ShowsThePromptAndWaitsForAKey) {
    VirtualConsole vc;
    system("pause");
    // No key is scripted, yet the pause returns, and the wait is counted once.
    EXPECT_EQ(vc.key_waits(), 1);
    EXPECT_EQ(vc.row(0), "请按任意键继续. . .");
    EXPECT_EQ(vc.cursor_y(), 1);
}

}  // namespace
}  // namespace gulu
