// The program's entry: the command line, then the game in the terminal.
#include <cstdio>
#include <cstring>

#include "console/terminal/terminal_backend.h"
#include "shell/shell.h"

namespace {

const char* const usage =
    "用法: gulu [--help | --version]\n"
    "  不带参数: 开始游戏(需要终端)\n"
    "  --help     显示本说明\n"
    "  --version  显示版本号\n"
    "\n"
    "Usage: gulu [--help | --version]\n"
    "  no arguments: start the game (needs a terminal)\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("版本号:v2.7.5");
        return 0;
    }
    if (argc > 1) {
        std::fputs(usage, stderr);
        return 2;
    }
    return gulu::run_in_terminal(gulu::main);
}
