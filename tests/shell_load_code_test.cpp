// The load code: what a typed code gives, what the save writes, and how the
// save survives a folder it cannot write.
#include <sys/stat.h>

#include <climits>

#include "tests/shell_fixture.h"

namespace gulu {
namespace {

// Round-trips a game state through the seven-character load code: a state is put into the globals,
// SAVE writes it to userdata.tmp, and apply_load_code reads it back. Saved is a snapshot of the
// seven values the code carries, so set and current can write and compare them in one step. The
// globals are shared by the cases, so each case sets or resets them before it acts. The failure
// cases also change the working directory, which has to be put back before the next relative path
// is used.
struct Saved {
    std::int32_t coin, c1, c2, c3, p1, p2, p3;
    bool operator==(const Saved&) const = default;
};

// The order must match Saved's fields, since the braces fill them by position.
Saved current() { return {coin, chengjiu1, chengjiu2, chengjiu3, pop[1].owned, pop[2].owned, pop[3].owned}; }

void set(const Saved& s) {
    coin = s.coin;
    chengjiu1 = s.c1;
    chengjiu2 = s.c2;
    chengjiu3 = s.c3;
    pop[1].owned = s.p1;
    pop[2].owned = s.p2;
    pop[3].owned = s.p3;
}

// Lets a failed comparison print the seven values, in the order of the code's characters.
std::ostream& operator<<(std::ostream& os, const Saved& s) {
    return os << "{" << s.coin << "," << s.c1 << "," << s.c2 << "," << s.c3 << "," << s.p1 << "," << s.p2 << "," << s.p3
              << "}";
}

using LoadCodeTest = ShellTest;

TEST_F(LoadCodeTest, ATypedCodeSetsTheSavedState) {
    // Every field starts nonzero, so a field the code sets to 0 differs from one it leaves alone.
    const Saved before{1100, 1, 1, 1, 1, 1, 1};
    struct Case {
        std::string code;
        Saved expected;
    };
    // Apart from the fourth, a character stands for its distance from 'a', times 100 for the
    // coins: 'l' is 11, so 1100, and '\' is 5 below 'a', so -500.
    const Case cases[] = {
        {"aaafaaa", {0, 0, 0, 1, 0, 0, 0}},  // "f" leaves achievement 3 as it was
        {"daatbaa", {300, 0, 0, 1, 1, 0, 0}},
        {"aaaxaaa", {0, 0, 0, 1, 0, 0, 0}},
        {"lbatbba", {1100, 1, 0, 1, 1, 1, 0}},
        {"\\aafaaa", {-500, 0, 0, 1, 0, 0, 0}},
        {"Acafaaa", {-3200, 2, 0, 1, 0, 0, 0}},
        {"baafaaaZZ", {100, 0, 0, 1, 0, 0, 0}},                        // only seven count
        {"baafaaa" + std::string(200, 'z'), {100, 0, 0, 1, 0, 0, 0}},  // any length is safe
        {"dbct", {300, 1, 2, 1, 1, 1, 1}},                             // the rest stays
        {"", before},
    };
    for (const Case& c : cases) {
        set(before);
        apply_load_code(c.code);
        EXPECT_EQ(current(), c.expected) << "code " << c.code;
    }
    // The cases above start with achievement 3 at 1; from 0, an "x" that set it would show.
    reset_state();
    apply_load_code("aaaxaaa");
    EXPECT_EQ(current(), (Saved{0, 0, 0, 0, 0, 0, 0})) << "only t earns achievement 3";
}

TEST_F(LoadCodeTest, TheSaveWritesSevenTypeableCharacters) {
    struct Case {
        Saved state;
        std::string code;
        std::int32_t coin_back;
    };
    // Coins are cut to hundreds toward zero, then held within '!' (-64) and '~' (29). So 2999
    // gives 29, and -6500 gives -65, which is raised to -64.
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0, 0}, "aaafaaa", 0},
        {{1100, 1, 0, 1, 1, 1, 0}, "lbatbba", 1100},
        {{250, 0, 0, 0, 0, 0, 0}, "caafaaa", 200},
        {{99, 0, 0, 0, 0, 0, 0}, "aaafaaa", 0},
        {{-500, 0, 0, 0, 0, 0, 0}, "\\aafaaa", -500},
        {{-550, 0, 0, 2, 0, 0, 0}, "\\aataaa", -500},  // toward zero; any achievement 3 is "t"
        {{2999, 0, 0, 0, 0, 0, 0}, "~aafaaa", 2900},
        {{3000, 0, 0, 0, 0, 0, 0}, "~aafaaa", 2900},
        {{INT_MAX, 0, 0, 0, 0, 0, 0}, "~aafaaa", 2900},
        {{-6499, 0, 0, 0, 0, 0, 0}, "!aafaaa", -6400},
        {{-6500, 0, 0, 0, 0, 0, 0}, "!aafaaa", -6400},
        {{INT_MIN, 0, 0, 0, 0, 0, 0}, "!aafaaa", -6400},
        {{0, 2, 30, 0, -65, INT_MAX, INT_MIN}, "ac~f!~!", 0},
    };
    for (const Case& c : cases) {
        set(c.state);
        SAVE();
        EXPECT_EQ(saved(), c.code) << "state " << c.state;
        EXPECT_TRUE(is_saved_code(saved())) << c.code;
        // Without the reset the old coins would still be there, and a load that did nothing could
        // pass.
        reset_state();
        apply_load_code(saved());
        EXPECT_EQ(coin, c.coin_back) << "state " << c.state;
    }
    // A save that succeeds neither waits nor prints.
    EXPECT_EQ(vc.now(), 0);
    EXPECT_EQ(vc.transcript(), "");
}

