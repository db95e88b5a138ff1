#include "windows_backend.h"

#include <mmsystem.h>
#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <utility>

#include "console/debug_log.h"
#include "console/window_room.h"
#include "program_folder.h"
#include "wide.h"

namespace gulu::win {

namespace {

// What the handlers need to give the console back; set while the game runs.
struct Restore {
    HANDLE keys, found;
    DWORD input_mode;
};
std::atomic<const Restore*> restore_on_exit{nullptr};
Restore restore_state;

void give_console_back() {
    const Restore* r = restore_on_exit.exchange(nullptr);
    if (!r) return;
    SetConsoleActiveScreenBuffer(r->found);
    SetConsoleMode(r->keys, r->input_mode);
    timeEndPeriod(1);
}

// Ctrl+C, Ctrl+Break, closing the window, logging off: the console goes back
// as it was and the game ends at once. A save under way is either whole or not
// there (it is replaced in one step), so nothing is waited for.
BOOL WINAPI on_console_event(DWORD event) {
    give_console_back();
    const UINT status = (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) ? STATUS_CONTROL_C_EXIT : 0;
    TerminateProcess(GetCurrentProcess(), status);
    return TRUE;
}

LONG WINAPI on_crash(EXCEPTION_POINTERS*) {
    give_console_back();
    return EXCEPTION_CONTINUE_SEARCH;
}

HANDLE open_console(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       0, nullptr);
}

// Keys that alone are no "any key" for a pause.
bool modifier_only(WORD vk) {
    switch (vk) {
        case VK_SHIFT:
        case VK_CONTROL:
        case VK_MENU:
        case VK_LWIN:
        case VK_RWIN:
        case VK_CAPITAL:
        case VK_NUMLOCK:
        case VK_SCROLL:
        case VK_APPS: return true;
        default: return false;
    }
}

constexpr DWORD line_input = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT;

// Windows Terminal (and what runs in its tabs) draws the console itself.
bool in_windows_terminal() { return GetEnvironmentVariableW(L"WT_SESSION", nullptr, 0) != 0; }

// Rows asked for at start: the console's own default height, one more than
// the screens need.
constexpr SHORT asked_rows = 25;

// For the debug log: Windows' own version number (the documented call
// answers what the program was made for), and wine's when it is wine.
std::string system_name() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    std::string name = "Windows";
    using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    const auto get = reinterpret_cast<GetVersion>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    if (get) {
        OSVERSIONINFOW v{};
        v.dwOSVersionInfoSize = sizeof v;
        if (get(&v) == 0)
            name += " " + std::to_string(v.dwMajorVersion) + "." + std::to_string(v.dwMinorVersion) + "." +
                    std::to_string(v.dwBuildNumber);
    }
    using WineVersion = const char*(CDECL*)();
    const auto wine = reinterpret_cast<WineVersion>(reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")));
    if (wine) name += std::string(" (wine ") + wine() + ")";
    return name;
}

}  // namespace

bool is_console(HANDLE h) {
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode);
}

WindowsBackend::~WindowsBackend() { shutdown(); }

bool WindowsBackend::start() {
    keys_ = open_console(L"CONIN$");
    found_ = open_console(L"CONOUT$");
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!is_console(keys_) || !GetConsoleScreenBufferInfo(found_, &info)) {
        if (keys_ != INVALID_HANDLE_VALUE) CloseHandle(keys_);
        if (found_ != INVALID_HANDLE_VALUE) CloseHandle(found_);
        keys_ = found_ = INVALID_HANDLE_VALUE;
        return false;
    }
    screen_ = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (screen_ == INVALID_HANDLE_VALUE) {
        CloseHandle(keys_);
        CloseHandle(found_);
        keys_ = found_ = INVALID_HANDLE_VALUE;
        return false;
    }
    GetConsoleMode(keys_, &found_input_mode_);
    answers_from_console_ = is_console(GetStdHandle(STD_INPUT_HANDLE));
    restore_state = {keys_, found_, found_input_mode_};
    restore_on_exit = &restore_state;
    SetConsoleCtrlHandler(on_console_event, TRUE);
    SetUnhandledExceptionFilter(on_crash);
    // Sleep(10) must last 10 ms, not a 15.6 ms timer tick.
    timeBeginPeriod(1);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

    // Window events tell a resize; processed input keeps Ctrl+C a signal.
    SetConsoleMode(keys_, found_input_mode_ | ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT);
    SetConsoleActiveScreenBuffer(screen_);
    // The window found, grown to what the screens need where it is smaller.
    // Windows Terminal sizes its own window and is not asked.
    const SHORT found_columns = info.srWindow.Right - info.srWindow.Left + 1;
    const SHORT found_rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    if (in_windows_terminal())
        fit_window({found_columns, found_rows});
    else
        fit_window({std::max<SHORT>(found_columns, needed_columns), std::max<SHORT>(found_rows, asked_rows)});
    log_console(info);
    FlushConsoleInputBuffer(keys_);  // the resize just made is no news
    started_ = true;
    fills_.push_back({7, true});
    flush();
    return true;
}

