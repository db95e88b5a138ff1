// Start-up: the agreement countdown, its confirmation box, the load page, and
// the title with the difficulty prompt.
#include "shell/shell.h"

namespace gulu {

namespace {

// Two calls run the screens before play: idmain shows the agreement, waits on a message box, then
// reads a load code and hands it to apply_load_code; titleout returns the number typed at the
// title. The helpers end each coloured part with colorclear, so no colour leaks into the text that
// follows.
void agreement_screen(HANDLE hOut, int seconds_left) {
    out << "用户协议" << std::endl;
    out << "1.未满12周岁人群请";
    SetConsoleTextAttribute(hOut, FOREGROUND_RED);
    out << "在监护人的陪同下";
    colorclear(hOut);
    out << "游玩!" << std::endl;
    SetConsoleTextAttribute(hOut, FOREGROUND_RED);  // the second rule's line is empty
    out << std::endl;
    colorclear(hOut);
    out << "3.本游戏运行环境为";
    SetConsoleTextAttribute(hOut, FOREGROUND_RED);
    out << "win32(win64),建议在win10及以上环境运行";
    colorclear(hOut);
    out << ",游戏内容全为虚构,请勿当真!" << std::endl;
    out << std::endl << std::endl << "游戏将在" << seconds_left << "秒后开始" << std::endl;
    Sleep(1000);
    cls();
}

void load_page_heading(HANDLE hOut) {
    SetConsoleTextAttribute(hOut, FOREGROUND_BLUE);
    out << "咕噜闯关记:读档页面" << std::endl;
    colorclear(hOut);
}

}  // namespace

void idmain() {
    const HANDLE hOut = GetStdHandle(STD_OUTPUT_HANDLE);
    // Each pass draws the whole agreement, sleeps a second and clears, so 3, 2, 1 takes three
    // seconds.
    for (int seconds_left = 3; seconds_left >= 1; --seconds_left) agreement_screen(hOut, seconds_left);
    MessageBoxA(nullptr, "我已同意以上协议,并且严格遵守", "用户协议确认", MB_OK | MB_ICONINFORMATION);

    load_page_heading(hOut);
    out << "请输入您的读档码(读档码见目录中的userdata.tmp文件)" << std::endl;
    SetConsoleTextAttribute(hOut, FOREGROUND_GREEN);
    out << "小贴士:如果是新用户,请直接输入读档码:aaafaaa" << std::endl;
    colorclear(hOut);
    apply_load_code(read_word());

    cls();
    load_page_heading(hOut);
    out << "读档成功!" << std::endl;
    Sleep(1000);
    cls();
}

int titleout(HANDLE hOut) {
    title_screen(hOut);
    // The number goes back unchecked; an answer that is not a number arrives as 0.
    const int difficulty = read_int();
    cls();
    return difficulty;
}

}  // namespace gulu
