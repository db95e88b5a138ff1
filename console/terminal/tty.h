// The terminal device: raw and line mode, and giving the terminal back as it
// was on every way out (normal end, exit(), every signal that ends the
// process, a crash) and across Ctrl+Z. One terminal per process: the signal
// handlers use the state kept here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace gulu::term {

struct TtyFds {
    int keys = -1;                 // key presses (and the typed answers when it is stdin)
    int screen = -1;               // where the screen is drawn
    bool answers_on_keys = false;  // stdin is the terminal itself
};

// Keys from stdin when it is a terminal, else from the controlling terminal;
// the screen on stdout when it is a terminal, else on that terminal; typed
// answers from a redirected stdin, or from the terminal when stdin was closed.
// Closed descriptors 0-2 are filled with /dev/null first.
// False when there is no terminal at all.
bool open_terminal(TtyFds* fds);

// Saves the terminal's modes and installs the handlers that give it back.
// SIGPIPE and SIGXFSZ are ignored from then on: a failed write is an error
// the caller sees, not the end of the game.
bool tty_take(int keys_fd, int screen_fd);
// Raw: no echo, no line editing, bytes as they come; the driver's Ctrl+C,
// Ctrl+Z and Ctrl+backslash stay signals.
void tty_raw();
// Canonical line mode with echo and backspace, for typed answers; `utf8`
// lets backspace take back a whole character.
void tty_line(bool utf8);
// `leave` gives the screen back (caret, colours, keyboard flags, main
// screen); `enter` takes it again after a suspend. Both are kept as bytes so
// a signal handler can write them. With `drain`, leaving also asks for the
// device attributes and drops what the terminal sends up to the reply (key
// reports still on their way), so none of it reaches the shell.
void tty_set_sequences(std::string_view enter, std::string_view leave, bool drain = false);
// Writes `leave` and restores the saved modes; once only.
void tty_give_back();
// Ctrl+C, Ctrl+backslash or Ctrl+Z read as keys: the terminal is given back, then the
// signal goes to the foreground process group, as the terminal driver sends
// it, so a parent (make, a wrapper script) stops or ends with the game.
void tty_signal_group(int sig);
// A device-attributes query went out / its reply came in: replies still owed
// are waited for (bounded) on every way out, so none reach the shell.
void tty_query_sent();
void tty_reply_received();
// Before a typed answer: reads and drops input up to the replies still owed,
// when the terminal is known to answer (it did before), so none is echoed
// into the answer. True when there were some and all came: what follows them
// is left unread, typed at the prompt.
bool tty_drop_input_up_to_replies();
// A reply that came during a typed answer all the same (from a terminal not
// known to answer, or later than ever expected) is taken out of the answer.
void tty_remove_replies(std::string* line);
// True once after the game came back from a stop (Ctrl+Z, or SIGSTOP from
// outside): the terminal is taken again and the screen needs a redraw.
bool tty_take_resumed();
// True once after the window changed size.
bool tty_take_resized();
// How often the window has changed size (SIGWINCH): its size needs asking
// only when this moved on.
int tty_window_changes();

// write() until done or a real error (waits while the descriptor is
// non-blocking and full). Async-signal-safe.
void write_all(int fd, const char* data, std::size_t size);

// Waits until `fd` has input (or an error to read) or `timeout_ms` passed
// (-1: no limit). False when interrupted by a signal or timed out.
bool wait_readable(int fd, int timeout_ms);

// Removes the temporary file of a save in progress (see replace_file.cpp).
// Async-signal-safe; the fatal-signal handler calls it.
void remove_unfinished_save();

}  // namespace gulu::term
