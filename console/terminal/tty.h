// The terminal device: raw and line mode, and giving the terminal back as it
// was on every way out (normal end, exit(), Ctrl+C, SIGTERM, SIGHUP, SIGQUIT,
// a crash) and across Ctrl+Z. One terminal per process: the signal handlers
// use the state kept here.
#pragma once

#include <string_view>

namespace gulu::term {

struct TtyFds {
    int keys = -1;     // key presses (and the typed answers when it is stdin)
    int screen = -1;   // where the screen is drawn
    bool answers_on_keys = false;  // stdin is the terminal itself
};

// Keys from stdin when it is a terminal, else from the controlling terminal;
// the screen on stdout when it is a terminal, else on that terminal.
// False when there is no terminal at all.
bool open_terminal(TtyFds* fds);

// Saves the terminal's modes and installs the handlers that give it back.
bool tty_take(int keys_fd, int screen_fd);
// Raw: no echo, no line editing, bytes as they come; the driver's Ctrl+C,
// Ctrl+Z and Ctrl+backslash stay signals.
void tty_raw();
// Canonical line mode with echo and backspace, for typed answers; `utf8`
// lets backspace take back a whole character.
void tty_line(bool utf8);
// `leave` gives the screen back (caret, colours, keyboard flags, main
// screen); `enter` takes it again after a suspend. Both are kept as bytes so
// a signal handler can write them.
void tty_set_sequences(std::string_view enter, std::string_view leave);
// Writes `leave` and restores the saved modes; once only.
void tty_give_back();
// True once after the game came back from Ctrl+Z (the screen needs a redraw).
bool tty_take_resumed();

// write() until done or a real error. Async-signal-safe.
void write_all(int fd, const char* data, std::size_t size);

}  // namespace gulu::term
