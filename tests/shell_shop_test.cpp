// The shop: the list with its marks, and what one typed number buys.
#include "tests/shell_fixture.h"

namespace gulu {
namespace {

using ShopTest = ShellTest;

const HANDLE hOut = GetStdHandle(STD_OUTPUT_HANDLE);

// With 100 coins item 3 gets no shortage mark although its listed price is 150, because the shop
// compares against the 100 it really charges. Items 1 and 2, at 700 and 1000, both carry the mark.
TEST_F(ShopTest, TheListWithItsMarksAndColours) {
    init();
    coin = 100;
    a[8] = 1;
    pop[1].owned = 1;
    vc.type("-1");
    shop(hOut);
    EXPECT_EQ(vc.screen(),
              "商店\n请选择你要购买的商品\ncoin:100\n"
              "1.散弹枪\n价格:700金币\n商品简介:通过按下键盘上的W键发射子弹,\n可以K.O一些怪物!\n"
              "建议你善良,咱还是别买了吧,求你了\n(已购买)\n(金币不足)\n"
              "2.钥匙\n价格:1000金币\n商品简介:作者太懒,忘记填写了\n(金币不足)\n"
              "3.氧气瓶+太空衣\n价格:150金币\n商品简介:可以帮助你在太空中行动\n\n-1:退出\n-1");
    // One entry per screen row from the top, read at column 0. The two shortage marks are rows 9
    // and 13, hence the 4 in those places. The blank row, the exit line and the typed answer are
    // left out.
    const std::vector<WORD> colours = {1, 6, 6, 7, 7, 7, 7, 2, 7, 4, 7, 7, 7, 4, 7, 7, 7};
    for (int y = 0; y < static_cast<int>(colours.size()); ++y)
        EXPECT_EQ(vc.attribute_at(0, y), colours[y]) << vc.row(y);
    EXPECT_EQ(coin, 100);
    EXPECT_EQ(vc.now(), 0);
}

TEST_F(ShopTest, WhatIsListed) {
    struct Case {
        std::int32_t coin, a8, owned3;
        bool key_listed;
        // An unlisted key adds no mark. With 99 coins and the key listed, all three items are
        // short, giving 3; with 0 coins and no key only items 1 and 3 count, giving 2.
        int short_marks;  // "(金币不足)" shown
        bool owned_mark;
    };
    const Case cases[] = {
        {0, 0, 0, false, 2, false},    {99, 1, 0, true, 3, false}, {100, 1, 0, true, 2, false},
        {149, -1, 0, false, 1, false}, {700, 2, 2, true, 1, true}, {1000, 1, 0, true, 0, false},
        {-5, 0, 0, false, 2, false},
    };
    for (const Case& c : cases) {
        // A new console for each case starts with an empty transcript, so the counts below cover
        // one visit to the shop.
        VirtualConsole console;
        init();
        coin = c.coin;
        a[8] = c.a8;
        pop[3].owned = c.owned3;
        console.type("-1");
        shop(hOut);
        EXPECT_EQ(console.count("2.钥匙\n价格:1000金币\n商品简介:作者太懒,忘记填写了\n"), c.key_listed ? 1 : 0)
            << c.coin;
        EXPECT_EQ(console.count("(金币不足)"), c.short_marks) << c.coin;
        // The description and the mark are searched as one string, which ties the mark to item 3.
        // The case with owned 2 shows that values above 1 count as owned too.
        EXPECT_EQ(console.count("商品简介:可以帮助你在太空中行动\n(已购买)"), c.owned_mark ? 1 : 0) << c.coin;
        EXPECT_EQ(console.count("价格:150金币"), 1);
    }
}

TEST_F(ShopTest, WhatOneNumberBuys) {
    struct Case {
        const char* what;
        std::int32_t coin;
        std::array<std::int32_t, 4> owned;  // pop[0..3].owned before
        std::string typed;
        std::int32_t coin_after;
        // Entry 0 is no listed item, yet typing 0, or a word that reads as 0, sets its owned flag
        // and costs nothing.
        std::array<std::int32_t, 4> owned_after;
        bool refused;
        bool cleared;
    };
    const Case cases[] = {
        {"exact price", 700, {0, 0, 0, 0}, "1", 0, {0, 1, 0, 0}, false, true},
        {"one coin short", 699, {0, 0, 0, 0}, "1", 699, {0, 0, 0, 0}, true, true},
        {"item 3 shows 150 and charges 100", 100, {0, 0, 0, 0}, "3", 0, {0, 0, 0, 1}, false, true},
        {"item 3 with 149", 149, {0, 0, 0, 0}, "3", 49, {0, 0, 0, 1}, false, true},
        {"item 3 with 99", 99, {0, 0, 0, 0}, "3", 99, {0, 0, 0, 0}, true, true},
        {"an owned item is charged again", 1400, {0, 1, 0, 0}, "1", 700, {0, 1, 0, 0}, false, true},
        {"the key, not listed", 1000, {0, 0, 0, 0}, "2", 0, {0, 0, 1, 0}, false, true},
        {"-1 leaves", 5000, {0, 0, 0, 0}, "-1", 5000, {0, 0, 0, 0}, false, false},
        {"0 names no item", 5000, {0, 0, 0, 0}, "0", 5000, {1, 0, 0, 0}, false, true},
        {"4 names no item", 5000, {0, 0, 0, 0}, "4", 5000, {0, 0, 0, 0}, false, true},
        {"21 names no item", 5000, {0, 0, 0, 0}, "21", 5000, {0, 0, 0, 0}, false, true},
        {"22 is outside the table", 5000, {0, 0, 0, 0}, "22", 5000, {0, 0, 0, 0}, false, true},
        {"-2 is outside the table", 5000, {0, 0, 0, 0}, "-2", 5000, {0, 0, 0, 0}, false, true},
        {"a huge number", 5000, {0, 0, 0, 0}, "99999999999", 5000, {0, 0, 0, 0}, false, true},
        {"a word reads 0", 5000, {0, 0, 0, 0}, "shotgun", 5000, {1, 0, 0, 0}, false, true},
        {"negative coins", -100, {0, 0, 0, 0}, "3", -100, {0, 0, 0, 0}, true, true},
    };
    for (const Case& c : cases) {
        VirtualConsole console;
        reset_state();
        init();
        coin = c.coin;
        for (int i = 0; i < 4; ++i) pop[i].owned = c.owned[i];
        std::string refusal;
        // The callback runs at the prompt and again at any Sleep, each time overwriting the
        // string. After a refusal the last look is the one before the 2000 ms pause, while the
        // message is still up.
        console.on_wait([&](std::uint32_t) { refusal = console.screen(); });
        console.type(c.typed);
        shop(hOut);
        EXPECT_EQ(coin, c.coin_after) << c.what;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(pop[i].owned, c.owned_after[i]) << c.what << ": pop[" << i << "]";
        if (c.refused) {
            EXPECT_EQ(refusal, "金币不足,购买失败!!!\n作者:在我的店里,就没有吃霸王道具的道理!!!") << c.what;
            EXPECT_EQ(console.sleeps(), std::vector<std::uint32_t>{2000}) << c.what;
        } else {
            EXPECT_TRUE(console.sleeps().empty()) << c.what;
        }
        EXPECT_EQ(console.screen().empty(), c.cleared) << c.what;
        // 700 + 1000 + 100: buying must leave the prices alone, and item 3 counts with the charged
        // 100, not the displayed 150.
        EXPECT_EQ(pop[1].price + pop[2].price + pop[3].price, 1800) << c.what;
        // Zero prices explain why typing 4 or 21 leaves all 5000 coins.
        for (int i = 4; i < 22; ++i) EXPECT_EQ(pop[i].price, 0) << c.what;
    }
}

}  // namespace
}  // namespace gulu