void WindowsBackend::shutdown() {
    if (!started_) return;
    flush();
    started_ = false;
    give_console_back();
    SetConsoleCtrlHandler(on_console_event, FALSE);
    CloseHandle(screen_);
    CloseHandle(found_);
    CloseHandle(keys_);
    screen_ = found_ = keys_ = INVALID_HANDLE_VALUE;
    CoUninitialize();
}

// ---- output ----

// Text, line ends and cursor moves are already in the model; the next flush
// draws them. Only the clear and the whole-window colour need a note.

// The model is blank now; the next flush writes the blanks with whatever was
// drawn after them, in the same write, so a frame that clears and redraws
// never shows the console empty in between (and costs nothing when the
// redraw is the same).
void WindowsBackend::clear(std::uint16_t) { fills_.clear(); }

void WindowsBackend::recolour_window(std::uint16_t attribute) {
    fills_.push_back({static_cast<WORD>(attribute & 0xFF), false});
}

void WindowsBackend::fill(WORD attribute, bool characters_too) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(screen_, &info)) return;
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    DWORD done = 0;
    if (characters_too) FillConsoleOutputCharacterW(screen_, L' ', cells, {0, 0}, &done);
    FillConsoleOutputAttribute(screen_, attribute, cells, {0, 0}, &done);
    if (characters_too) {
        frame_.cleared(attribute);
    } else {
        frame_.recoloured(attribute);
        // Some consoles drop the wide characters' halves with the colours: draw them again.
        frame_.forget();
    }
}

void WindowsBackend::flush() {
    if (!started_) return;
    for (const Fill& f : fills_) fill(f.attribute, f.clear);
    fills_.clear();
    const ScreenModel& model = screen_model();
    if (frame_.columns() != model.columns() || frame_.rows() != model.rows())
        frame_ = Frame(model.columns(), model.rows());
    if (std::optional<Frame::Update> u = frame_.update(model)) {
        const COORD size{static_cast<SHORT>(u->region.Right - u->region.Left + 1),
                         static_cast<SHORT>(u->region.Bottom - u->region.Top + 1)};
        SMALL_RECT region = u->region;
        WriteConsoleOutputW(screen_, u->cells.data(), size, {0, 0}, &region);
        ++writes_;
    }
    const COORD cursor{static_cast<SHORT>(model.cursor_x()), static_cast<SHORT>(model.cursor_y())};
    if (cursor.X != shown_cursor_.X || cursor.Y != shown_cursor_.Y) {
        SetConsoleCursorPosition(screen_, cursor);
        shown_cursor_ = cursor;
    }
    if (shown_attribute_ != model.attribute()) {
        SetConsoleTextAttribute(screen_, model.attribute() & 0xFF);
        shown_attribute_ = model.attribute();
    }
    if (shown_caret_ != static_cast<int>(model.caret_visible())) {
        const CONSOLE_CURSOR_INFO caret{25, model.caret_visible() ? TRUE : FALSE};
        SetConsoleCursorInfo(screen_, &caret);
        shown_caret_ = model.caret_visible();
    }
}

// The buffer is never smaller than its window: it grows first, then the
// window, then the buffer is cut to the window (no scroll-back, as the
// game's screens assume).
void WindowsBackend::fit_window(COORD wanted) {
    const COORD largest = GetLargestConsoleWindowSize(screen_);
    if (largest.X > 0) wanted.X = std::min(wanted.X, largest.X);
    if (largest.Y > 0) wanted.Y = std::min(wanted.Y, largest.Y);
    CONSOLE_SCREEN_BUFFER_INFO now{};
    GetConsoleScreenBufferInfo(screen_, &now);
    SetConsoleScreenBufferSize(screen_, {std::max(wanted.X, now.dwSize.X), std::max(wanted.Y, now.dwSize.Y)});
    const SMALL_RECT window{0, 0, static_cast<SHORT>(wanted.X - 1), static_cast<SHORT>(wanted.Y - 1)};
    SetConsoleWindowInfo(screen_, TRUE, &window);
    if (!GetConsoleScreenBufferInfo(screen_, &now)) return;
    const COORD got{static_cast<SHORT>(now.srWindow.Right - now.srWindow.Left + 1),
                    static_cast<SHORT>(now.srWindow.Bottom - now.srWindow.Top + 1)};
    const SMALL_RECT at_origin{0, 0, static_cast<SHORT>(got.X - 1), static_cast<SHORT>(got.Y - 1)};
    SetConsoleWindowInfo(screen_, TRUE, &at_origin);
    SetConsoleScreenBufferSize(screen_, got);
    columns_ = got.X;
    rows_ = got.Y;
}

