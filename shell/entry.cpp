// The program's entry: the command line, then the game on the console.
#include <cstdio>
#include <cstring>
#include <string>

#include "console/console.h"
#include "console/run_game.h"
#include "shell/shell.h"

namespace {

const char* const usage =
    "用法: gulu [--desktop | --help | --version]\n"
    "  不带参数    开始游戏(需要终端),存档 userdata.tmp 写在当前目录\n"
    "  --desktop   从桌面菜单启动时用:在 ${XDG_DATA_HOME:-~/.local/share}/gulu 里开始游戏(没有就创建)\n"
    "  --help      显示本说明\n"
    "  --version   显示版本号\n"
    "\n"
    "Usage: gulu [--desktop | --help | --version]\n"
    "  no arguments  start the game (needs a terminal); the save userdata.tmp goes to the current folder\n"
    "  --desktop     as the desktop menu starts it: play in ${XDG_DATA_HOME:-~/.local/share}/gulu (created if missing)\n"
    "  --help        show this text\n"
    "  --version     show the version\n";

}  // namespace

int main(int argc, char** argv) {
    const std::string option = argc == 2 ? argv[1] : "";
    if (option == "--help") {
        gulu::print_message(stdout, usage);
        gulu::print_message(stdout, "\n游戏目录 / game folder: " + gulu::GameDir() + "\n");
        return 0;
    }
    if (option == "--version") {
        gulu::print_message(stdout, "gulu 2.7.5\n版本号:v2.7.5\n");
        return 0;
    }
    if (option == "--desktop") {
        std::string dir;
        const std::string failed = gulu::enter_desktop_work_dir(dir);
        if (!failed.empty())
            gulu::print_message(stderr, "gulu: " + dir + ": " + failed + "; 存档写在当前目录 / saving in the current folder\n");
    } else if (argc > 1) {
        gulu::print_message(stderr, usage);
        return 2;
    }
    return gulu::run_game(gulu::main);
}
