// The shop: three items, one purchase at most per visit.
#include "common/state.h"
#include "shell/shell.h"

namespace gulu {

namespace {

constexpr int item_count = sizeof pop / sizeof pop[0];

void marks(HANDLE hOut, const ShopItem& item) {
    if (item.owned != 0) out << "(已购买)" << std::endl;
    if (item.price > coin) {
        SetConsoleTextAttribute(hOut, FOREGROUND_RED);
        out << "(金币不足)" << std::endl;
        colorclear(hOut);
    }
}

void list(HANDLE hOut) {
    SetConsoleTextAttribute(hOut, FOREGROUND_BLUE);
    out << "商店" << std::endl;
    SetConsoleTextAttribute(hOut, FOREGROUND_RED | FOREGROUND_GREEN);
    out << "请选择你要购买的商品" << std::endl;
    out << "coin:" << coin << std::endl;
    colorclear(hOut);

    out << "1.散弹枪" << std::endl;
    out << "价格:" << pop[1].price << "金币" << std::endl;
    out << "商品简介:通过按下键盘上的W键发射子弹," << std::endl;
    out << "可以K.O一些怪物!" << std::endl;
    SetConsoleTextAttribute(hOut, FOREGROUND_GREEN);
    out << "建议你善良,咱还是别买了吧,求你了" << std::endl;
    colorclear(hOut);
    marks(hOut, pop[1]);

    // The key is offered only once level 8 counts as cleared.
    if (a[8] > 0) {
        out << "2.钥匙" << std::endl;
        out << "价格:1000金币" << std::endl;
        out << "商品简介:作者太懒,忘记填写了" << std::endl;
        marks(hOut, pop[2]);
    }

    // The shown price is 150; the price charged is the item's own (100).
    out << "3.氧气瓶+太空衣" << std::endl;
    out << "价格:150金币" << std::endl;
    out << "商品简介:可以帮助你在太空中行动" << std::endl;
    marks(hOut, pop[3]);

    out << std::endl << "-1:退出" << std::endl;
}

}  // namespace

void shop(HANDLE hOut) {
    list(hOut);
    const int n = read_int();
    if (n == -1) return;
    // A number outside the table buys nothing, like a number that names no item.
    if (n < 0 || n >= item_count) {
        cls();
        return;
    }
    ShopItem& item = pop[n];
    if (item.price > coin) {
        cls();
        out << "金币不足,购买失败!!!" << std::endl;
        out << "作者:在我的店里,就没有吃霸王道具的道理!!!" << std::endl;
        Sleep(2000);
        cls();
        return;
    }
    coin -= item.price;
    cls();
    item.owned = 1;
}

}  // namespace gulu
