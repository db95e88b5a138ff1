#include "windows_backend.h"

#include <mmsystem.h>
#include <objbase.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <utility>

#include "console/run_game.h"
#include "module_path.h"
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

bool is_console(HANDLE h) {
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode);
}

HANDLE open_console(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

// Keys that alone are no "any key" for a pause.
bool modifier_only(WORD vk) {
    switch (vk) {
        case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_LWIN: case VK_RWIN:
        case VK_CAPITAL: case VK_NUMLOCK: case VK_SCROLL: case VK_APPS:
            return true;
        default:
            return false;
    }
}

constexpr DWORD line_input = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT;

}  // namespace

std::string module_path() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return to_utf8(path);
        }
        path.resize(path.size() * 2);
    }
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
    columns_ = info.srWindow.Right - info.srWindow.Left + 1;
    rows_ = info.srWindow.Bottom - info.srWindow.Top + 1;
    screen_ = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (screen_ == INVALID_HANDLE_VALUE) {
        CloseHandle(keys_);
        CloseHandle(found_);
        keys_ = found_ = INVALID_HANDLE_VALUE;
        return false;
    }
    // No scroll-back: the buffer is the window, as the game's screens assume.
    const SMALL_RECT window{0, 0, static_cast<SHORT>(columns_ - 1), static_cast<SHORT>(rows_ - 1)};
    SetConsoleWindowInfo(screen_, TRUE, &window);
    SetConsoleScreenBufferSize(screen_, {static_cast<SHORT>(columns_), static_cast<SHORT>(rows_)});
    CONSOLE_SCREEN_BUFFER_INFO mine{};
    if (GetConsoleScreenBufferInfo(screen_, &mine)) {
        columns_ = mine.dwSize.X;
        rows_ = mine.dwSize.Y;
    }
    frame_ = Frame(columns_, rows_);

    GetConsoleMode(keys_, &found_input_mode_);
    answers_from_console_ = is_console(GetStdHandle(STD_INPUT_HANDLE));
    restore_state = {keys_, found_, found_input_mode_};
    restore_on_exit = &restore_state;
    SetConsoleCtrlHandler(on_console_event, TRUE);
    SetUnhandledExceptionFilter(on_crash);
    // Sleep(10) must last 10 ms, not a 15.6 ms timer tick.
    timeBeginPeriod(1);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

    SetConsoleMode(keys_, found_input_mode_ | ENABLE_PROCESSED_INPUT);
    SetConsoleActiveScreenBuffer(screen_);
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
    const DWORD cells = static_cast<DWORD>(columns_) * static_cast<DWORD>(rows_);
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

// ---- time ----

void WindowsBackend::sleep(std::uint32_t ms) {
    flush();
    ::Sleep(ms);
}

// A key polled again with no sleep is a busy wait: a millisecond between
// polls keeps it off the processor and still sees every press.
void WindowsBackend::idle_poll() {
    flush();
    ::Sleep(1);
}

std::int64_t WindowsBackend::now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - epoch_).count();
}

std::int64_t WindowsBackend::epoch_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

// ---- input ----

bool WindowsBackend::key_held(int vk) { return (::GetAsyncKeyState(vk) & 0x8000) != 0; }

std::optional<std::string> WindowsBackend::read_console_line() {
    for (;;) {
        const std::size_t end = answers_.find('\n');
        if (end != std::string::npos) {
            std::string line = answers_.substr(0, end);
            answers_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // Ctrl+Z at the start of a line is the end of input, as for any console program.
            if (!line.empty() && line[0] == '\x1a') {
                answers_ended_ = true;
                return std::nullopt;
            }
            return line;
        }
        if (answers_ended_) return std::nullopt;
        wchar_t buffer[1024];
        DWORD n = 0;
        if (!ReadConsoleW(keys_, buffer, 1024, &n, nullptr) || n == 0) {
            answers_ended_ = true;
            continue;
        }
        answers_ += to_utf8(std::wstring_view(buffer, n));
    }
}

std::optional<std::string> WindowsBackend::read_piped_line() {
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    for (;;) {
        const std::size_t end = answers_.find('\n');
        if (end != std::string::npos) {
            std::string line = answers_.substr(0, end);
            answers_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        if (answers_ended_) {
            if (answers_.empty()) return std::nullopt;
            return std::exchange(answers_, std::string());
        }
        char buffer[4096];
        DWORD n = 0;
        if (in == nullptr || in == INVALID_HANDLE_VALUE || !ReadFile(in, buffer, sizeof buffer, &n, nullptr) || n == 0)
            answers_ended_ = true;
        else
            answers_.append(buffer, n);
    }
}

std::optional<std::string> WindowsBackend::read_line() {
    // The echo lands at the model's cursor in the colour in force.
    flush();
    if (!answers_from_console_) return read_piped_line();
    // Keys pressed before the prompt are no answer.
    if (answers_.empty()) FlushConsoleInputBuffer(keys_);
    DWORD mode = 0;
    GetConsoleMode(keys_, &mode);
    SetConsoleMode(keys_, mode | line_input);
    std::optional<std::string> line = read_console_line();
    SetConsoleMode(keys_, mode);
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
// never a command line.
void WindowsBackend::launch(const std::string& path) {
    std::wstring file = to_utf16(path);
    for (wchar_t& c : file)
        if (c == L'/') c = L'\\';
    const std::size_t slash = file.find_last_of(L'\\');
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : file.substr(0, slash);
    if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    // A script gets a console window of its own, not a share of the game's.
    SHELLEXECUTEINFOW run{};
    run.cbSize = sizeof run;
    run.fMask = SEE_MASK_NO_CONSOLE | SEE_MASK_FLAG_NO_UI;
    run.lpVerb = L"open";
    run.lpFile = file.c_str();
    run.lpDirectory = folder.empty() ? nullptr : folder.c_str();
    run.nShow = SW_SHOWNORMAL;
    ShellExecuteExW(&run);
}

}  // namespace gulu::win

namespace gulu {

int run_game(int (*game)()) {
    win::WindowsBackend backend;
    if (!backend.start()) {
        print_message(stderr, "gulu: 咕噜闯关记需要在控制台中运行 / this game needs a console\n");
        return 1;
    }
    install_backend(&backend, backend.columns(), backend.rows());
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
    const std::string exe = win::module_path();
    const std::size_t slash = exe.find_last_of("\\/");
    if (slash == std::string::npos) return "the program's folder is not known";
    dir = exe.substr(0, slash);
    if (!SetCurrentDirectoryW(win::to_utf16(dir).c_str())) return "cannot enter it";
    return "";
}

}  // namespace gulu