bool WindowsBackend::take_console_events() {
    bool resized = false;
    DWORD waiting = 0;
    while (GetNumberOfConsoleInputEvents(keys_, &waiting) && waiting > 0) {
        INPUT_RECORD records[64];
        DWORD n = 0;
        if (!ReadConsoleInputW(keys_, records, 64, &n) || n == 0) break;
        for (DWORD i = 0; i < n; ++i) resized = resized || records[i].EventType == WINDOW_BUFFER_SIZE_EVENT;
    }
    if (resized) follow_resize();
    return resized;
}

void WindowsBackend::follow_resize() {
    redraw_at_window_size();
    // Our own buffer changes made events of their own: they are no news.
    FlushConsoleInputBuffer(keys_);
}

bool WindowsBackend::follow_size_change() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(screen_, &info)) return false;
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    if (columns == columns_ && rows == rows_ && info.dwSize.X == columns_ && info.dwSize.Y == rows_) return false;
    redraw_at_window_size();
    return true;
}

void WindowsBackend::redraw_at_window_size() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(screen_, &info)) return;
    fit_window({static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1),
                static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1)});
    if (debug_logging()) debug_log("window resized to " + std::to_string(columns_) + "x" + std::to_string(rows_));
    // The console may have moved the text about (rewrapped it): blank it
    // all and draw the whole model again, in the next flush.
    const ScreenModel& model = screen_model();
    fills_.insert(fills_.begin(), Fill{static_cast<WORD>(model.blank_attribute() & 0xFF), true});
    frame_.forget();
    shown_cursor_ = {-1, -1};
    shown_attribute_ = -1;
    shown_caret_ = -1;
}

// The layer lays each new screen out for the window as it is then.
bool WindowsBackend::window_size(int* columns, int* rows) {
    *columns = columns_;
    *rows = rows_;
    return true;
}

WindowRoom::Wait WindowsBackend::wait_for_room(int columns, int rows) {
    flush();
    FlushConsoleInputBuffer(keys_);
    for (;;) {
        INPUT_RECORD record{};
        DWORD n = 0;
        if (!ReadConsoleInputW(keys_, &record, 1, &n)) return Wait::enter;
        if (n != 1) continue;
        if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
            follow_resize();
            flush();
            return columns_ >= columns && rows_ >= rows ? Wait::big_enough : Wait::resized;
        } else if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
                   record.Event.KeyEvent.wVirtualKeyCode == VK_RETURN) {
            return Wait::enter;
        }
    }
}

void WindowsBackend::log_console(const CONSOLE_SCREEN_BUFFER_INFO& found) {
    if (!debug_logging()) return;
    const auto size = [](int x, int y) { return std::to_string(x) + "x" + std::to_string(y); };
    debug_log("game folder: " + to_utf8(program_folder()));
    debug_log("system: " + system_name());
    debug_log(std::string("console: ") + (in_windows_terminal() ? "Windows Terminal" : "console window") + ", window " +
              size(found.srWindow.Right - found.srWindow.Left + 1, found.srWindow.Bottom - found.srWindow.Top + 1) +
              ", buffer " + size(found.dwSize.X, found.dwSize.Y) + ", code page " +
              std::to_string(GetConsoleOutputCP()) + " (input " + std::to_string(GetConsoleCP()) + ")");
    const COORD largest = GetLargestConsoleWindowSize(screen_);
    debug_log(std::string(in_windows_terminal() ? "window size left to the terminal" : "window asked for at least ") +
              (in_windows_terminal() ? "" : size(needed_columns, asked_rows)) + " (largest possible " +
              size(largest.X, largest.Y) + "), got " + size(columns_, rows_));
}

// ---- time ----

void WindowsBackend::sleep(std::uint32_t ms) {
    take_console_events();
    flush();
    ::Sleep(ms);
}

// A key polled again with no sleep is a busy wait: a millisecond between
// polls keeps it off the processor and still sees every press.
void WindowsBackend::idle_poll() {
    take_console_events();
    flush();
    ::Sleep(1);
}

std::int64_t WindowsBackend::now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - epoch_).count();
}

std::int64_t WindowsBackend::epoch_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

// ---- input ----

bool WindowsBackend::key_held(int vk) {
    const bool held = (::GetAsyncKeyState(vk) & 0x8000) != 0;
    if (debug_logging() && vk >= 0 && vk < 256 && logged_keys_[vk] != held) {
        logged_keys_[vk] = held;
        char line[32];
        std::snprintf(line, sizeof line, "key 0x%02x %s", vk, held ? "down" : "up");
        debug_log(line);
    }
    return held;
}

