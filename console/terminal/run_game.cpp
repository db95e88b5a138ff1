// What the program's entry needs from a POSIX terminal: the game run on it
// (given back as found), the program's own messages, the desktop's folder.
#include "console/run_game.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "console/console.h"
#include "console/window_room.h"
#include "desktop_dir.h"
#include "terminal_backend.h"

namespace gulu {

int run_game(int (*game)()) {
    term::TtyFds fds;
    if (!term::open_terminal(&fds)) {
        std::fputs("gulu: 咕噜闯关记需要在终端中运行 / this game needs a terminal\n", stderr);
        return 1;
    }
    const char* name = std::getenv("TERM");
    if (!name || !*name || std::string_view(name) == "dumb") {
        std::fputs(
            "gulu: 咕噜闯关记需要能识别 VT 控制序列的终端 / this game needs a terminal that understands VT sequences\n",
            stderr);
        return 1;
    }
    term::TerminalBackend backend(fds, term::locale_charset());
    if (!backend.start()) {
        std::fputs("gulu: 咕噜闯关记需要在终端中运行 / this game needs a terminal\n", stderr);
        return 1;
    }
    install_backend(&backend, backend.columns(), backend.rows(), game_folder());
    // A window too small is asked to make room first (the terminal gets
    // half a second to carry it out); the player is told only if it does not.
    if ((backend.columns() < needed_columns || backend.rows() < needed_rows) &&
        !backend.request_room(needed_columns, needed_rows, 500))
        ask_for_room(backend);
    const int status = game();
    install_backend(nullptr, backend.columns(), backend.rows());
    backend.shutdown();
    return status;
}

void print_message(std::FILE* stream, std::string_view utf8) { std::fwrite(utf8.data(), 1, utf8.size(), stream); }

std::string enter_desktop_work_dir(std::string& dir) { return term::enter_desktop_work_dir(dir); }

}  // namespace gulu
