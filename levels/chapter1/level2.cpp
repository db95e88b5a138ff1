// Level 2: nothing to lose here. A fake virus alarm, a script from the game
// folder, a fake offer and five seconds of the pointer thrown about.
#include "common/state.h"
#include "levels/levels.h"

namespace gulu {

namespace {

constexpr WORD title_colour = BACKGROUND_INTENSITY | BACKGROUND_RED;

constexpr int storm_passes = 100;
constexpr DWORD storm_pause_ms = 50;
constexpr int desktop_width = 1920;
constexpr int desktop_height = 1080;

void show_coin() { out << "coin:" << coin << std::endl; }

// Seeded again at every pass on purpose: within one second of the clock the
// pointer stays pinned to one spot, then jumps.
void pointer_storm() {
    for (int pass = 0; pass < storm_passes; ++pass) {
        srand(static_cast<unsigned int>(time(nullptr)));
        const int x = rand() % desktop_width;
        const int y = rand() % desktop_height;
        SetCursorPos(x, y);
        Sleep(storm_pause_ms);
    }
}

}  // namespace

void case2(HANDLE hOut, int /*difficulty*/) {
    show_coin();
    SetConsoleTextAttribute(hOut, title_colour);
    out << "第二关:一定一定要关闭窗口" << std::endl;
    colorclear(hOut);
    Sleep(3000);
    out << "作者还没做完剩下的关卡,敬请期待嘀嗒大冒险v3.0.0" << std::endl;
    Sleep(5000);
    cls();

    MessageBoxA(nullptr, "检测到您的电脑中了病毒,开始为您修复", "电脑煞手", MB_ICONERROR | MB_OK);
    open(1);
    read_int();  // no prompt: the screen stays empty until a number comes

    Sleep(1000);
    out << "你的电脑出现了问题,请尽快修复" << std::endl;
    Sleep(3000);
    cls();
    out << "好吧,你赢了,后面关卡还没做好拜拜" << std::endl;
    Sleep(3000);
    cls();
    show_coin();
    out << "真的,你绝对是赢了" << std::endl;
    Sleep(2000);
    cls();

    // Only words: no answer is read and no coins are taken.
    out << "是否花费200金币从而永久封闭第三关?(推荐)" << std::endl;
    out << "是     是     是" << std::endl;
    pointer_storm();
    cls();
}

}  // namespace gulu