// Typed lines go through the line reader every console uses: "\r\n" or "\n"
// ends one, and none keeps more than its bound.
std::optional<std::string> WindowsBackend::next_answer() {
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    for (;;) {
        if (std::optional<std::string> line = answers_.next_line()) {
            // Ctrl+Z at the start of a typed line is the end of input, as for any console program.
            if (answers_from_console_ && !line->empty() && (*line)[0] == '\x1a') {
                answers_ended_ = true;
                return std::nullopt;
            }
            return line;
        }
        if (answers_ended_) return answers_from_console_ ? std::nullopt : answers_.rest();
        DWORD n = 0;
        if (answers_from_console_) {
            await_typing();
            wchar_t buffer[1024];
            if (!ReadConsoleW(keys_, buffer, 1024, &n, nullptr) || n == 0)
                answers_ended_ = true;
            else
                answers_.feed(to_utf8(std::wstring_view(buffer, n)));
        } else {
            char buffer[4096];
            if (in == nullptr || in == INVALID_HANDLE_VALUE || !ReadFile(in, buffer, sizeof buffer, &n, nullptr) ||
                n == 0)
                answers_ended_ = true;
            else
                answers_.feed(std::string_view(buffer, n));
        }
    }
}

// Until the first key of an answer the window is followed as it changes
// (ReadConsoleW would drop its events); the keys stay queued for the read.
void WindowsBackend::await_typing() {
    for (;;) {
        INPUT_RECORD record{};
        DWORD n = 0;
        if (!PeekConsoleInputW(keys_, &record, 1, &n)) return;
        if (n == 0) {
            if (WaitForSingleObject(keys_, INFINITE) != WAIT_OBJECT_0) return;
            continue;
        }
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
        if (!ReadConsoleInputW(keys_, &record, 1, &n)) return;
        // Our own refit makes an event too: only a new size is followed.
        if (record.EventType == WINDOW_BUFFER_SIZE_EVENT && follow_size_change()) flush();
    }
}

std::optional<std::string> WindowsBackend::read_line() {
    // The echo lands at the model's cursor in the colour in force.
    flush();
    if (!answers_from_console_) return next_answer();
    // Keys pressed before the prompt are no answer.
    if (!answers_.has_line()) FlushConsoleInputBuffer(keys_);
    DWORD mode = 0;
    GetConsoleMode(keys_, &mode);
    SetConsoleMode(keys_, mode | line_input);
    std::optional<std::string> line = next_answer();
    SetConsoleMode(keys_, mode);
    // ReadConsoleW drops the window events that come while a line is typed.
    follow_size_change();
    // The console echoed the line itself (and may have scrolled): draw all anew
    // from the model, which takes the same line next.
    frame_.forget();
    shown_cursor_ = {-1, -1};
    return line;
}

void WindowsBackend::wait_any_key() {
    flush();
    FlushConsoleInputBuffer(keys_);
    for (;;) {
        INPUT_RECORD record{};
        DWORD n = 0;
        if (!ReadConsoleInputW(keys_, &record, 1, &n)) return;
        if (n == 1 && record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
            follow_resize();
            flush();
            continue;
        }
        if (n == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
            !modifier_only(record.Event.KeyEvent.wVirtualKeyCode))
            return;
    }
}

// ---- the desktop ----

void WindowsBackend::message_box(std::string_view text, std::string_view caption, unsigned type) {
    flush();
    MessageBoxW(GetConsoleWindow(), to_utf16(text).c_str(), to_utf16(caption).c_str(), type | MB_SETFOREGROUND);
}

void WindowsBackend::move_pointer(int x, int y) { ::SetCursorPos(x, y); }

// The file is opened by its type's handler, as a double-click would: a path,
// never a command line. A script gets a console window of its own, as the
// shell gives any console program it starts: its colours, title and clears
// never reach the game's window.
void WindowsBackend::launch(const std::string& path) {
    std::wstring file = to_utf16(path);
    for (wchar_t& c : file)
        if (c == L'/') c = L'\\';
    const std::size_t slash = file.find_last_of(L'\\');
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : file.substr(0, slash);
    if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (debug_logging()) debug_log("launch " + to_utf8(file) + ": no such file");
        return;
    }
    SHELLEXECUTEINFOW run{};
    run.cbSize = sizeof run;
    // No message loop here: the launch is handed over before the call returns.
    run.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    run.lpVerb = L"open";
    run.lpFile = file.c_str();
    run.lpDirectory = folder.empty() ? nullptr : folder.c_str();
    run.nShow = SW_SHOWNORMAL;
    const bool started = ShellExecuteExW(&run);
    const DWORD error = GetLastError();
    if (debug_logging())
        debug_log("launch " + to_utf8(file) + (started ? ": started" : ": failed, error " + std::to_string(error)));
}

}  // namespace gulu::win
