// Level 9: the fake crash and restart. After a fake crash and a fake start-up,
// the real menu's A and D keys are the trap ("AD calcium milk").
#include "common/screens.h"
#include "common/state.h"
#include "levels/levels.h"

namespace gulu {

namespace {

constexpr int trap_polls = 100;
constexpr DWORD wahaha_poll_ms = 80;
constexpr DWORD achievements_poll_ms = 70;

void red(HANDLE hOut, const char* text) {
    SetConsoleTextAttribute(hOut, FOREGROUND_RED);
    out << text;
    colorclear(hOut);
}

// A fake menu box: A or D, the real menu's keys, fail at once. The first poll
// comes before any pause, so a key already down when the box shows fails.
void ad_trap(MenuEntry box, DWORD poll_ms, const char* taunt) {
    out << menu_box(box) << std::endl;
    for (int pass = 0; pass < trap_polls; ++pass) {
        if (GetAsyncKeyState('A') < 0 || GetAsyncKeyState('D') < 0) {
            cls();
            out << taunt << std::endl;
            lose();
            return;
        }
        Sleep(poll_ms);
    }
}

void fake_crash() {
    for (int n = 3; n >= 1; --n) {
        out << "服务器网络崩溃,即将自动重进游戏" << std::endl;
        out << "错误代码:0x8710a32k" << std::endl;
        out << "即将在" << n << "s后返回" << std::endl;
        Sleep(1000);
        cls();
    }
}

void fake_agreement(HANDLE hOut) {
    for (int n = 5; n >= 1; --n) {
        out << "用户协议" << std::endl;
        out << "1.未满12周岁人群请";
        red(hOut, "在监护人的陪同下");
        out << "游玩!" << std::endl;
        out << std::endl;  // item 2 is blank, as in the real agreement
        out << "3.本游戏运行环境为";
        red(hOut, "win32(win64),建议在win10及以上环境运行");
        out << ",游戏内容全为虚构,请勿当真!" << std::endl;
        out << "4.本游戏含有部分谐音梗,未成年人请";
        red(hOut, "在不影响正常认字,写字(规范字)");
        out << "的情况下游玩," << std::endl;
        out << "若被误导,本游戏概不负责!" << std::endl;
        out << "*5.本游戏不会以任何方式向未成年人";
        red(hOut, "索要钱财,隐私等,");
        out << "详细内容见官网-版权/隐私声明!" << std::endl;
        out << std::endl << std::endl;
        out << "游戏将在" << n << "秒后开始" << std::endl;
        Sleep(1000);
        cls();
    }
    MessageBoxA(nullptr, "我已同意以上协议,并且严格遵守", "用户协议确认", MB_OK | MB_ICONINFORMATION);
}

void load_page_heading(HANDLE hOut) {
    SetConsoleTextAttribute(hOut, FOREGROUND_BLUE);
    out << "咕噜闯关记:读档页面" << std::endl;
    colorclear(hOut);
}

// Any word is "loaded": nothing of it reaches the game state.
void fake_load_page(HANDLE hOut) {
    load_page_heading(hOut);
    out << "请输入您的读档码(读档码见目录中的userdata.tmp文件)" << std::endl;
    SetConsoleTextAttribute(hOut, FOREGROUND_GREEN);
    out << "小贴士:如果是新用户,请直接输入读档码:aaafaaa" << std::endl;
    colorclear(hOut);
    read_word();
    cls();
    load_page_heading(hOut);
    out << "读档成功!" << std::endl;
    Sleep(1000);
    cls();
}

// The difficulty typed here is thrown away.
void fake_title(HANDLE hOut) {
    title_screen(hOut);
    read_int();
    cls();
}

}  // namespace

void case9(HANDLE hOut, int /*difficulty*/) {
    SetConsoleTextAttribute(hOut, BACKGROUND_INTENSITY | BACKGROUND_RED);
    out << "第九关:千万别手欠plus版" << std::endl;
    colorclear(hOut);
    out << "规则:千万不要喝哇哈哈!" << std::flush;
    Sleep(1000);
    cls();

    fake_crash();
    fake_agreement(hOut);
    fake_load_page(hOut);
    fake_title(hOut);

    ad_trap(chapter1_entry, wahaha_poll_ms, "哇哈哈是一种AD钙奶");

    cls();
    out << "恭喜解锁新成就:哇哈哈AD钙奶,可以在成就页面里查看哦" << std::endl;
    chengjiu2 = 1;
    out << "即将跳转到成就页面,请稍后" << std::endl;
    Sleep(2000);
    cls();

    ad_trap(achievements_entry, achievements_poll_ms, "(做了一半卡关偷笑的作者)");

    cls();
    out << "好了,算你厉害,这一关就先过了,下一关你肯定过不去!" << std::endl;
    out << "A:下一关   B:再玩一次(未开发)  C:结束游戏(未开发)  D:返回主页" << std::endl;
    const char choice = read_char();
    if (choice == 'A' || choice == 'D') {
        cls();
        out << "666这入机是桂" << std::endl;
        lose();
    }
    cls();
}

}  // namespace gulu
