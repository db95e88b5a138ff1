// The backend players run: a real terminal through VT/ANSI sequences.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "charset.h"
#include "console/backend.h"
#include "console/window_room.h"
#include "console/vt_renderer.h"
#include "console/key_decoder.h"
#include "console/key_state.h"
#include "console/line_reader.h"
#include "x11_keys.h"
#include "tty.h"

namespace gulu {

namespace term {

class TerminalBackend final : public Backend, public WindowRoom {
public:
    // `charset` is "" for UTF-8, or "GBK" / "GB18030".
    TerminalBackend(const TtyFds& fds, const std::string& charset);
    ~TerminalBackend() override;

    // Raw mode, the keyboard protocol query, the alternate screen.
    bool start();
    // The window's size (80x24 when the terminal does not tell).
    int columns() const override { return columns_; }
    int rows() const override { return rows_; }
    bool exact_keys() const { return keys_.exact(); }
    // Where the key holds come from: "kitty", "win32-input-mode", "x11" or
    // "estimate".
    const char* key_source() const { return keys_.source(); }

    // Draws the whole window anew from the screen model (after something
    // else drew over it: a resume, a resize).
    void repaint();
    // Asks the terminal to make the window at least this big (XTWINOPS,
    // which several terminals honour and the others ignore) and waits up to
    // `timeout_ms` for the new size. True when the window is big enough.
    bool request_room(int columns, int rows, int timeout_ms);
    // The screen is redrawn meanwhile as usual.
    Wait wait_for_room(int columns, int rows) override;

    // What went to the terminal, for the benchmark.
    long writes() const { return writes_; }

    // ---- Backend ----
    void sleep(std::uint32_t ms) override;
    void idle_poll() override;
    std::int64_t now_ms() override;
    std::int64_t epoch_seconds() override;
    bool window_size(int* columns, int* rows) override;
    bool key_held(int vk) override;
    std::optional<std::string> read_line() override;
    void wait_any_key() override;
    void message_box(std::string_view text, std::string_view caption, unsigned type) override;
    void move_pointer(int x, int y) override;
    void launch(const std::string& path) override;
    // Gives the terminal back; run_game and the destructor call it.
    void shutdown();

private:
    // Sends what changed on the screen (and the raw sequences before it).
    void flush();
    void send(std::string bytes);
    void read_window_size();
    // The keyboard protocols a terminal reported.
    struct Protocols {
        bool kitty = false;
        bool win32 = false;
    };
    // Writes the queries and reads until the device-attributes reply (or a
    // short timeout), throwing keys away.
    Protocols ask_terminal(const std::string& queries);
    // Turns on the best protocol reported, however late the reply came.
    void adopt(Protocols reported);
    // Reads what the terminal sent within `timeout_ms` (-1: until something),
    // acts on Ctrl+C / Ctrl+Z, updates the key state; returns the presses
    // and repeats.
    std::vector<KeyEvent> pump(int timeout_ms);
    std::string read_available(int timeout_ms);
    void drop_input();
    void drop_keys_before_answer();
    std::string_view protocol_on() const;  // keypad application mode without a protocol
    std::string_view protocol_off() const;
    void push_keyboard_flags();
    void pop_keyboard_flags();
    void update_sequences();
    void redraw_if_resumed();
    void note_key_source();
    std::optional<std::string> read_answer_line();

    TtyFds fds_;
    Charset charset_;
    VtRenderer writer_;
    KeyDecoder decoder_;
    KeyState keys_;
    std::unique_ptr<KeymapView> keyboard_;  // the X server's view, in legacy mode
    std::string_view logged_key_source_;
    // The terminal's keyboard protocol with key releases, if any.
    enum class KeyProtocol { none, kitty, win32 };
    KeyProtocol protocol_ = KeyProtocol::none;
    bool pushed_ = false;  // the protocol is on now
    bool started_ = false;
    bool line_mode_ = false;  // a typed answer is being read
    int columns_ = 80;
    int rows_ = 24;
    LineReader answers_;  // typed lines read past the current one
    bool answers_ended_ = false;
    std::int64_t last_pump_ms_ = -1;  // when the terminal was last read
    int window_changes_seen_ = -1;    // tty_window_changes() at the last size asked
    bool repainted_ = false;          // the window was drawn anew (after Ctrl+Z or a resize)
    int idle_polls_ = 0;              // since the last Sleep
    long writes_ = 0;
    std::chrono::steady_clock::time_point epoch_ = std::chrono::steady_clock::now();
};

}  // namespace term
}  // namespace gulu
