#include "terminal_backend.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/text.h"
#include "debug_log.h"
#include "desktop.h"
#include "console/message_box.h"
#include "terminal_traits.h"
#include "x11_keys.h"

namespace gulu {

namespace term {

namespace {

constexpr std::string_view alternate_screen = "\x1b[?1049h";
constexpr std::string_view main_screen = "\x1b[?1049l";
constexpr std::string_view sync_end = "\x1b[?2026l";
// Disambiguate (1) + report event types (2) + all keys as escape codes (8).
constexpr std::string_view push_kitty_flags = "\x1b[>11u";
constexpr std::string_view pop_kitty_flags = "\x1b[<u";
constexpr std::string_view keypad_application = "\x1b=";
constexpr std::string_view keypad_normal = "\x1b>";
constexpr std::string_view query_kitty_flags = "\x1b[?u";
constexpr std::string_view query_device = "\x1b[c";
constexpr std::string_view query_win32_input = "\x1b[?9001$p";
constexpr std::string_view win32_input_on = "\x1b[?9001h";
constexpr std::string_view win32_input_off = "\x1b[?9001l";

constexpr int query_timeout_ms = 300;
constexpr int rest_of_sequence_ms = 25;           // after a lone ESC, how long the rest may take
constexpr int long_busy_wait = 50;                // idle polls with no Sleep
constexpr std::size_t max_read_bytes = 64 << 10;  // read at once

std::int64_t steady_ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

TerminalBackend::TerminalBackend(const TtyFds& fds, const std::string& charset)
    : fds_(fds),
      charset_(charset),
      writer_(terminal_traits(fds.screen)),
      decoder_(charset.empty() ? KeyText::utf8 : KeyText::gb) {
    read_window_size();
    if (debug_logging()) {
        const char* name = std::getenv("TERM");
        debug_log(std::string("TERM=") + (name ? name : "(unset)"));
        debug_log("charset: " + (charset.empty() ? std::string("UTF-8") : charset));
    }
}

void TerminalBackend::read_window_size() {
    winsize size{};
    if (ioctl(fds_.screen, TIOCGWINSZ, &size) == 0 || ioctl(fds_.keys, TIOCGWINSZ, &size) == 0) {
        if (size.ws_col > 0) columns_ = size.ws_col;
        if (size.ws_row > 0) rows_ = size.ws_row;
    }
}

// A frame asks for the size; the terminal is asked only after it changed.
bool TerminalBackend::window_size(int* columns, int* rows) {
    const int changes = tty_window_changes();
    if (changes != window_changes_seen_) {
        window_changes_seen_ = changes;
        read_window_size();
    }
    *columns = columns_;
    *rows = rows_;
    return true;
}

bool TerminalBackend::request_room(int columns, int rows, int timeout_ms) {
    // Never smaller than it is in either direction.
    const int asked_columns = std::max(columns, columns_), asked_rows = std::max(rows, rows_);
    const std::string asked = std::to_string(asked_columns) + "x" + std::to_string(asked_rows);
    writer_.append_raw("\x1b[8;" + std::to_string(asked_rows) + ";" + std::to_string(asked_columns) + "t");
    send(writer_.take_raw());
    const std::int64_t deadline = now_ms() + timeout_ms;
    for (;;) {
        read_window_size();
        if (columns_ >= columns && rows_ >= rows) {
            debug_log("asked the terminal for a " + asked + " window: done");
            return true;
        }
        const std::int64_t left = deadline - now_ms();
        if (left <= 0) {
            debug_log("asked the terminal for a " + asked + " window: still " + std::to_string(columns_) + "x" +
                      std::to_string(rows_));
            return false;
        }
        pump(static_cast<int>(left));  // the new size (SIGWINCH) ends the wait early
    }
}

WindowRoom::Wait TerminalBackend::wait_for_room(int columns, int rows) {
    flush();
    drop_input();
    const int columns_before = columns_, rows_before = rows_;
    for (;;) {
        read_window_size();
        if (columns_ >= columns && rows_ >= rows) return Wait::big_enough;
        if (columns_ != columns_before || rows_ != rows_before) return Wait::resized;
        for (const KeyEvent& e : pump(200))
            if (e.action == KeyAction::press && e.key == key_enter) return Wait::enter;
    }
}

TerminalBackend::~TerminalBackend() { shutdown(); }

bool TerminalBackend::start() {
    if (!tty_take(fds_.keys, fds_.screen)) return false;
    started_ = true;
    tty_raw();

    // Ask for the keyboard flags and win32-input-mode, fenced by a
    // device-attributes query that every terminal answers: a reply before the
    // fence means the protocol is there. A reply after it still counts.
    const Protocols reported =
        ask_terminal(std::string(query_kitty_flags) + std::string(query_win32_input) + std::string(query_device));
    protocol_ = reported.kitty ? KeyProtocol::kitty : reported.win32 ? KeyProtocol::win32 : KeyProtocol::none;
    // Without key releases from the terminal, the X server may tell them.
    if (protocol_ == KeyProtocol::none) keyboard_ = open_x11_keyboard();
    keys_.set_keyboard(keyboard_.get());

    // The window is drawn at the first flush, once the game's screen model is in place.
    writer_.append_raw(alternate_screen);
    push_keyboard_flags();
    send(writer_.take_raw());
    note_key_source();
    return true;
}

// The log says which key source answers, and when the X server turns out not
// to see this keyboard.
void TerminalBackend::note_key_source() {
    const std::string_view source = keys_.source();
    if (source == logged_key_source_) return;
    logged_key_source_ = source;
    debug_log(source == "kitty"              ? "keys: exact (kitty keyboard protocol)"
              : source == "win32-input-mode" ? "keys: exact (win32-input-mode)"
              : source == "x11"              ? "keys: exact (the X server's keymap)"
                                             : "keys: estimated from presses and auto-repeats");
}

TerminalBackend::Protocols TerminalBackend::ask_terminal(const std::string& queries) {
    tty_query_sent();
    write_all(fds_.screen, queries.data(), queries.size());
    Protocols reported;
    std::string replies;
    const std::int64_t deadline = now_ms() + query_timeout_ms;
    for (std::int64_t left = query_timeout_ms; left > 0; left = deadline - now_ms()) {
        Decoded d;
        const std::string bytes = read_available(static_cast<int>(left));
        if (debug_logging() && replies.size() < max_read_bytes) replies += bytes;
        decoder_.feed(bytes, &d);
        reported.kitty |= d.kitty_flags.has_value();
        reported.win32 |= d.win32_input;
        if (d.device_attributes) {
            tty_reply_received();
            break;
        }
    }
    decoder_.reset();
    if (debug_logging())
        debug_log("asked " + queries + ", the terminal replied " + (replies.empty() ? "nothing" : replies));
    return reported;
}

// Kitty first where both are there; a protocol already on stays unless kitty
// comes.
void TerminalBackend::adopt(Protocols reported) {
    const KeyProtocol offered = reported.kitty   ? KeyProtocol::kitty
                                : reported.win32 ? KeyProtocol::win32
                                                 : KeyProtocol::none;
    if (offered == KeyProtocol::none || offered == protocol_ || protocol_ == KeyProtocol::kitty) return;
    if (debug_logging()) debug_log("a late reply: the terminal has a keyboard protocol");
    const bool on = pushed_;
    if (on) pop_keyboard_flags();
    protocol_ = offered;
    keys_.set_keyboard(nullptr);  // the terminal tells the releases itself now
    keyboard_.reset();
    if (on || !line_mode_) push_keyboard_flags();
    send(writer_.take_raw());
    note_key_source();
}

void TerminalBackend::shutdown() {
    if (!started_) return;
    send(writer_.take_raw());
    tty_give_back();
    started_ = false;
}

std::string_view TerminalBackend::protocol_on() const {
    return protocol_ == KeyProtocol::kitty   ? push_kitty_flags
           : protocol_ == KeyProtocol::win32 ? win32_input_on
                                             : keypad_application;
}

std::string_view TerminalBackend::protocol_off() const {
    return protocol_ == KeyProtocol::kitty   ? pop_kitty_flags
           : protocol_ == KeyProtocol::win32 ? win32_input_off
                                             : std::string_view();
}

void TerminalBackend::update_sequences() {
    std::string enter = std::string(alternate_screen);
    if (!line_mode_) enter += pushed_ ? protocol_on() : keypad_application;
    const std::string leave = std::string(sync_end) + std::string(pushed_ ? protocol_off() : "") +
                              std::string(keypad_normal) + "\x1b[0m\x1b[?25h" + std::string(main_screen);
    // Key reports still on their way when the protocol is turned off must not reach the shell.
    tty_set_sequences(enter, leave, pushed_);
}

void TerminalBackend::push_keyboard_flags() {
    writer_.append_raw(protocol_on());
    pushed_ = protocol_ != KeyProtocol::none;
    keys_.set_exact(pushed_, protocol_ == KeyProtocol::win32 ? "win32-input-mode" : "kitty");
    update_sequences();
}

void TerminalBackend::pop_keyboard_flags() {
    if (pushed_) writer_.append_raw(protocol_off());
    writer_.append_raw(keypad_normal);
    pushed_ = false;
    keys_.release_all();
    update_sequences();
}

void TerminalBackend::flush() { send(writer_.render(screen_model())); }

// One write, none when nothing changed.
void TerminalBackend::send(std::string bytes) {
    if (bytes.empty()) return;
    bytes = charset_.to_terminal(bytes);
    write_all(fds_.screen, bytes.data(), bytes.size());
    ++writes_;
}

void TerminalBackend::repaint() {
    writer_.invalidate();
    flush();
}

namespace {

// poll() for the keys, taking the replies of a keymap across a network
// meanwhile: they are used as they come, between frames too.
template <class Clock>
int wait_for_keys(pollfd& keys, int timeout_ms, KeymapView* view, Clock now) {
    if (!view || view->descriptor() < 0) return poll(&keys, 1, timeout_ms);
    const std::int64_t deadline = now() + timeout_ms;
    for (;;) {
        const int left = timeout_ms < 0 ? -1 : static_cast<int>(std::max<std::int64_t>(0, deadline - now()));
        pollfd waits[2]{keys, {view->descriptor(), POLLIN, 0}};
        const int ready = poll(waits, 2, view->wait_limit(now(), left));
        view->serve(now());
        keys.revents = waits[0].revents;
        if (ready < 0) return ready;  // a signal cuts the wait short
        if (keys.revents) return 1;
        if (left == 0) return 0;
    }
}

}  // namespace

// At most `max_read_bytes`: a paste that goes on for megabytes is taken a
// piece at a time (the rest waits in the terminal), so memory stays bounded.
std::string TerminalBackend::read_available(int timeout_ms) {
    std::string bytes;
    pollfd p{fds_.keys, POLLIN, 0};
    int ready = wait_for_keys(p, timeout_ms, keyboard_.get(), [this] { return now_ms(); });
    while (ready > 0 && bytes.size() < max_read_bytes) {
        char buffer[4096];
        const ssize_t n = read(fds_.keys, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            raise(SIGHUP);  // the terminal went away
            break;
        }
        p.revents = 0;
        ready = poll(&p, 1, 0);
    }
    return bytes;
}

// Back from Ctrl+Z (the terminal was taken again) or a new window size: draw
// the window anew. At a typed prompt a new size waits for the answer, so the
// line being typed stays where the terminal echoed it; Ctrl+Z there made the
// terminal driver drop that line, so the prompt is drawn as it was.
void TerminalBackend::redraw_if_resumed() {
    const bool resumed = tty_take_resumed();
    if (!resumed && (line_mode_ || !tty_take_resized())) return;
    if (resumed) keys_.release_all();
    repaint();
    repainted_ = true;
}

std::vector<KeyEvent> TerminalBackend::pump(int timeout_ms) {
    redraw_if_resumed();
    reap_children();
    Decoded d;
    std::string bytes = read_available(timeout_ms);
    decoder_.feed(bytes, &d);
    if (decoder_.pending()) {
        const std::string rest = read_available(rest_of_sequence_ms);
        bytes += rest;
        decoder_.feed(rest, &d);
        if (decoder_.pending()) decoder_.flush(&d);
    }
    for (int i = 0; i < d.device_attributes; ++i) tty_reply_received();  // a query answered late
    if (debug_logging() && !bytes.empty()) {
        debug_log("read " + bytes);
        for (const KeyEvent& e : d.keys) debug_log("key " + describe(e));
    }
    adopt({d.kitty_flags.has_value(), d.win32_input});
    const std::int64_t now = now_ms();
    last_pump_ms_ = now;
    std::vector<KeyEvent> events;
    for (const KeyEvent& e : d.keys) {
        if (e.action == KeyAction::release) {
            keys_.on_event(e, now);
            continue;
        }
        // Under the kitty flags or win32-input-mode Ctrl+C and Ctrl+Z come as
        // keys: make them the signals they are everywhere else.
        if (e.key == key_interrupt) tty_signal_group(SIGINT);
        if (e.key == key_quit) tty_signal_group(SIGQUIT);
        if (e.key == key_suspend) {
            tty_signal_group(SIGTSTP);
            redraw_if_resumed();
            continue;
        }
        keys_.on_event(e, now);
        events.push_back(e);
    }
    redraw_if_resumed();  // a signal may have cut the wait short
    return events;
}

void TerminalBackend::drop_input() {
    tcflush(fds_.keys, TCIFLUSH);
    decoder_.reset();
    keys_.release_all();
}

// Keys pressed before a typed prompt are no answer. Under a keyboard protocol
// some may still be on their way: a device-attributes query, sent with the
// prompt, fences them off. Its reply, and any other still owed, must be read
// before the terminal echoes again, or it would be echoed into the answer;
// what comes after them was typed at the prompt and is kept. With none owed,
// everything waiting goes.
void TerminalBackend::drop_keys_before_answer() {
    if (tty_drop_input_up_to_replies()) {
        decoder_.reset();
        keys_.release_all();
    } else {
        drop_input();
    }
}

// ---- time ----

void TerminalBackend::sleep(std::uint32_t ms) {
    flush();
    keys_.new_frame();
    idle_polls_ = 0;
    const std::int64_t deadline = now_ms() + ms;
    std::int64_t left = ms;
    do {
        pump(static_cast<int>(left));
        left = deadline - now_ms();
    } while (left > 0);
}

// A busy key-wait waits for input instead of spinning: 1 ms at first, then,
// once it has gone on for a while, up to 10 ms (input still ends the wait at
// once; only the wake-ups get fewer, which keeps it well under 2 % of a core
// where a timer wake-up costs tens of microseconds).
void TerminalBackend::idle_poll() {
    flush();
    pump(++idle_polls_ < long_busy_wait ? 1 : 10);
}

std::int64_t TerminalBackend::now_ms() { return steady_ms(epoch_); }

std::int64_t TerminalBackend::epoch_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

// ---- input ----

bool TerminalBackend::key_held(int vk) {
    // The keys a frame polls share one read of the terminal: nothing new
    // can be told apart within the same millisecond.
    std::int64_t now = now_ms();
    if (now != last_pump_ms_) {
        pump(0);
        now = now_ms();
    }
    const bool held = keys_.held(vk, now);
    if (debug_logging()) note_key_source();
    return held;
}

std::optional<std::string> TerminalBackend::read_answer_line() {
    const int fd = fds_.answers_on_keys ? fds_.keys : STDIN_FILENO;
    for (;;) {
        if (auto line = answers_.next_line()) return line;
        if (answers_ended_) return answers_.rest();
        // Waiting first: a descriptor left non-blocking answers EAGAIN, which
        // is no end of input. A signal (Ctrl+Z and fg) wakes the wait.
        if (!wait_readable(fd, -1)) {
            redraw_if_resumed();
            continue;
        }
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0)
            answers_.feed({buffer, static_cast<std::size_t>(n)});
        else if (n == 0 || (errno != EINTR && errno != EAGAIN))
            answers_ended_ = true;
    }
}

std::optional<std::string> TerminalBackend::read_line() {
    // The flush leaves the cursor and the colour in force where the model has
    // them, so the echo lands where the game expects it.
    std::optional<std::string> line;
    if (fds_.answers_on_keys) {
        const bool fence = pushed_;
        pop_keyboard_flags();
        // In the prompt's own write: whatever is typed once the prompt shows
        // comes after the reply.
        if (fence) {
            writer_.append_raw(query_device);
            tty_query_sent();
        }
        flush();
        drop_keys_before_answer();
        answers_.clear();
        line_mode_ = true;
        update_sequences();
        tty_line(charset_.is_utf8());
        line = read_answer_line();
        if (line) {
            tty_remove_replies(&*line);
            if (fence) remove_key_reports(&*line);
        }
        writer_.invalidate();  // the terminal echoed the line itself
        tty_raw();
        line_mode_ = false;
        push_keyboard_flags();
        send(writer_.take_raw());
    } else {
        drop_input();
        flush();
        // Nobody echoes it: the layer puts it in the screen model as if typed.
        line = read_answer_line();
    }
    if (!line) return std::nullopt;
    return charset_.from_terminal(*line);
}

void TerminalBackend::wait_any_key() {
    flush();
    drop_input();
    for (;;)
        for (const KeyEvent& e : pump(-1))
            if (e.action == KeyAction::press) return;
}

// ---- the desktop ----

void TerminalBackend::message_box(std::string_view text, std::string_view caption, unsigned type) {
    flush();
    const std::string box = message_box_bytes(text, caption, type, screen_model().columns(), screen_model().rows());
    writer_.append_raw(box);
    flush();
    writer_.invalidate();  // the box is over the window until it closes
    drop_input();
    repainted_ = false;
    for (bool closed = false; !closed;) {
        // The window drawn anew from the screen lacks the box: draw it again.
        redraw_if_resumed();
        if (std::exchange(repainted_, false)) {
            writer_.append_raw(box);
            flush();
        }
        for (const KeyEvent& e : pump(-1))
            if (e.action == KeyAction::press && (e.key == key_enter || e.key == key_space || e.key == key_escape))
                closed = true;
    }
    repaint();
}

void TerminalBackend::move_pointer(int x, int y) { warp_pointer(x, y); }

void TerminalBackend::launch(const std::string& path) { launch_detached(path); }

}  // namespace term
}  // namespace gulu