// What an uploaded save is checked with: only what the save can write passes.
TEST_F(LoadCodeTest, OnlyCodesTheSaveCanWriteAreSaves) {
    for (const char* code : {"aaafaaa", "lbatbba", "!!!t!!!", "~~~f~~~", "\\aataaa"})
        EXPECT_TRUE(is_saved_code(code)) << code;
    // Several of these have the right length and fail on the fourth character, which must be
    // exactly "t" or "f"; "\x7f" is the first value above '~'.
    const std::string others[] = {"",         "x",          "aaafaa",
                                  "aaafaaaa", "zzzzzzz",    "ABCDEFG",
                                  "1234567",  "{\"a\":1}",  std::string(64, 'a'),
                                  "aaa aaa",  "aaafaa\x7f", "aaafaa\x80",
                                  "aaafaa\n", "aaaTaaa"};
    for (const std::string& code : others) EXPECT_FALSE(is_saved_code(code)) << code;
}

TEST_F(LoadCodeTest, TheSaveReplacesAnOlderFileWhole) {
    {
        // The block closes the stream, so the old text is on disk before SAVE runs.
        std::ofstream older("userdata.tmp");
        older << "an older and much longer file\n";
    }
    set({300, 1, 0, 0, 1, 0, 0});
    SAVE();
    EXPECT_EQ(saved(), "dbafbaa");
    // The listing also shows that no helper file stays beside the save.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(".")) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"userdata.tmp"});
}

// A save that cannot be written shows the code for 3 seconds instead.
TEST_F(LoadCodeTest, AnUnwritableSaveShowsTheCode) {
    struct Case {
        const char* what;
        void (*spoil)();
    };
    const Case cases[] = {
        {"userdata.tmp is a folder", [] { std::filesystem::create_directory("userdata.tmp"); }},
#ifndef _WIN32  // Windows keeps a folder in use from going
        {"the working folder is gone",
         [] {
             std::filesystem::create_directory("gone");
             std::filesystem::current_path("gone");
             std::filesystem::remove(std::filesystem::current_path());
         }},
#endif
    };
    for (const Case& c : cases) {
        VirtualConsole console;
        // An earlier case may have left the process in a deleted folder, and the removal below
        // uses a relative path.
        std::filesystem::current_path(dir_);
        std::filesystem::remove_all("userdata.tmp");
        c.spoil();
        set({1100, 1, 0, 1, 1, 1, 0});
        // With the cursor at the end of a line, the message has to start a new one; the checks
        // expect it on row 1.
        out << "感谢游玩,记得一键三连哦" << std::flush;  // where the credits end, without a line end
        SAVE();
        EXPECT_EQ(console.screen(), "感谢游玩,记得一键三连哦\n存档失败,请记下读档码:lbatbba") << c.what;
        EXPECT_EQ(console.attribute_at(0, 1), FOREGROUND_RED) << c.what;
        EXPECT_EQ(console.sleeps(), std::vector<std::uint32_t>{3000}) << c.what;
        // "." must mean the test's folder again before it is listed. An empty folder passes too.
        std::filesystem::current_path(dir_);
        for (const auto& entry : std::filesystem::directory_iterator("."))
            EXPECT_EQ(entry.path().filename(), "userdata.tmp") << c.what << ": a temporary file is left";
    }
}

}  // namespace
}  // namespace gulu
