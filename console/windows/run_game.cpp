// What the program's entry needs from the Windows console: the game run in
// it (given back as found), the program's own messages, the desktop's folder.
#include "console/run_game.h"

#include <windows.h>

#include <cstdio>

#include "console/window_room.h"
#include "program_folder.h"
#include "wide.h"
#include "windows_backend.h"

namespace gulu {

int run_game(int (*game)()) {
    win::WindowsBackend backend;
    if (!backend.start()) {
        print_message(stderr, "gulu: 咕噜闯关记需要在控制台中运行 / this game needs a console\n");
        return 1;
    }
    install_backend(&backend, backend.columns(), backend.rows(), game_folder());
    ask_for_room(backend);
    const int status = game();
    install_backend(nullptr, backend.columns(), backend.rows());
    backend.shutdown();
    return status;
}

void print_message(std::FILE* stream, std::string_view utf8) {
    const HANDLE h = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    std::fflush(stream);
    if (win::is_console(h)) {
        const std::wstring text = win::to_utf16(utf8);
        DWORD done = 0;
        WriteConsoleW(h, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
        return;
    }
    std::fwrite(utf8.data(), 1, utf8.size(), stream);
    std::fflush(stream);
}

// Started from a shortcut, the game keeps its save beside gulu.exe, where a
// double-click would have put it.
std::string enter_desktop_work_dir(std::string& dir) {
    const std::wstring folder = win::program_folder();
    if (folder.empty()) return "the program's folder is not known";
    dir = win::to_utf8(folder);
    if (!SetCurrentDirectoryW((folder + L"\\").c_str())) return "cannot enter it";
    return "";
}

}  // namespace gulu
