// Level 1: the Q/T watch, the flashed rule and its questions, in virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "levels/levels.h"
#include "common/state.h"
#include "tests/virtual_console.h"

namespace gulu {
namespace {

// The opening takes 1000 + 2000 ms, the watch 100 passes of 50 ms, and the end 2000 + 2000 ms:
// 12000 ms with no key touched and no question asked.
constexpr std::int64_t quiet_level_ms = 1000 + 2000 + 5000 + 2000 + 2000;

const char* const box_lines[] = {
    " ---------------",  "|检测到您欠了100|", "|万元的现金,请立|", "|即缴费!        |", "|  -----------  |",
    "| |  支付(Q)  | |", "|  -----------  |", "|               |", "|  -----------  |", "| |  滚开(T)  | |",
    "| | 老子没钱  | |", "|  -----------  |", "|               |", " ---------------",
};

void play(int difficulty) { case1(GetStdHandle(STD_OUTPUT_HANDLE), difficulty); }

TEST(Level1, DifficultyDecidesTheQuestions) {
    // extra_ms is the time the rule stays up, 200 ms or on difficulty 3 200 + 300 ms, plus 2000 ms
    // for a taunt. Difficulties 0 and 7 behave like 1, with no rule and no questions.
    struct Case {
        int difficulty;
        std::vector<std::string> typed;
        bool number_asked, equation_asked;
        std::vector<std::string> taunts;
        std::int64_t extra_ms;  // beyond the quiet level
    };
    const Case cases[] = {
        {1, {}, false, false, {}, 0},
        {0, {}, false, false, {}, 0},
        {7, {}, false, false, {}, 0},
        {2, {"249"}, true, false, {}, 200},
        {2, {"248"}, true, false, {"what?你没看规则吗?"}, 200 + 2000},
        {3, {"249", "3"}, true, true, {}, 500},
        {3, {"249", "-3"}, true, true, {"方程2(x+6)=6x的解是x=3!!!!!!"}, 500 + 2000},
        // A wrong number skips the equation: its answer stays unread.
        {3, {"250", "3"}, true, false, {"what?你没看规则吗?"}, 500 + 2000},
        {3, {"abc", "3"}, true, false, {"what?你没看规则吗?"}, 500 + 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("difficulty " + std::to_string(c.difficulty) + (c.typed.empty() ? "" : " typed " + c.typed[0]));
        reset_state();
        VirtualConsole vc;
        for (const std::string& line : c.typed) vc.type(line);
        play(c.difficulty);
        EXPECT_EQ(vc.now(), quiet_level_ms + c.extra_ms);
        EXPECT_EQ(vc.count("一定要输入数字249!"), c.number_asked ? 1 : 0);
        EXPECT_EQ(vc.count("第三题的答案是方程2(x+6)=6x的解"), c.difficulty == 3 ? 1 : 0);
        EXPECT_EQ(vc.count("用一个数字描述一下你"), c.number_asked ? 1 : 0);
        EXPECT_EQ(vc.count("请输入答案"), c.equation_asked ? 1 : 0);
        // Both taunts are looked for in each case, so one that appears without being expected
        // fails as well.
        for (const char* taunt : {"what?你没看规则吗?", "方程2(x+6)=6x的解是x=3!!!!!!"}) {
            const bool expected = std::find(c.taunts.begin(), c.taunts.end(), taunt) != c.taunts.end();
            EXPECT_EQ(vc.count(taunt), expected ? 1 : 0) << taunt;
        }
        // A line stays unread just where a wrong number on difficulty 3 skips the equation, as
        // with "250" followed by "3".
        EXPECT_EQ(vc.unread_lines(), c.number_asked && !c.equation_asked && c.difficulty == 3 ? 1 : 0);
        EXPECT_EQ(vc.count("恭喜你,过关了!"), 1);
        EXPECT_EQ(vc.count("让你别手欠还手欠?你失败了"), 0);
        EXPECT_EQ(vc.screen(), "");
    }
}

TEST(Level1, TheRuleIsOnScreenFor200msOr500msOnHard) {
    struct Case {
        int difficulty;
        std::vector<std::uint32_t> sleeps_while_shown;
    };
    for (const Case& c : {Case{2, {200}}, Case{3, {200, 300}}}) {
        reset_state();
        VirtualConsole vc;
        vc.type("249");
        vc.type("3");
        std::vector<std::uint32_t> shown;
        vc.on_wait([&](std::uint32_t ms) {
            // The watch waits in steps of 50 ms, which are left out; what remains are the pauses
            // during which the rule stands on row 0. On difficulty 2 the typed "3" is never asked
            // for and does no harm.
            if (ms != 50 && vc.row(0) == "一定要输入数字249!") shown.push_back(ms);
        });
        play(c.difficulty);
        EXPECT_EQ(shown, c.sleeps_while_shown) << "difficulty " << c.difficulty;
    }
}

TEST(Level1, TheScreenWithTheBox) {
    reset_state();
    // Set after reset_state(), which would otherwise put it back to 0.
    coin = 300;
    VirtualConsole vc;
    std::string at_watch;
    std::vector<std::uint16_t> title_attributes;
    vc.on_wait([&](std::uint32_t ms) {
        // The first 50 ms wait belongs to the watch, when header and box are complete. Later waits
        // are ignored because at_watch is no longer empty.
        if (ms != 50 || !at_watch.empty()) return;
        at_watch = vc.screen();
        // Where each character of "第一关:千万别手欠" starts, then the cell after it.
        for (int x : {0, 2, 4, 6, 7, 9, 11, 13, 15, 17}) title_attributes.push_back(vc.attribute_at(x, 1));
    });
    play(1);
    std::string expected = "coin:300\n第一关:千万别手欠\n不要按Q和T!";
    for (const char* line : box_lines) expected += std::string("\n") + line;
    EXPECT_EQ(at_watch, expected);
    // The title in black on bright red, then the normal look again.
    std::vector<std::uint16_t> expected_attributes(9, 192);
    // Nine title characters give nine starting cells. Chinese characters take two columns and the
    // colon one, so the title fills columns 0 to 16 and column 17 must already be back to 7.
    expected_attributes.push_back(7);
    EXPECT_EQ(title_attributes, expected_attributes);
    EXPECT_EQ(vc.count("coin:300"), 3);
}

TEST(Level1, TheWatchCostsTimeForEveryPassWithQOrTDown) {
    struct Case {
        const char* what;
        int vk;
        std::int64_t from, to;
        int failures;
    };
    // The watch starts at 3000 ms and polls at 3050, 3100, ...
    const Case cases[] = {
        {"Q held throughout", 'Q', 0, 1'000'000'000, 100}, {"T held throughout", 'T', 0, 1'000'000'000, 100},
        {"tap between two polls", 'Q', 3060, 3095, 0},     {"down at one poll", 'T', 3100, 3101, 1},
        {"held over three polls", 'Q', 3040, 9200, 3},  // polls at 3050, 6100, 9150: each failure costs 3000
        {"another key", 'A', 0, 1'000'000'000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_state();
        VirtualConsole vc;
        vc.hold(c.vk, c.from, c.to);
        play(1);
        EXPECT_EQ(vc.count("让你别手欠还手欠?你失败了"), c.failures);
        EXPECT_EQ(vc.now(), quiet_level_ms + 3000 * c.failures);
        // The box is drawn once before the watch, and failures leave it out of what they write
        // again.
        EXPECT_EQ(vc.count("|检测到您欠了100|"), 1);  // never drawn again
        EXPECT_EQ(vc.count("不错嘛?这都能忍住?"), 1);
        EXPECT_EQ(vc.count("恭喜你,过关了!"), 1);
    }
}

}  // namespace
}  // namespace gulu
