// The debug log's file on Windows: GULU_DEBUG read as UTF-16, so a log in a
// folder named in any language opens; appended to; a link is refused.
#include "console/debug_log.h"

#include "win32.h"

#include <chrono>
#include <cstdio>

#include "console/run_game.h"
#include "wide.h"

namespace gulu {

namespace {

// The buffer grows to the size Windows asks for until the value fits, as the value may change
// between two calls. An unset variable and an empty one both come back as an empty string.
std::wstring environment(const wchar_t* name) {
    std::wstring value(256, L'\0');
    for (;;) {
        const DWORD n = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (n == 0) return {};
        // When the value fits, n leaves out the closing null; when it does not, n is the size
        // needed with it. A value of 300 characters gives 301 first, then 300 in a buffer of 301.
        if (n < value.size()) {
            value.resize(n);
            return value;
        }
        value.resize(n);
    }
}

std::string system_error(DWORD code) {
    wchar_t* text = nullptr;
    // Windows allocates the text itself and stores its address in `text`, hence the cast and the
    // LocalFree below. Marks such as %1 are left alone, as no arguments are passed.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = text ? text : L"";
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    return "error " + std::to_string(code) + (message.empty() ? "" : " (" + win::to_utf8(message) + ")");
}

struct Log {
    HANDLE file = INVALID_HANDLE_VALUE;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    Log() {
        const std::wstring path = environment(L"GULU_DEBUG");
        if (path.empty()) return;
        // The link itself is opened, not what it points to, and then refused.
        file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        // Stays empty when every check passes. GetLastError is read straight after the call that
        // failed, before another can overwrite it. Reparse points other than symbolic links and
        // mount points are accepted.
        std::string failed;
        FILE_ATTRIBUTE_TAG_INFO info{};
        if (file == INVALID_HANDLE_VALUE)
            failed = system_error(GetLastError());
        else if (!GetFileInformationByHandleEx(file, FileAttributeTagInfo, &info, sizeof info))
            failed = system_error(GetLastError());
        else if ((info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                 (info.ReparseTag == IO_REPARSE_TAG_SYMLINK || info.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT))
            failed = "a link: not written through";
        if (failed.empty()) return;
        // A refused link is open by now. INVALID_HANDLE_VALUE then marks logging as off.
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
        print_message(stderr, "gulu: GULU_DEBUG: " + debug_escape(win::to_utf8(path)) + ": " + failed + "\n");
    }
};

Log& log() {
    // Built on the first call, so the variable is read once, a failure is reported once, and line
    // times count from then.
    static Log the_log;
    return the_log;
}

}  // namespace

bool debug_logging() { return log().file != INVALID_HANDLE_VALUE; }

void debug_log(std::string_view line) {
    Log& l = log();
    if (l.file == INVALID_HANDLE_VALUE) return;
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - l.start).count();
    const std::string text = debug_line(ms, line);
    // One write per line, at the end of the file whoever else appends.
    DWORD written = 0;
    WriteFile(l.file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace gulu
