// The screens the shell and the levels both show: the menu's boxes and the title.
#include "common/screens.h"

namespace gulu {

namespace {

// The seven boxes, each middle line 20 columns wide.
const char* const boxes[] = {
    " ------------------\n|     第一章节:    |\n|     初出茅庐     |\n|    章节难度:B    |\n ------------------",
    " ------------------\n|     第二章节:    |\n|  手欠党的福音?   |\n|    章节难度:A-   |\n ------------------",
    " ------------------\n|   进入设置页面:  |\n|   调整游戏配置   |\n|    章节难度:-    |\n ------------------",
    " ------------------\n|     查看成就:    |\n|  查看所有成就5秒 |\n|    章节难度:-    |\n ------------------",
    " ------------------\n|     进入商店:    |\n|     购买道具     |\n|    章节难度:-    |\n ------------------",
    " ------------------\n|     退出游戏:    |\n|感谢游玩,记得点赞~|\n|    章节难度:-    |\n ------------------",
    " ------------------\n|     进入官网     |\n|进入咕噜闯关记官网|\n|推荐指数:S++++++++|\n ------------------",
};

}  // namespace

// The entry's value is the index, so the boxes must stay in MenuEntry order: shop_entry is 4 and
// picks the fifth box. no_entry is 7, one past the last.
const char* menu_box(MenuEntry entry) { return boxes[entry]; }

// Draws from wherever the cursor stands, without clearing first, and leaves reading the choice to
// the caller.
void title_screen(HANDLE hOut) {
    const char* const title[] = {"咕", "噜", "闯", "关", "记"};
    // Paired with the title by index; 6 is red plus green, 5 red plus blue.
    const WORD colours[] = {4, 6, 2, 1, 5};
    for (int i = 0; i < 5; ++i) {
        SetConsoleTextAttribute(hOut, colours[i]);
        out << title[i];
    }
    out << std::endl;
    // Back to attribute 7; otherwise the menu below would keep the last glyph's 5.
    colorclear(hOut);
    out << "版本号:v2.7.5" << std::endl;
    out << "请输入您想要游玩的模式" << std::endl;
    out << "1.简单模式" << std::endl;
    out << "2.普通模式" << std::endl;
    out << "3.困难模式" << std::endl << std::endl;
}

}  // namespace gulu
