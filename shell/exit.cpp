// The exit screen: the farewell and the typed-out credits.
#include "shell/shell.h"

namespace gulu {

namespace {

// A blank is a line break when typed out.
const char* const credits =
    "产品名称:咕噜闯关记 主策划:阿灿 程序编写:阿灿,kervol1998 宣传片制作:阿灿 "
    "程序优化:kervol1998 其余人员:@木木鱼丸 感谢游玩,记得一键三连哦";

}  // namespace

void titleclose(HANDLE hOut) {
    out << "这就是游戏的全部了,记得点赞哦" << std::endl;
    Sleep(2000);
    cls();
    SetConsoleTextAttribute(hOut, FOREGROUND_BLUE);
    out << "工作室人员:" << std::endl;
    colorclear(hOut);
    // Green stays set after the credits: the game ends right after them.
    SetConsoleTextAttribute(hOut, FOREGROUND_GREEN);
    type_out(credits, 70);
}

}  // namespace gulu
