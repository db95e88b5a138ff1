// Level 1: a fake payment box whose two buttons must not be pressed, then on
// normal and hard a rule flashed too briefly to read and a question about it.
#include "common/state.h"
#include "levels/levels.h"

namespace gulu {

namespace {

constexpr WORD title_colour = BACKGROUND_INTENSITY | BACKGROUND_RED;

const char* const payment_box[] = {
    " ---------------",  "|检测到您欠了100|", "|万元的现金,请立|", "|即缴费!        |", "|  -----------  |",
    "| |  支付(Q)  | |", "|  -----------  |", "|               |", "|  -----------  |", "| |  滚开(T)  | |",
    "| | 老子没钱  | |", "|  -----------  |", "|               |", " ---------------",
};

constexpr int watch_start = 1000;  // falls by 10 a pass: 100 passes
constexpr int watch_step = 10;
constexpr DWORD watch_poll_ms = 50;

constexpr int rule_number = 249;
constexpr int equation_answer = 3;

void show_coin() { out << "coin:" << coin << std::endl; }

bool pay_button_pressed() { return GetAsyncKeyState('Q') < 0 || GetAsyncKeyState('T') < 0; }

// The rule flashes for 200 ms (500 ms on hard, with the equation under it).
void rule_questions(int difficulty) {
    out << "一定要输入数字249!" << std::endl;
    Sleep(200);
    if (difficulty == 3) {
        out << "第三题的答案是方程2(x+6)=6x的解" << std::endl;
        Sleep(300);
    }
    cls();
    out << "用一个数字描述一下你" << std::endl;
    const int number = read_int();
    cls();
    if (number != rule_number) {
        out << "what?你没看规则吗?" << std::endl;
        lose();
        return;
    }
    if (difficulty != 3) return;
    out << "请输入答案" << std::endl;
    if (read_int() != equation_answer) {
        cls();
        out << "方程2(x+6)=6x的解是x=3!!!!!!" << std::endl;
        lose();
    }
}

}  // namespace

void case1(HANDLE hOut, int difficulty) {
    show_coin();
    SetConsoleTextAttribute(hOut, title_colour);
    out << "第一关:千万别手欠" << std::endl;
    colorclear(hOut);
    Sleep(1000);
    out << "不要按Q和T!" << std::endl;
    Sleep(2000);

    for (const char* line : payment_box) out << line << std::endl;

    // A failure costs time but the watch goes on from where it was.
    for (int counter = watch_start; counter > 0; counter -= watch_step) {
        Sleep(watch_poll_ms);
        if (pay_button_pressed()) {
            cls();
            out << "让你别手欠还手欠?你失败了" << std::endl;
            Sleep(1000);
            lose();
        }
    }

    cls();
    show_coin();
    out << "不错嘛?这都能忍住?" << std::endl;
    Sleep(2000);
    cls();

    if (difficulty == 2 || difficulty == 3) rule_questions(difficulty);

    cls();
    show_coin();
    out << "恭喜你,过关了!" << std::endl;
    Sleep(2000);
    cls();
}

}  // namespace gulu
