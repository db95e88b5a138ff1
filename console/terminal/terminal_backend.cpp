#include "terminal_backend.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "console/console.h"
#include "console/text.h"
#include "console/window_room.h"
#include "debug_log.h"
#include "console/run_game.h"
#include "desktop.h"
#include "desktop_dir.h"
#include "message_box.h"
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

constexpr int query_timeout_ms = 300;
constexpr int rest_of_sequence_ms = 25;  // after a lone ESC, how long the rest may take
constexpr int long_busy_wait = 50;       // idle polls with no Sleep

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

bool TerminalBackend::wait_for_room(int columns, int rows) {
    flush();
    drop_input();
    for (;;) {
        read_window_size();
        if (columns_ >= columns && rows_ >= rows) return true;
        for (const KeyEvent& e : pump(200))
            if (e.action == KeyAction::press && e.key == key_enter) return false;
    }
}

TerminalBackend::~TerminalBackend() { shutdown(); }

bool TerminalBackend::start() {
    if (!tty_take(fds_.keys, fds_.screen)) return false;
    started_ = true;
    tty_raw();

    // Ask for the keyboard flags, fenced by a device-attributes query that
    // every terminal answers: a reply to the first before the fence means the
    // kitty protocol is there.
    kitty_ = ask_terminal(std::string(query_kitty_flags) + std::string(query_device));
    // Without key releases from the terminal, the X server may tell them.
    if (!kitty_) keyboard_ = open_x11_keyboard();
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
    debug_log(source == "kitty" ? "keys: exact (kitty keyboard protocol)"
              : source == "x11"  ? "keys: exact (the X server's keymap)"
                                 : "keys: estimated from presses and auto-repeats");
}

bool TerminalBackend::ask_terminal(const std::string& queries) {
    write_all(fds_.screen, queries.data(), queries.size());
    bool kitty_flags = false;
    std::string replies;
    const std::int64_t deadline = now_ms() + query_timeout_ms;
    for (std::int64_t left = query_timeout_ms; left > 0; left = deadline - now_ms()) {
        Decoded d;
        const std::string bytes = read_available(static_cast<int>(left));
        if (debug_logging()) replies += bytes;
        decoder_.feed(bytes, &d);
        kitty_flags |= d.kitty_flags.has_value();
        if (d.device_attributes) break;
    }
    decoder_.reset();
    if (debug_logging())
        debug_log("asked " + queries + ", the terminal replied " + (replies.empty() ? "nothing" : replies));
    return kitty_flags;
}

void TerminalBackend::shutdown() {
    if (!started_) return;
    send(writer_.take_raw());
    tty_give_back();
    started_ = false;
}

void TerminalBackend::update_sequences() {
    std::string enter = std::string(alternate_screen);
    if (!line_mode_) enter += pushed_ ? push_kitty_flags : keypad_application;
    const std::string leave = std::string(sync_end) + std::string(pushed_ ? pop_kitty_flags : "") +
                              std::string(keypad_normal) + "\x1b[0m\x1b[?25h" + std::string(main_screen);
    // Key reports still on their way when the flags are popped must not reach the shell.
    tty_set_sequences(enter, leave, pushed_);
}

void TerminalBackend::push_keyboard_flags() {
    writer_.append_raw(kitty_ ? push_kitty_flags : keypad_application);
    pushed_ = kitty_;
    keys_.set_exact(pushed_);
    update_sequences();
}

void TerminalBackend::pop_keyboard_flags() {
    if (pushed_) writer_.append_raw(pop_kitty_flags);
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
    bytes_written_ += static_cast<long>(bytes.size());
}

void TerminalBackend::repaint() {
    writer_.invalidate();
    flush();
}

std::string TerminalBackend::read_available(int timeout_ms) {
    std::string bytes;
    pollfd p{fds_.keys, POLLIN, 0};
    int ready = poll(&p, 1, timeout_ms);
    while (ready > 0) {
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
    if (debug_logging() && !bytes.empty()) {
        debug_log("read " + bytes);
        for (const KeyEvent& e : d.keys) debug_log("key " + describe(e));
    }
    const std::int64_t now = now_ms();
    std::vector<KeyEvent> events;
    for (const KeyEvent& e : d.keys) {
        if (e.action == KeyAction::release) {
            keys_.on_event(e, now);
            continue;
        }
        // Under the kitty flags Ctrl+C and Ctrl+Z come as keys: make them the
        // signals they are everywhere else.
        if (e.key == key_interrupt) raise(SIGINT);
        if (e.key == key_quit) raise(SIGQUIT);
        if (e.key == key_suspend) {
            raise(SIGTSTP);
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
    just_pumped_ = true;
}

std::int64_t TerminalBackend::now_ms() { return steady_ms(epoch_); }

std::int64_t TerminalBackend::epoch_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

// ---- input ----

bool TerminalBackend::key_held(int vk) {
    // Right after the busy wait's pump there is nothing new to read.
    if (!std::exchange(just_pumped_, false)) pump(0);
    const bool held = keys_.held(vk, now_ms());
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
        flush();
        // Keys pressed before the prompt are no answer. Under the kitty flags
        // some may still be on their way: wait for a reply behind them.
        if (fence) ask_terminal(std::string(query_device));
        drop_input();
        answers_.clear();
        line_mode_ = true;
        update_sequences();
        tty_line(charset_.is_utf8());
        line = read_answer_line();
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
            if (e.action == KeyAction::press &&
                (e.key == key_enter || e.key == key_space || e.key == key_escape))
                closed = true;
    }
    repaint();
}

void TerminalBackend::move_pointer(int x, int y) { warp_pointer(x, y); }

void TerminalBackend::launch(const std::string& path) { launch_detached(path); }

}  // namespace term

int run_in_terminal(int (*game)()) {
    term::TtyFds fds;
    if (!term::open_terminal(&fds)) {
        std::fputs("咕噜闯关记需要在终端中运行 / this game needs a terminal\n", stderr);
        return 1;
    }
    const char* name = std::getenv("TERM");
    if (!name || !*name || std::string_view(name) == "dumb") {
        std::fputs("咕噜闯关记需要能识别 VT 控制序列的终端 / this game needs a terminal that understands VT sequences\n",
                   stderr);
        return 1;
    }
    term::TerminalBackend backend(fds, term::locale_charset());
    if (!backend.start()) {
        std::fputs("咕噜闯关记需要在终端中运行 / this game needs a terminal\n", stderr);
        return 1;
    }
    install_backend(&backend, backend.columns(), backend.rows());
    const auto wait = [&backend](int columns, int rows) { return backend.wait_for_room(columns, rows); };
    if (ask_for_room(backend.columns(), backend.rows(), wait))
        install_backend(&backend, backend.columns(), backend.rows());
    const int status = game();
    install_backend(nullptr, backend.columns(), backend.rows());
    backend.shutdown();
    return status;
}

int run_game(int (*game)()) { return run_in_terminal(game); }

void print_message(std::FILE* stream, std::string_view utf8) { std::fwrite(utf8.data(), 1, utf8.size(), stream); }

std::string enter_desktop_work_dir(std::string& dir) { return term::enter_desktop_work_dir(dir); }

}  // namespace gulu
