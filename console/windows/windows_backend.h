// The backend Windows players run: the real Win32 console. The game draws in
// a screen buffer of its own, the size of the window (at least the size the
// game needs where the console can grow that far), which is put back to the
// one it found on every way out (normal end, Ctrl+C, closing the window, a
// crash). When the player resizes the window the game's buffer follows it
// and is drawn anew.
#pragma once

#include "win32.h"

#include <chrono>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/line_reader.h"
#include "console/window_room.h"
#include "frame.h"

namespace gulu::win {

// True when `h` is a console (not a file or a pipe).
bool is_console(HANDLE h);

class WindowsBackend final : public Backend, public WindowRoom {
public:
    WindowsBackend() = default;
    ~WindowsBackend() override;
    WindowsBackend(const WindowsBackend&) = delete;
    WindowsBackend& operator=(const WindowsBackend&) = delete;

    // Takes the console; false when there is none.
    bool start();
    // Gives the console back; the destructor calls it too.
    void shutdown();
    int columns() const override { return columns_; }
    int rows() const override { return rows_; }
    Wait wait_for_room(int columns, int rows) override;
    // What went to the console, for the benchmark.
    long writes() const { return writes_; }

    // ---- Backend ----
    bool window_size(int* columns, int* rows) override;
    void clear(std::uint16_t attribute) override;
    void recolour_window(std::uint16_t attribute) override;
    void sleep(std::uint32_t ms) override;
    void idle_poll() override;
    std::int64_t now_ms() override;
    std::int64_t epoch_seconds() override;
    bool key_held(int vk) override;
    std::optional<std::string> read_line() override;
    void wait_any_key() override;
    void message_box(std::string_view text, std::string_view caption, unsigned type) override;
    void move_pointer(int x, int y) override;
    void launch(const std::string& path) override;

private:
    // Fills first (a clear, a whole-window colour), then the changed cells in
    // one write, then the cursor, the attribute and the caret.
    void flush();
    void fill(WORD attribute, bool characters_too);
    // Makes the game's buffer exactly a window of this size, or the nearest
    // the console allows; columns_ and rows_ take what it got.
    void fit_window(COORD wanted);
    // Reads what the console queued besides keys (the keys are polled, and
    // typed answers drop what came before them); true when the window was resized.
    bool take_console_events();
    // The window changed size: the buffer follows it and all is drawn anew;
    // the events queued meanwhile are dropped.
    void follow_resize();
    // The same where the window's size is not the buffer's, keeping the
    // queued keys; true when it was.
    bool follow_size_change();
    void redraw_at_window_size();
    // Waits for the first key of a typed answer, following resizes meanwhile.
    void await_typing();
    void log_console(const CONSOLE_SCREEN_BUFFER_INFO& found);
    std::optional<std::string> next_answer();

    struct Fill {
        WORD attribute;
        bool clear;  // else only the colours
    };

    HANDLE keys_ = INVALID_HANDLE_VALUE;    // the console's input
    HANDLE found_ = INVALID_HANDLE_VALUE;   // the screen buffer that was active
    HANDLE screen_ = INVALID_HANDLE_VALUE;  // the game's own
    DWORD found_input_mode_ = 0;
    bool answers_from_console_ = true;
    bool started_ = false;
    int columns_ = 80;
    int rows_ = 25;
    Frame frame_{80, 25};
    std::vector<Fill> fills_;
    COORD shown_cursor_{-1, -1};
    int shown_attribute_ = -1;
    int shown_caret_ = -1;
    LineReader answers_;  // typed text read past the current line
    bool answers_ended_ = false;
    long writes_ = 0;
    bool logged_keys_[256] = {};  // the key states the debug log last wrote
    std::chrono::steady_clock::time_point epoch_ = std::chrono::steady_clock::now();
};

}  // namespace gulu::win
