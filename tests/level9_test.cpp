// Level 9: the fake crash and restart, its two A/D traps and the last menu.
#include <gtest/gtest.h>

#include <numeric>

#include "levels/levels.h"
#include "common/state.h"
#include "tests/virtual_console.h"

namespace gulu {
namespace {

// Runs case9 on a virtual console with scripted input and simulated time, then checks the text,
// colours, timing and global state it leaves. Each test resets the state, builds a console,
// installs its hooks or key presses, and then calls play, which returns only when the level has
// ended. Times are in milliseconds, exact enough to aim a key at one single poll.
constexpr const char* wahaha_fail = "哇哈哈是一种AD钙奶";
constexpr const char* achievements_fail = "(做了一半卡关偷笑的作者)";
constexpr const char* menu_fail = "666这入机是桂";
constexpr std::int64_t box_shown_at = 1000 + 3000 + 5000;    // title, crash, agreement
// 9000 + 1000 = 10000. The key holds below count from here, so a changed delay on an earlier
// screen must be changed here too.
constexpr std::int64_t wahaha_box_at = box_shown_at + 1000;  // after the fake load page

// One tick of the countdown, with n as the seconds left. The closing \f stands where the
// transcript records the screen being cleared.
std::string agreement_screen(int n) {
    return "用户协议\n"
           "1.未满12周岁人群请在监护人的陪同下游玩!\n"
           "\n"
           "3.本游戏运行环境为win32(win64),建议在win10及以上环境运行,游戏内容全为虚构,请勿当真!\n"
           "4.本游戏含有部分谐音梗,未成年人请在不影响正常认字,写字(规范字)的情况下游玩,\n"
           "若被误导,本游戏概不负责!\n"
           "*5.本游戏不会以任何方式向未成年人索要钱财,隐私等,详细内容见官网-版权/隐私声明!\n"
           "\n\n"
           "游戏将在" +
           std::to_string(n) + "秒后开始\n\f";
}

const std::string chapter1_box =
    " ------------------\n|     第一章节:    |\n|     初出茅庐     |\n|    章节难度:B    |\n ------------------\n";
const std::string achievements_box =
    " ------------------\n|     查看成就:    |\n|  查看所有成就5秒 |\n|    章节难度:-    |\n ------------------\n";

// The answers are queued before the level starts, in the order it reads them: load word,
// difficulty, last menu.
void play(VirtualConsole& vc, const std::string& load_word, const std::string& difficulty, const std::string& choice) {
    vc.type(load_word);
    vc.type(difficulty);
    vc.type(choice);
    case9(GetStdHandle(STD_OUTPUT_HANDLE), 1);
}

TEST(Level9, UntouchedPlayShowsEveryScreenInOrderAndTakes27Seconds) {
    reset_state();
    VirtualConsole vc;
    play(vc, "aaafaaa", "3", "B");

    std::string expected = "第九关:千万别手欠plus版\n规则:千万不要喝哇哈哈!\f";
    for (int n = 3; n >= 1; --n)
        expected += "服务器网络崩溃,即将自动重进游戏\n错误代码:0x8710a32k\n即将在" + std::to_string(n) + "s后返回\n\f";
    for (int n = 5; n >= 1; --n) expected += agreement_screen(n);
    // The typed answers are part of the expected text because the console echoes them, each with
    // its line end.
    expected +=
        "咕噜闯关记:读档页面\n请输入您的读档码(读档码见目录中的userdata.tmp文件)\n"
        "小贴士:如果是新用户,请直接输入读档码:aaafaaa\naaafaaa\n\f"
        "咕噜闯关记:读档页面\n读档成功!\n\f"
        "咕噜闯关记\n版本号:v2.7.5\n请输入您想要游玩的模式\n1.简单模式\n2.普通模式\n3.困难模式\n\n3\n\f" +
        chapter1_box + "\f恭喜解锁新成就:哇哈哈AD钙奶,可以在成就页面里查看哦\n即将跳转到成就页面,请稍后\n\f" +
        achievements_box +
        "\f好了,算你厉害,这一关就先过了,下一关你肯定过不去!\n"
        "A:下一关   B:再玩一次(未开发)  C:结束游戏(未开发)  D:返回主页\nB\n\f";
    EXPECT_EQ(vc.transcript(), expected);

    EXPECT_EQ(vc.now(), 27000);
    // The sum equals the clock, so all the time comes from sleeps: 1 + 3 + 5 + 1 s up to the first
    // box, 8 s of trap, 2 s of unlock message, 7 s of achievements.
    EXPECT_EQ(std::accumulate(vc.sleeps().begin(), vc.sleeps().end(), std::int64_t{0}), 27000);
    // Must stop the test on failure, since the lines below index the first box.
    ASSERT_EQ(vc.boxes().size(), 1u);
    EXPECT_EQ(vc.boxes()[0].caption, "用户协议确认");
    EXPECT_EQ(vc.boxes()[0].text, "我已同意以上协议,并且严格遵守");
    EXPECT_EQ(vc.boxes()[0].type, MB_ICONINFORMATION);
    EXPECT_EQ(vc.boxes()[0].at, box_shown_at);
    EXPECT_EQ(chengjiu2, 1);
    EXPECT_EQ(vc.screen(), "");
}

TEST(Level9, ColoursOfTheTitleTheAgreementAndTheLoadPage) {
    reset_state();
    VirtualConsole vc;
    std::vector<std::vector<WORD>> seen;  // at each of the first sleeps
    vc.on_wait([&](std::uint32_t) {
        if (vc.row(0) == "第九关:千万别手欠plus版")
            seen.push_back({vc.attribute_at(0, 0), vc.attribute_at(21, 0), vc.attribute_at(0, 1)});
        // The size check keeps only the first of the five countdown screens. Columns count Chinese
        // characters as two: in item 1 the red starts at column 18 (在) and has ended by column 34
        // (游).
        if (vc.row(0) == "用户协议" && seen.size() == 1)  // plain text, then the red parts of items 1, 3, 4 and 5
            seen.push_back({vc.attribute_at(0, 1), vc.attribute_at(18, 1), vc.attribute_at(34, 1),
                            vc.attribute_at(18, 3), vc.attribute_at(33, 4), vc.attribute_at(33, 6),
                            vc.attribute_at(0, 6)});
        if (vc.row(1) == "读档成功!") seen.push_back({vc.attribute_at(0, 0), vc.attribute_at(0, 1)});
    });
    play(vc, "aaafaaa", "1", "B");
    const WORD red = FOREGROUND_RED;
    EXPECT_EQ(seen, (std::vector<std::vector<WORD>>{
                        {BACKGROUND_INTENSITY | BACKGROUND_RED, BACKGROUND_INTENSITY | BACKGROUND_RED, 7},
                        {7, red, 7, red, red, red, 7},
                        {FOREGROUND_BLUE, 7}}));
}

TEST(Level9, KeyTrapsFailAtTheirFirstPollAndAtMostOnce) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas below cannot capture; they use only namespace
        // constants.
        void (*script)(VirtualConsole&);
        int wahaha_fails, achievements_fails;
        std::int64_t total_ms;
    };
    // A fail cuts its trap short and costs 2000 ms. D at 400 ms gives 10000 + 400 + 2000 + 2000 +
    // 7000 = 21400; A held throughout drops both traps, 8000 + 7000, and adds two fails, giving
    // 16000.
    const Case cases[] = {
        // Down for 1 ms when the box appears: only a poll before any pause sees it.
        {"A as the chapter box shows", [](VirtualConsole& vc) { vc.hold_when("章节难度:B", 'A', 1); }, 1, 0,
         wahaha_box_at + 2000 + 2000 + 7000},
        {"D as the achievements box shows", [](VirtualConsole& vc) { vc.hold_when("章节难度:-", 'D', 1); }, 0, 1,
         27000 - 7000 + 2000},
        {"D tapped 400 ms into the first trap",
         [](VirtualConsole& vc) { vc.hold('D', wahaha_box_at + 400, wahaha_box_at + 401); }, 1, 0,
         wahaha_box_at + 400 + 2000 + 2000 + 7000},
        {"D tapped between two polls",
         [](VirtualConsole& vc) { vc.hold('D', wahaha_box_at + 401, wahaha_box_at + 479); }, 0, 0, 27000},
        {"A held all along", [](VirtualConsole& vc) { vc.hold('A', 0, 1'000'000); }, 1, 1, 27000 - 15000 + 4000},
    };
    for (const Case& c : cases) {
        reset_state();
        VirtualConsole vc;
        c.script(vc);
        play(vc, "aaafaaa", "1", "B");
        EXPECT_EQ(vc.count(wahaha_fail), c.wahaha_fails) << c.name;
        EXPECT_EQ(vc.count(achievements_fail), c.achievements_fails) << c.name;
        EXPECT_EQ(vc.count(menu_fail), 0) << c.name;
        EXPECT_EQ(vc.now(), c.total_ms) << c.name;
        // The achievement is granted whether or not a trap was failed.
        EXPECT_EQ(chengjiu2, 1) << c.name;
    }
}

