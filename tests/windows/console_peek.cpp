// For the smoke test of the real game under wine: attaches to the console of
// the running gulu.exe and, every 20 ms, prints what its window shows when it
// changed: one line per row (UTF-8, the trailing halves of wide characters
// left out), the cursor, the window's size, the colours in use, the window's
// title, then a form feed line. Ends when the game does.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "console/windows/wide.h"

namespace {

DWORD find_game() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    DWORD found = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (lstrcmpiW(entry.szExeFile, L"gulu.exe") == 0) found = entry.th32ProcessID;
    CloseHandle(snapshot);
    return found;
}

std::string screen_text(HANDLE screen) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(screen, &info)) return {};
    const SHORT width = info.srWindow.Right - info.srWindow.Left + 1;
    const SHORT height = info.srWindow.Bottom - info.srWindow.Top + 1;
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>(width) * height);
    SMALL_RECT region = info.srWindow;
    if (!ReadConsoleOutputW(screen, cells.data(), {width, height}, {0, 0}, &region)) return {};
    std::string text;
    std::set<WORD> colours;
    for (SHORT y = 0; y < height; ++y) {
        std::wstring row;
        for (SHORT x = 0; x < width; ++x) {
            const CHAR_INFO& c = cells[static_cast<std::size_t>(y) * width + x];
            colours.insert(c.Attributes & 0xFF);
            if (c.Attributes & COMMON_LVB_TRAILING_BYTE) continue;
            row += c.Char.UnicodeChar ? c.Char.UnicodeChar : L' ';
        }
        while (!row.empty() && row.back() == L' ') row.pop_back();
        text += gulu::win::to_utf8(row) + "\n";
    }
    text += "cursor " + std::to_string(info.dwCursorPosition.X) + " " + std::to_string(info.dwCursorPosition.Y) + "\n";
    text += "size " + std::to_string(width) + " " + std::to_string(height) + "\n";
    text += "colours";
    for (const WORD c : colours) {
        char hex[8];
        std::snprintf(hex, sizeof hex, " %02x", c);
        text += hex;
    }
    wchar_t title[512] = {};
    GetConsoleTitleW(title, 512);
    return text + "\ntitle " + gulu::win::to_utf8(title) + "\n";
}

}  // namespace

int main() {
    // The game may still be starting: try for a minute.
    FreeConsole();
    DWORD game = 0;
    bool attached = false;
    for (int tries = 0; tries < 600 && !attached; ++tries) {
        game = find_game();
        attached = game && AttachConsole(game);
        if (!attached) Sleep(100);
    }
    if (!attached) {
        std::fputs("cannot attach to the game's console\n", stderr);
        return 2;
    }
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, game);
    std::string last;
    for (;;) {
        // The active screen buffer, whichever it is now.
        const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, 0, nullptr);
        const std::string text = screen_text(screen);
        if (screen != INVALID_HANDLE_VALUE) CloseHandle(screen);
        if (!text.empty() && text != last) {
            const std::string frame = text + "\f\n";
            std::fwrite(frame.data(), 1, frame.size(), stdout);
            std::fflush(stdout);
            last = text;
        }
        if (process && WaitForSingleObject(process, 20) == WAIT_OBJECT_0) return 0;
        if (!process) Sleep(20);
    }
}
