// The program's entry: the command line, then the game on the console.
#include <cstdio>
#include <cstring>

#include "console/run_game.h"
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
        gulu::print_message(stdout, usage);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        gulu::print_message(stdout, "版本号:v2.7.5\n");
        return 0;
    }
    if (argc > 1) {
        gulu::print_message(stderr, usage);
        return 2;
    }
    return gulu::run_game(gulu::main);
}