TEST(Level9, OnlyUpperCaseAOrDFailsTheLastMenu) {
    // "Dx" fails as "D" does, so the answer is judged by its first character, while lower case
    // passes.
    const struct {
        const char* typed;
        bool fails;
    } cases[] = {{"A", true},  {"D", true},  {"Dx", true}, {"B", false}, {"C", false},
                 {"a", false}, {"d", false}, {"x", false}, {"1", false}};
    for (const auto& c : cases) {
        reset_state();
        VirtualConsole vc;
        play(vc, "aaafaaa", "1", c.typed);
        EXPECT_EQ(vc.count(menu_fail), c.fails ? 1 : 0) << c.typed;
        EXPECT_EQ(vc.now(), 27000 + (c.fails ? 2000 : 0)) << c.typed;
        EXPECT_EQ(vc.screen(), "") << c.typed;
    }
}

TEST(Level9, TheFakeLoadPageAndTitleChangeNothingButTheAchievement) {
    reset_state();
    // Set after the reset and before play, so a real load of the typed code would show up as a
    // changed value.
    coin = 300;
    chengjiu1 = 1;
    pop[1].owned = 1;
    pop[3].owned = 0;
    VirtualConsole vc;
    // A code that would load a rich player, an invalid difficulty, then the choice.
    play(vc, "zbbtbbbqqqqqqqqqqqqqqqqqqqqqqq", "7", "B");
    EXPECT_EQ(vc.count("读档成功!"), 1);
    EXPECT_EQ(coin, 300);
    EXPECT_EQ(chengjiu1, 1);
    EXPECT_EQ(chengjiu2, 1);
    EXPECT_EQ(chengjiu3, 0);
    EXPECT_EQ(pop[1].owned, 1);
    EXPECT_EQ(pop[2].owned, 0);
    EXPECT_EQ(pop[3].owned, 0);
    // Exactly three lines were read: the long code did not spill into the later prompts.
    EXPECT_EQ(vc.unread_lines(), 0);
    EXPECT_EQ(vc.count(menu_fail), 0);  // the choice read was "B", not a rest of the code
}

}  // namespace
}  // namespace gulu
