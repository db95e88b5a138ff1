// Level 15: a true-or-false question on the digit keys, then five cables to
// splice, drawn at fixed places on a table that is never cleared.
#include <string>

#include "console/text.h"
#include "levels/levels.h"

namespace gulu {

namespace {

const char* const splicing_table[] = {
    " __________  __________ ", "|   A部分  ||   B部分  |", "|1    X    ||a    C    |", "|2    U    ||b    X    |",
    "|3    N    ||c    N    |", "|4    P    ||d    U    |", "|5    C    ||e    P    |", "+----------++----------+",
};

// Each pair joins the A end and the B end that carry the same letter.
struct Pair {
    int select;  // top-row digit
    int letter;  // confirm keys: the B end's letter or its keypad digit
    int keypad;
    SHORT a_row;
    SHORT b_row;
    const char* message;
    SHORT message_row;
    int blank;  // spaces written over the message
};

constexpr Pair pairs[] = {
    {'1', 'B', VK_NUMPAD2, 2, 3, "干的失败！", 10, 44},   {'2', 'D', VK_NUMPAD4, 3, 5, "干的失败！", 11, 42},
    {'3', 'C', VK_NUMPAD3, 4, 4, "干的失败！", 10, 44},   {'4', 'E', VK_NUMPAD5, 5, 6, "干的失败！", 10, 44},
    {'5', 'A', VK_NUMPAD1, 6, 2, "这线太棒了！", 10, 44},
};
constexpr int pair_count = sizeof pairs / sizeof pairs[0];

constexpr SHORT b_column = 12;
constexpr SHORT message_home = 10;  // the row the cursor waits on
constexpr DWORD blink_ms = 400;
constexpr DWORD message_ms = 1200;

const char* const twisted_message = "由于你把电线拧成了麻花,电线觉得你真是饿了,对你释放了电击(请勿模仿)";

void opening(HANDLE hOut) {
    SetConsoleTextAttribute(hOut, BACKGROUND_RED | BACKGROUND_INTENSITY);
    out << "第十五关:手搓电缆小达人" << std::endl;
    colorclear(hOut);
    out << "古人云:温顾而知新,不知就得拼!!!" << std::endl;
    out << "由于你肯定不知道怎么接电缆,给你一个拼接规则:" << std::endl;
    out << "三长一短选最短,三短一长选最长,参差不齐选中等!" << std::endl;
    out << std::endl;
    pause();
    cls();
    out << "在接线之前,你需要给电线进行降温,否则很容易会被电线变成人类!" << std::endl;
    Sleep(2000);
    cls();
}

void show_answer(HANDLE hOut, WORD colour, const char* mark) {
    cls();
    out << "判断对错" << std::endl;
    out << "为了给电线降温,你把电线冻进了冰箱 (  ";
    SetConsoleTextAttribute(hOut, colour);
    out << mark;
    colorclear(hOut);
    out << ")" << std::endl;
}

// Either answer goes on; "false" only costs an explanation and time.
void fridge_question(HANDLE hOut) {
    out << "判断对错" << std::endl;
    out << "为了给电线降温,你把电线冻进了冰箱 (     )" << std::endl;
    bool truth = false;
    for (;;) {
        if (GetAsyncKeyState('1') < 0) {
            truth = true;
            break;
        }
        if (GetAsyncKeyState('0') < 0) break;
    }
    if (truth) {
        show_answer(hOut, FOREGROUND_GREEN, "√ ");
    } else {
        show_answer(hOut, FOREGROUND_RED, "× ");
        out << std::endl << "作者一本正经的解释:因为电线想吃冰棒了,所以应该放进冰箱...(严禁模仿)" << std::endl;
        Sleep(2000);
        lose();
    }
    Sleep(2000);
    cls();
}

void briefing() {
    out << "给电线降温后,你正式开始接线!" << std::endl;
    out << "主线任务:" << std::endl;
    out << "接好电缆,建造飞船供电系统" << std::endl;
    out << "规则:" << std::endl;
    out << "把两边的线配对好吧,so easy!" << std::endl;
    Sleep(2249);
    cls();
    for (const char* row : splicing_table) out << row << std::endl;
    out << "开始接线吧!" << std::endl;
    Setpos(0, message_home);
}

bool held(int vk) { return GetAsyncKeyState(vk) < 0; }

bool confirmed(const Pair& pair) { return held(pair.letter) || held(pair.keypad); }

// The selected A end blinks "-" and "=" in place of its border until its own
// letter comes; nothing else is looked at meanwhile.
void wait_for_partner(HANDLE hOut, const Pair& pair) {
    for (int blink = 0;; ++blink) {
        const COORD saved = GetConsoleCursorPosition(hOut);
        Setpos(0, pair.a_row);
        out << (blink % 2 == 0 ? "-" : "=");
        cSetpos(saved);
        if (confirmed(pair)) return;
        Sleep(blink_ms);
    }
}

void join(HANDLE hOut, const Pair& pair) {
    Setpos(0, pair.message_row);
    out << pair.message;
    Sleep(message_ms);
    Setpos(0, pair.message_row);
    out << std::string(static_cast<std::size_t>(pair.blank), ' ');
    SetConsoleTextAttribute(hOut, FOREGROUND_INTENSITY | FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE);
    Setpos(0, pair.a_row);
    out << "|o";
    Setpos(b_column, pair.b_row);
    out << "|o";
    // The rest of the level stays dark grey.
    SetConsoleTextAttribute(hOut, FOREGROUND_INTENSITY);
}

bool any_confirm_key_held() {
    for (int vk = 'A'; vk <= 'E'; ++vk)
        if (held(vk)) return true;
    for (int vk = VK_NUMPAD1; vk <= VK_NUMPAD5; ++vk)
        if (held(vk)) return true;
    return false;
}

// A letter with no end selected twists the wires.
void twisted_wires() {
    Setpos(0, message_home);
    out << twisted_message;
    Sleep(message_ms);
    Setpos(0, message_home);
    out << std::string(static_cast<std::size_t>(text_columns(twisted_message)), ' ');
    Sleep(message_ms);
    lose();
}

void splice(HANDLE hOut) {
    bool joined[pair_count] = {};
    int joined_count = 0;
    for (;;) {
        HideCursor();
        if (joined_count == pair_count) return;
        for (int p = 0; p < pair_count; ++p) {
            if (!held(pairs[p].select) || joined[p]) continue;
            wait_for_partner(hOut, pairs[p]);
            joined[p] = true;
            ++joined_count;
            join(hOut, pairs[p]);
        }
        if (any_confirm_key_held()) twisted_wires();
        Setpos(0, message_home);
    }
}

}  // namespace

void case15(HANDLE hOut, int /*difficulty*/) {
    opening(hOut);
    fridge_question(hOut);
    briefing();
    splice(hOut);
    Sleep(1549);
    ShowCursor();
    cls();
    out << "你成功接好了电缆!" << std::endl;
    Sleep(2000);
}

}  // namespace gulu
