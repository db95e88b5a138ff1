// The settings page: a command word and a number change the difficulty or
// the coins; main applies the result.
#include "common/state.h"
#include "shell/shell.h"

namespace gulu {

std::optional<int> setup(HANDLE hOut) {
    out << "当前金币数:" << coin << std::endl;
    SetConsoleTextAttribute(hOut, FOREGROUND_BLUE);
    out << "难度调整" << std::endl;
    SetConsoleTextAttribute(hOut, FOREGROUND_GREEN);
    out << "set_case 你想要的难度" << std::endl;
    colorclear(hOut);
    out << "(1表示简单模式,2表示普通模式,3表示困难模式)" << std::endl;
    SetConsoleTextAttribute(hOut, FOREGROUND_BLUE);
    out << "金币数调整" << std::endl;
    SetConsoleTextAttribute(hOut, FOREGROUND_GREEN);
    out << "mycoin: 金币数(取值范围为100~600)" << std::endl;
    colorclear(hOut);
    out << std::endl << std::endl << "返回:输入-1 -1即可返回!" << std::endl;

    const std::string command = read_word();
    const int value = read_int();
    // Only the first letter of the command counts.
    const char kind = command.empty() ? ' ' : command[0];
    if (kind == 's') return value >= 1 && value <= 3 ? value : 0;
    if (kind == 'm') return value;
    // The way back changes nothing.
    cls();
    return std::nullopt;
}

}  // namespace gulu
