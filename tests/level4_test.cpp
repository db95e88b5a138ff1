// Level 4: the fake title, the typewriter lecture, the forbidden 1 key, the
// flashing non-question, the two questions and the credits, in virtual time.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "levels/levels.h"
#include "common/state.h"
#include "tests/virtual_console.h"

namespace gulu {
namespace {

// The watch tests key on this text in two ways: hold_when starts a key press when it shows, and
// the first 50 ms wait must find it alone on the screen.
const char* const watch_prompt = "按下数字1即可修复成功";
const char* const first_taunt = "好啊,你试试?";
const char* const second_right = "哦?这都能答对?";
const char* const second_explained = "排除ABD选项,本题选择C~";
// Sum of the pauses listed in PacingOfAQuietRun: 15300 up to the watch, 10000 of watch, 7500 +
// 6020 + 6400 of text and credits, 5000 of flashes, then 2000 + 6020 + 4000. The other tests add
// their penalties to it, so a changed pause must be changed here too.
constexpr std::int64_t quiet_level_ms = 62240;

// Queues all the input before the level starts, so each read inside boss1 finds its line waiting.
// The first line goes to the fake title, the rest to the two questions.
void play(const std::vector<std::string>& typed, VirtualConsole& vc) {
    for (const std::string& line : typed) vc.type(line);
    boss1(GetStdHandle(STD_OUTPUT_HANDLE), 1);
}

// The sleeps as runs of equal lengths: {length, how many in a row}.
std::vector<std::pair<std::uint32_t, int>> runs(const std::vector<std::uint32_t>& sleeps) {
    // Only neighbours merge: 50, 50, 70, 50 gives {50, 2}, {70, 1}, {50, 1}. The order of the
    // pauses therefore stays part of the comparison.
    std::vector<std::pair<std::uint32_t, int>> out;
    for (std::uint32_t ms : sleeps) {
        if (!out.empty() && out.back().first == ms)
            ++out.back().second;
        else
            out.emplace_back(ms, 1);
    }
    return out;
}

TEST(Level4, PacingOfAQuietRun) {
    reset_state();
    VirtualConsole vc;
    // D and C are the answers that add no pause, which makes this the baseline run.
    play({"3", "D", "C"}, vc);
    std::vector<std::pair<std::uint32_t, int>> expected = {
        {2000, 1}, {3000, 1},  // the "not made yet" line, the fake title
        {100, 57},             // lecture
        {200, 1},              // the rule against 1
        {100, 44},             // lecture
        {50, 200},             // the 1-key watch: 10 s
        {100, 75},             // lecture
        {70, 86},              // credits: 6.02 s
        {100, 64},             // lecture
    };
    // Each flash shows the question for 300 ms and the denial for 200 ms. The lengths alternate,
    // so runs() leaves twenty separate entries.
    for (int i = 0; i < 10; ++i) {
        expected.emplace_back(300, 1);
        expected.emplace_back(200, 1);
    }
    expected.insert(expected.end(), {{2000, 1}, {70, 86}, {2000, 2}});
    EXPECT_EQ(runs(vc.sleeps()), expected);
    EXPECT_EQ(vc.now(), quiet_level_ms);
    EXPECT_EQ(vc.count("请回答以下问题!"), 10);
    EXPECT_EQ(vc.count("没有题目!!!真的!!!"), 10);
    EXPECT_EQ(vc.count("产品名称:咕噜闯关记"), 2);
    EXPECT_EQ(vc.unread_lines(), 0);
    EXPECT_EQ(vc.screen(), "");
}

TEST(Level4, TheFakeTitleTakesANumberAndChangesNothing) {
    reset_state();
    // Nonzero values beforehand, so that a reset or a stray write by the level would show.
    coin = 400;
    a[3] = 1;
    VirtualConsole vc;
    std::string title_screen;
    std::vector<std::uint16_t> colours;
    vc.on_wait([&](std::uint32_t ms) {
        // The 3000 ms pause occurs once, after the number was read, which is why the captured
        // screen ends with the typed 1.
        if (ms != 3000) return;
        title_screen = vc.screen();
        // The five glyphs of the title are two columns wide each, so they start on even columns,
        // and each has its own colour.
        for (int x : {0, 2, 4, 6, 8}) colours.push_back(vc.attribute_at(x, 0));
        colours.push_back(vc.attribute_at(0, 1));
    });
    // Both answers on one line: the first question takes D and leaves C for the second.
    play({"1", "DC"}, vc);
    EXPECT_EQ(title_screen,
              "咕噜闯关记\n版本号:v2.7.5\n请输入您想要游玩的模式\n1.简单模式\n2.普通模式\n3.困难模式\n\n1");
    EXPECT_EQ(colours, (std::vector<std::uint16_t>{4, 6, 2, 1, 5, 7}));
    // The number went to the fake title, not to the questions.
    EXPECT_EQ(vc.count(first_taunt), 0);
    EXPECT_EQ(vc.count(second_right), 1);
    EXPECT_EQ(coin, 400);
    for (int n = 1; n <= 15; ++n) EXPECT_EQ(a[n], n == 3 ? 1 : 0) << n;
}

TEST(Level4, TheRuleFlashesThenTheScriptAndTheInvitation) {
    reset_state();
    VirtualConsole vc;
    std::vector<std::string> at_200, at_first_watch;
    std::size_t launches_at_watch = 0;
    vc.on_wait([&](std::uint32_t ms) {
        // Pauses of 200 ms come back in the flashes and those of 50 ms fill the watch, so the
        // empty() checks keep just the first of each.
        if (ms == 200 && at_200.empty()) at_200.push_back(vc.screen());
        if (ms == 50 && at_first_watch.empty()) {
            at_first_watch.push_back(vc.screen());
            // Counted at the first poll, to prove that the script is launched before the watch and
            // not during it.
            launches_at_watch = vc.launches().size();
        }
    });
    play({"3", "D", "C"}, vc);
    EXPECT_EQ(at_200, std::vector<std::string>{"千万不要按下键盘上的数字1按键!"});
    EXPECT_EQ(at_first_watch, std::vector<std::string>{watch_prompt});
    EXPECT_EQ(launches_at_watch, 1u);
    EXPECT_EQ(vc.launches(), std::vector<std::string>{GameDir() + "/window-code/boss1.bat"});
    EXPECT_EQ(vc.transcript().find("好了,刚才逗你玩呢\n现在正式给你科普一下boss关卡的规则\n首先\f"),
              vc.transcript().find("好了"));
}

TEST(Level4, EveryPassWithTheMainKeyboard1DownCosts4000ms) {
    struct Case {
        const char* what;
        int vk;
        // Polls come 50 ms apart and the first is at +50, so 40 misses it and 60 meets it.
        std::int64_t hold_ms;  // from the moment the invitation shows
        int failures;
    };
    const Case cases[] = {
        {"released before the first poll", '1', 40, 0},
        {"down at the first poll", '1', 60, 1},
        {"down at two polls", '1', 4101, 2},  // polls at +50, then +4100 after the first failure
        {"held throughout", '1', 1'000'000'000, 200},
        {"keypad 1 is another key", VK_NUMPAD1, 1'000'000'000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_state();
        VirtualConsole vc;
        vc.hold_when(watch_prompt, c.vk, c.hold_ms);
        play({"3", "D", "C"}, vc);
        EXPECT_EQ(vc.count("你猜我想干什么?"), c.failures);
        EXPECT_EQ(vc.count("我想硬控你n秒!"), c.failures);
        // Two failures end at 62240 + 8000 = 70240. The number of polls stays 200 however many
        // fail, so the watch gets longer by the penalties alone.
        EXPECT_EQ(vc.now(), quiet_level_ms + 4000 * c.failures);
        EXPECT_EQ(vc.count("下一个章节我一定要坑倒你!"), 1);
    }
}

TEST(Level4, OneHeldBeforeTheWatchIsNotSeen) {
    reset_state();
    VirtualConsole vc;
    // 15300 = 2000 + 3000 + 5700 + 200 + 4400. The first poll is at 15350, when the key is up
    // again.
    vc.hold('1', 0, 15300);  // up to the moment the watch starts
    play({"3", "D", "C"}, vc);
    EXPECT_EQ(vc.count("你猜我想干什么?"), 0);
    EXPECT_EQ(vc.now(), quiet_level_ms);
}

TEST(Level4, TheTwoQuestionsTakeUpperCaseOnly) {
    struct Case {
        std::vector<std::string> answers;
        // Only A, B and C fail the first question, so a lower-case letter passes it like D. The
        // second accepts nothing but C.
        bool first_fails, second_right;
    };
    const Case cases[] = {
        {{"A", "C"}, true, true},   {{"B", "C"}, true, true},  {{"C", "C"}, true, true},   {{"a", "C"}, false, true},
        {{"b", "C"}, false, true},  {{"c", "C"}, false, true}, {{"D", "c"}, false, false}, {{"D", "A"}, false, false},
        {{"D", "D"}, false, false}, {{"DC"}, false, true},     {{"AC"}, true, true},       {{"Cc"}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers[0] + (c.answers.size() > 1 ? " " + c.answers[1] : ""));
        reset_state();
        VirtualConsole vc;
        // The fake title takes this line, which keeps the answers under test for the questions.
        std::vector<std::string> typed{"2"};
        typed.insert(typed.end(), c.answers.begin(), c.answers.end());
        play(typed, vc);
        EXPECT_EQ(vc.count(first_taunt), c.first_fails ? 1 : 0);
        EXPECT_EQ(vc.count(second_right), c.second_right ? 1 : 0);
        EXPECT_EQ(vc.count(second_explained), c.second_right ? 0 : 1);
        // A wrong first answer costs 2000 ms, giving 64240. A wrong second one changes the text
        // but not the length.
        EXPECT_EQ(vc.now(), quiet_level_ms + (c.first_fails ? 2000 : 0));
        EXPECT_EQ(vc.unread_lines(), 0);
        if (c.first_fails) {
            // The taunt stays above the second question.
            EXPECT_NE(vc.transcript().find("\f好啊,你试试?\n2.(纯干货)pvz的main.pak下,植物简介存在哪个文件夹里?\n"),
                      std::string::npos);
        }
    }
}

TEST(Level4, TheExplanationOfTheSecondQuestion) {
    reset_state();
    VirtualConsole vc;
    std::string explained;
    vc.on_wait([&](std::uint32_t ms) {
        // Several pauses last 2000 ms; the last line of the explanation picks out the right one.
        if (ms == 2000 && vc.shows(second_explained)) explained = vc.screen();
    });
    play({"3", "D", "B"}, vc);
    EXPECT_EQ(explained,
              "由于这道题太难了,作者后期调成了附加题~\n"
              "[A]reanim文件夹下存放的是植物和僵尸的贴图动画\n"
              "[B]images文件夹下存放的是一些背景,子弹等杂图片\n"
              "[D]data文件夹下存放的是一些字体之类的玩意儿\n"
              "排除ABD选项,本题选择C~");
}

TEST(Level4, CreditsInGreenAndTheNonQuestionFlashes) {
    reset_state();
    VirtualConsole vc;
    std::vector<std::string> credits;
    std::uint16_t credits_colour = 0;
    std::vector<std::string> flash, no_question;
    vc.on_wait([&](std::uint32_t ms) {
        // Row 3 equals the full text only once the last glyph is out, so the 70 ms pauses before
        // it are passed over.
        if (ms == 70 && vc.row(3) == "其余人员:") {
            credits.push_back(vc.screen());
            credits_colour = vc.attribute_at(0, 3);
        }
        if (ms == 300) flash.push_back(vc.screen());
        // The rule against 1 also pauses for 200 ms, hence the check of row 0; 300 ms belongs to
        // the flashes alone.
        if (ms == 200 && vc.row(0) == "没有题目!!!真的!!!") no_question.push_back(vc.screen());
    });
    play({"3", "D", "C"}, vc);
    const std::string credits_screen =
        "产品名称:咕噜闯关记\n主策划+程序编写+宣传片制作:阿灿\n程序编写+优化:kervol1998\n其余人员:";
    // The last glyph shows after its second byte's pause: one look per run.
    EXPECT_EQ(credits, (std::vector<std::string>{credits_screen, credits_screen}));
    EXPECT_EQ(credits_colour, FOREGROUND_GREEN);
    EXPECT_EQ(flash, std::vector<std::string>(
                         10, "请回答以下问题!\n1.人类如何才能长生不老?\nA.肘击水面  B.滑铲下坡  C.尖刀派对"));
    EXPECT_EQ(no_question, std::vector<std::string>(10, "没有题目!!!真的!!!"));
    EXPECT_NE(vc.transcript().find("\f不是?你是怎么认出这个坑的?\n好吧,你正式过了这个boss关卡,第一章节的部分也结束了,\n"
                                   "下一个章节我一定要坑倒你!\n\f"),
              std::string::npos);
}

}  // namespace
}  // namespace gulu
