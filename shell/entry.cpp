// The program's entry: the command line, then the game on the console.
// The command line reads as GNU tools do: long options with unambiguous
// abbreviations, short ones bundled, "--" ending the options, and errors as
// "gulu: ..." with a pointer to --help and status 2.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/run_game.h"
#include "shell/shell.h"

namespace gulu {

enum class Action { play, play_from_desktop, help, version, usage_error };

struct CommandLine {
    Action action = Action::play;
    std::string error;  // with usage_error: what was wrong, without the program name
};

namespace {

struct Option {
    std::string_view long_name;
    char short_name;  // 0: none
    Action action;
};

// What this build offers; the Windows build's game folder is always the exe's
// own, so it has no --desktop.
constexpr Option options[] = {
#ifndef _WIN32
    {"desktop", 0, Action::play_from_desktop},
#endif
    {"help", 'h', Action::help},
    {"version", 'V', Action::version},
};

CommandLine usage_error(std::string error) { return {Action::usage_error, std::move(error)}; }

// The option a "--name" or "--name=value" names: an exact name, or the one
// option it abbreviates.
CommandLine long_option(std::string_view arg, const Option*& found) {
    const std::size_t equals = arg.find('=');
    const std::string_view name = arg.substr(2, equals == std::string_view::npos ? std::string_view::npos : equals - 2);
    std::vector<const Option*> matches;
    for (const Option& option : options) {
        if (option.long_name == name) {
            matches = {&option};
            break;
        }
        if (option.long_name.substr(0, name.size()) == name) matches.push_back(&option);
    }
    if (name.empty()) matches.clear();
    if (matches.empty()) return usage_error("unrecognized option '" + std::string(arg) + "'");
    if (matches.size() > 1) {
        std::string error = "option '" + std::string(arg) + "' is ambiguous; possibilities:";
        for (const Option* option : matches) error += " '--" + std::string(option->long_name) + "'";
        return usage_error(error);
    }
    if (equals != std::string_view::npos)
        return usage_error("option '--" + std::string(matches.front()->long_name) + "' doesn't allow an argument");
    found = matches.front();
    return {};
}

const Option* short_option(char name) {
    for (const Option& option : options)
        if (option.short_name != 0 && option.short_name == name) return &option;
    return nullptr;
}

}  // namespace

// Options act in order: the first --help or --version wins, the first bad
// option is the error; operands (none is taken) are refused after the options.
CommandLine parse_command_line(int argc, const char* const* argv) {
    CommandLine line;
    std::optional<std::string> operand;
    bool options_ended = false;
    const auto take = [&line](const Option& option) {
        if (option.action == Action::play_from_desktop) line.action = option.action;
        return option.action == Action::help || option.action == Action::version;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
#ifdef _WIN32
        // The way Windows programs are asked for help.
        if (!options_ended && arg == "/?") return {Action::help, ""};
#endif
        if (options_ended || arg.size() < 2 || arg[0] != '-') {
            if (!operand) operand = std::string(arg);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
        } else if (arg.substr(0, 2) == "--") {
            const Option* option = nullptr;
            CommandLine error = long_option(arg, option);
            if (!option) return error;
            if (take(*option)) return {option->action, ""};
        } else {
            for (const char name : arg.substr(1)) {
                const Option* option = short_option(name);
                if (!option) return usage_error("invalid option -- '" + std::string(1, name) + "'");
                if (take(*option)) return {option->action, ""};
            }
        }
    }
    if (operand) return usage_error("extra operand '" + *operand + "'");
    return line;
}

// The --help text of this build: what it offers on its platform.
std::string help_text() {
    std::string text;
#ifdef _WIN32
    text +=
        "用法: gulu [选项]\n"
        "在控制台窗口里玩咕噜闯关记:双击 gulu.exe 即可,不需要另外的终端。\n"
        "存档 userdata.tmp 写在当前目录(双击时就是 gulu.exe 所在的文件夹);\n"
        "https.html 和 window-code 要和 gulu.exe 放在同一个文件夹里。\n"
        "\n"
        "  -h, --help, /?  显示本说明并退出\n"
        "  -V, --version   显示版本和许可证并退出\n"
        "\n"
        "Usage: gulu [OPTION]\n"
        "Play 咕噜闯关记 in a console window: double-click gulu.exe, no terminal needed.\n"
        "The save, userdata.tmp, goes to the current folder (gulu.exe's folder when\n"
        "double-clicked); keep https.html and window-code in gulu.exe's folder.\n"
        "\n"
        "  -h, --help, /?  show this text and exit\n"
        "  -V, --version   show the version and the licence and exit\n";
#else
    text +=
        "用法: gulu [选项]\n"
        "在终端里玩咕噜闯关记(窗口至少 84x24)。存档 userdata.tmp 写在当前目录。\n"
        "\n"
        "      --desktop   从桌面菜单启动时用:在 ${XDG_DATA_HOME:-~/.local/share}/gulu\n"
        "                  里开始游戏(没有就创建),存档也写在那里\n"
        "  -h, --help      显示本说明并退出\n"
        "  -V, --version   显示版本和许可证并退出\n"
        "\n"
        "Usage: gulu [OPTION]\n"
        "Play 咕噜闯关记 in this terminal (at least 84x24). The save, userdata.tmp,\n"
        "goes to the current folder.\n"
        "\n"
        "      --desktop   as the desktop menu starts it: play in\n"
        "                  ${XDG_DATA_HOME:-~/.local/share}/gulu (created if missing)\n"
        "  -h, --help      show this text and exit\n"
        "  -V, --version   show the version and the licence and exit\n";
#endif
    text +=
        "\n"
        "退出状态 / exit status: 0 正常 / fine, 1 无法开始 / cannot start, 2 用法错误 / bad usage\n"
        "问题报告 / report bugs to: <maintainers@users.noreply.c-seed-671f9f46.example>\n"
        "游戏目录 / game folder: " +
        game_folder() + "\n";
    return text;
}

std::string version_text() {
    return "gulu 2.7.5\n"
           "版本号:v2.7.5\n"
           "Copyright (C) 2026 The 咕噜闯关记 developers\n"
           "许可证 / License: MIT <https://spdx.org/licenses/MIT.html>\n"
           "这是自由软件:可以自由修改和再发布。在法律允许的范围内不提供任何担保。\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

// Writes an answer to standard output; a write that fails (a full disk, a
// closed stream) is said and ends with status 1.
int print_answer(const std::string& text) {
    errno = 0;
    print_message(stdout, text);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    const int error = errno;
    print_message(stderr,
                  std::string("gulu: write error") + (error ? ": " + std::string(std::strerror(error)) : "") + "\n");
    return 1;
}

// The whole program outside the game: answers the command line or plays.
int run_command_line(int argc, const char* const* argv) {
    const CommandLine line = parse_command_line(argc, argv);
    switch (line.action) {
        case Action::help: return print_answer(help_text());
        case Action::version: return print_answer(version_text());
        case Action::usage_error:
            print_message(stderr, "gulu: " + line.error + "\nTry 'gulu --help' for more information.\n");
            return 2;
        case Action::play_from_desktop: {
            std::string dir;
            const std::string failed = enter_desktop_work_dir(dir);
            if (!failed.empty())
                print_message(stderr,
                              "gulu: " + dir + ": " + failed + "; 存档写在当前目录 / saving in the current folder\n");
            break;
        }
        case Action::play: break;
    }
    return run_game(gulu::main);
}

}  // namespace gulu

int main(int argc, char** argv) { return gulu::run_command_line(argc, argv); }
