// The chapter lists, the out-of-order prompt, the settings page and the
// achievements page.
#include "tests/shell_fixture.h"

namespace gulu {
namespace {

using PagesTest = ShellTest;

// Calls the page functions directly, without the carousel, and compares text, colours, waits and
// results with what a player should see. Most cases build a console of their own, so that
// transcript, clock and sleeps start empty, while the game globals carry over and are set by the
// test. The one handle is fetched before any console exists and serves them all. A screen that is
// cleared before the function returns is caught through on_wait, so those tests must register the
// callback before the call.
const HANDLE hOut = GetStdHandle(STD_OUTPUT_HANDLE);

// Index 0 is level 1; in the second table index 0 is level 9. expected_list gets that first number
// as `first`.
const char* const chapter1_names[] = {"第一关:千万别手欠",    "第二关:一定一定要关闭窗口", "第三关:回答问题",
                                      "第四关:连环计(boss!)", "第五关:第一个跑酷",         "第六关:有怪还怎么打",
                                      "第七关:猜猜我是谁",    "第八关:终极PK战(boss!)"};
const char* const chapter2_names[] = {"第九关:千万别手欠plus版", "第十关:我是奶龙",
                                      "第十一关:我命由我不由天", "第十二关:山洞探险(boss!)",
                                      "第十三关:捡宝物的小盆友", "第十四关:这电线可太棒了!!!",
                                      "第十五关:手搓电缆小达人"};

// A list as expected: the sections before the levels that open them, and a
// mark under each level whose flag is above 0.
std::string expected_list(const char* const* names, int first, int count, int second_part_at, const char* part1,
                          const char* part2) {
    // Reads the global flags, so they must be set before the call and stay the same until the page
    // is drawn.
    std::string text = std::string("请选择关卡进行游玩\n") + part1 + "\n";
    for (int i = 0; i < count; ++i) {
        // The second heading goes in front of the level with this number: 5 in chapter 1 and 13 in
        // chapter 2.
        if (first + i == second_part_at) text += std::string(part2) + "\n";
        text += std::string(names[i]) + "\n";
        if (a[first + i] > 0) text += "(已通过)\n";
    }
    return text;
}

TEST_F(PagesTest, ChapterListsMarkClearedLevelsOnly) {
    // Covers no marks, marks with gaps, counted and negative flags, and a mark under each level.
    const std::vector<std::vector<std::pair<int, int>>> flag_sets = {
        {},
        {{1, 1}, {3, 1}},                    // under the first and the third only
        {{6, 2}, {8, 2}, {14, 2}, {2, -1}},  // counted flags of 2 show; below 0 does not
        {{1, 1},
         {2, 1},
         {3, 1},
         {4, 1},
         {5, 1},
         {6, 1},
         {7, 1},
         {8, 1},
         {9, 1},
         {10, 1},
         {11, 1},
         {12, 1},
         {13, 1},
         {14, 1},
         {15, 1}},
    };
    for (const auto& flags : flag_sets) {
        reset_state();
        // The reset takes the key away, and without it zhangjie2 would print the refusal instead
        // of the list.
        pop[2].owned = 1;
        for (auto [n, value] : flags) a[n] = value;
        {
            VirtualConsole console;
            zhangjie1(hOut);
            EXPECT_EQ(
                console.transcript(),
                expected_list(chapter1_names, 1, 8, 5, "第一部分:轻松拿下!", "第二部分:简易小跑酷") + "返回:-1\n");
            // A list has no blank line inside, so the first empty row is its end. Checking each
            // row shows that a heading's or a mark's colour does not run on into the next line.
            for (int y = 0; !console.row(y).empty(); ++y) {
                const std::string row = console.row(y);
                const WORD colour = y == 0                                                           ? 1
                                    : row.rfind("第一部分", 0) == 0 || row.rfind("第二部分", 0) == 0 ? 4
                                    : row == "(已通过)"                                              ? 2
                                                                                                     : 7;
                EXPECT_EQ(console.attribute_at(0, y), colour) << row;
            }
            EXPECT_EQ(console.now(), 0);
        }
        {
            VirtualConsole console;
            zhangjie2(hOut);
            EXPECT_EQ(
                console.transcript(),
                expected_list(chapter2_names, 9, 7, 13, "第一部分:一玩一个不吱声", "第二部分:宇宙计划?") +
                    "第十六关:挖矿仔(未开发)\n......\n第二十关:若前方无路,我就踏出一条路(boss!)(未开发)\n返回:-1\n");
            EXPECT_EQ(console.attribute_at(0, 0), 1);
            EXPECT_EQ(console.attribute_at(0, 1), 4);
            EXPECT_EQ(console.now(), 0);
        }
    }
}

TEST_F(PagesTest, ChapterTwoWithoutTheKeyRefuses) {
    // Just the value 1 is a key, so 2 and -1 are refused like 0.
    for (int key : {0, 2, -1}) {
        VirtualConsole console;
        pop[2].owned = key;
        // With level 9 marked as cleared, a refusal that still listed levels would show in the
        // exact comparison.
        a[9] = 1;
        zhangjie2(hOut);
        EXPECT_EQ(console.screen(), "你想要怎么被紫菜(制裁)???\n第一部分:就不告诉你\n你是不是忘记了什么?") << key;
        EXPECT_EQ(console.attribute_at(0, 0), 1);
        EXPECT_EQ(console.attribute_at(0, 1), 4);
        EXPECT_EQ(console.attribute_at(0, 2), 7);
        EXPECT_EQ(console.sleeps(), std::vector<std::uint32_t>{2000});
    }
}

TEST_F(PagesTest, OutOfOrderPrompt) {
    // An answer that is not a number, or no answer, counts as 0, which means not playing.
    for (auto [typed, answer] :
         std::vector<std::pair<std::string, int>>{{"0", 0}, {"1", 1}, {"5", 5}, {"-1", -1}, {"no", 0}, {"", 0}}) {
        VirtualConsole console;
        std::string asked;
        // Keeps the screen of the latest wait, since the question is gone by the time the call
        // returns.
        console.on_wait([&](std::uint32_t) { asked = console.screen(); });
        // Text from before the question: that it is missing from `asked` shows the window is
        // cleared first, and the empty screen at the end shows a second clear.
        out << "列表" << std::endl;
        if (!typed.empty()) console.type(typed);
        EXPECT_EQ(no_404(), answer) << typed;
        EXPECT_EQ(asked, "检测不到上一个关卡的读档,是否继续闯关?(0否 1是)");
        EXPECT_EQ(console.screen(), "");
    }
}

TEST_F(PagesTest, SettingsPageAndItsResult) {
    struct Case {
        std::string typed;
        std::optional<int> result;
    };
    // The first letter alone decides: any word with a small "s" sets the difficulty and any with a
    // small "m" the coins. A difficulty outside 1 to 3, or an unreadable number, gives 0, which is
    // still a result; other words give none, meaning back to the menu. The coin number is returned
    // as typed, without a range check.
    const Case cases[] = {
        {"set_case 2", 2},
        {"set_case 5", 0},
        {"set_case 0", 0},
        {"set_case 4", 0},
        {"s 3", 3},
        {"set_case x", 0},
        {"mycoin 500", 500},
        {"mycoin 700", 700},
        {"mycoin -20", -20},
        {"mango 400", 400},
        {"m", 0},
        {"mycoin 601", 601},
        {"-1 -1", {}},
        {"S 2", {}},
        {"x", {}},
        {"", {}},
        {"set_case" + std::string(100, 'e') + " 1", 1},
    };
    for (const Case& c : cases) {
        VirtualConsole console;
        coin = 250;
        std::string page;
        console.on_wait([&](std::uint32_t) {
            // The first wait has the page before the answer; later screens may already be cleared.
            if (page.empty()) page = console.screen();
        });
        if (!c.typed.empty()) console.type(c.typed);
        EXPECT_EQ(setup(hOut), c.result) << c.typed;
        EXPECT_EQ(page,
                  "当前金币数:250\n难度调整\nset_case 你想要的难度\n(1表示简单模式,2表示普通模式,3表示困难模式)\n"
                  "金币数调整\nmycoin: 金币数(取值范围为100~600)\n\n\n返回:输入-1 -1即可返回!");
        // The result is applied by the caller, as the menu test with the same inputs shows.
        EXPECT_EQ(coin, 250) << "the page itself changes nothing";
        if (!c.result)
            EXPECT_EQ(console.screen(), "") << c.typed << ": the way back clears the window";
        else
            EXPECT_NE(console.screen(), "") << c.typed;
        // Rows 0 to 6, from the coin line to the blank line under mycoin. They can be checked only
        // when a result left the page on the screen.
        const std::vector<WORD> colours = {7, 1, 2, 7, 1, 2, 7};
        if (c.result) {
            for (int y = 0; y < 7; ++y) EXPECT_EQ(console.attribute_at(0, y), colours[y]) << "row " << y;
        }
    }
}

TEST_F(PagesTest, AchievementsPage) {
    // A locked entry has the extra line "(还没有得到)" and dashes for its details. The second and third
    // earned entries have a blank line at the end instead, so just the first one changes the
    // height of the page: 18 lines locked, 17 earned.
    const std::string none =
        "初级成就\n[999感冒灵]\n(还没有得到)\n获得难度:C\n获得途径:-\n标语:-\n\n"
        "[哇哈哈AD钙奶]\n(还没有得到)\n获得难度:B\n获得途径:-\n标语:-\n"
        "彩蛋成就\n[铁齿钢牙]\n(还没有得到)\n获得难度:B+\n获得途径:-\n标语:-\n";
    const std::string all =
        "初级成就\n[999感冒灵]\n获得难度:B\n获得途径:通过第七关后获得\n标语:感冒了,怎么办?999感冒灵,为你扫清一切痛苦!"
        "\n\n"
        "[哇哈哈AD钙奶]\n获得难度:B\n获得途径:在第九关中获得\n标语:酸酸甜甜,陪你长大!\n\n"
        "彩蛋成就\n[铁齿钢牙]\n获得难度:B+\n获得途径:在第十三关的彩蛋中获得\n"
        "标语:今日快报:一玩家嘴一张一合,吞下作者家82年的钛合金门?\n\n";
    struct Case {
        std::int32_t c1, c2, c3;
        std::string text;
        int lines;
    };
    const Case cases[] = {
        {0, 0, 0, none, 18},
        {1, 1, 1, all, 17},
        {2, 2, 2, none, 18},  // only 1 counts as earned
        {-1, 0, 0, none, 18},
    };
    for (const Case& c : cases) {
        VirtualConsole console;
        chengjiu1 = c.c1;
        chengjiu2 = c.c2;
        chengjiu3 = c.c3;
        // Held for twice the length of the page, so a page that reacted to A would show a
        // different sleep below.
        console.hold('A', 0, 10000);  // the page ignores the keyboard
        job(hOut);
        EXPECT_EQ(console.transcript(), c.text);
        EXPECT_EQ(console.count("\n"), c.lines);
        EXPECT_EQ(console.sleeps(), std::vector<std::uint32_t>{5000});
        EXPECT_EQ(console.attribute_at(0, 0), 1);
        EXPECT_EQ(console.attribute_at(0, 1), 2);
        // Row 2 is the red "not yet" line of a locked first entry, or the plain difficulty line of
        // an earned one.
        EXPECT_EQ(console.attribute_at(0, 2), c.c1 == 1 ? 7 : 4);
        // The second heading moves up one row, from 12 to 11, when the first entry is earned and
        // loses that line.
        EXPECT_EQ(console.attribute_at(0, c.c1 == 1 ? 11 : 12), 1) << "彩蛋成就";
    }
}

}  // namespace
}  // namespace gulu
