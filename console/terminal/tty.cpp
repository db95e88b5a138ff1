#include "tty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace gulu::term {

namespace {

// Everything here is read by signal handlers.
int keys_fd = -1;
int screen_fd = -1;
termios saved_modes;
termios current_modes;
volatile sig_atomic_t taken = 0;
volatile sig_atomic_t resumed = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t window_changes = 0;
volatile sig_atomic_t drain_on_leave = 0;
// Device-attributes replies the terminal still owes us (a query answered late).
volatile sig_atomic_t replies_owed = 0;
// It has answered one before: a reply owed is then certain to come.
volatile sig_atomic_t replies_answered = 0;
// When the newest query went out, and the oldest one still owed (monotonic
// ms); changed with the handlers held back.
std::int64_t newest_query_ms = 0;
std::int64_t oldest_owed_query_ms = 0;
// The terminal was given back for a stop of our own (Ctrl+Z): take it again on SIGCONT.
volatile sig_atomic_t take_on_continue = 0;
// Our process group is the session leader's (a terminal window started the
// game itself, as the desktop menu does): no shell could ever continue it, so
// Ctrl+Z does nothing, as the kernel does for a stop there by default.
bool cannot_be_continued = false;

// How long after a query its reply may still come (a slow link, a busy
// terminal). Waiting ends with the reply; only a terminal that does not
// answer at all, or lost a reply, costs this.
constexpr std::int64_t reply_patience_ms = 5000;

struct Bytes {
    char data[256];
    std::size_t size = 0;
};
Bytes enter_bytes;
Bytes leave_bytes;

void copy_bytes(Bytes* to, std::string_view from) {
    to->size = std::min(from.size(), sizeof to->data);
    std::memcpy(to->data, from.data(), to->size);
}

std::int64_t monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The count is shared with the handlers: changed with them held back.
// Async-signal-safe.
void add_owed_replies(int n) {
    sigset_t all, previous;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);
    if (n > 0) {
        newest_query_ms = monotonic_ms();
        if (replies_owed == 0) oldest_owed_query_ms = newest_query_ms;
    } else {
        replies_answered = 1;
        // Which query the next reply answers is unknown: the newest is the later bound.
        oldest_owed_query_ms = newest_query_ms;
    }
    replies_owed = std::max(0, replies_owed + n);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// Until when the replies still owed are waited for: a terminal that answered
// before gets its time from the newest query; one that never did may never
// answer, and gets it from its oldest query only (so once the game has run a
// while it costs nothing).
std::int64_t reply_deadline() {
    return (replies_answered ? newest_query_ms : oldest_owed_query_ms) + reply_patience_ms;
}

// Reads and drops input up to the device-attributes replies still owed, or
// until the deadline: a reply that comes after the game is gone would be typed into
// the shell, one that comes during a typed answer into the answer. True when
// none is owed any more. Async-signal-safe.
bool drop_input_up_to_device_reply() {
    enum { none, escape, csi, reply } state = none;
    for (std::int64_t left; replies_owed > 0 && (left = reply_deadline() - monotonic_ms()) > 0;) {
        if (!wait_readable(keys_fd, static_cast<int>(left))) continue;
        // A byte at a time: what the player types after the last reply is
        // theirs (the shell's, or the answer's) and stays unread.
        char c;
        const ssize_t n = read(keys_fd, &c, 1);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;
        if (n < 0) continue;
        if (c == '\x1b')
            state = escape;
        else if (state == escape)
            state = c == '[' ? csi : none;
        else if (state == csi)
            state = c == '?' ? reply : none;
        else if (state == reply && c == 'c') {
            state = none;
            add_owed_replies(-1);
        } else if (state == reply && !((c >= '0' && c <= '9') || c == ';'))
            state = none;
    }
    return replies_owed == 0;
}

void give_back_now() {
    if (!taken) return;
    taken = 0;
    // When key reports may be in flight, a device-attributes query fences
    // them off. It goes out in the same write as the leave bytes: a terminal
    // cannot show the shell's screen before it has the query, so what is typed
    // once that screen shows comes after the reply and stays for the shell.
    static constexpr char fence[] = "\x1b[c";
    char bytes[sizeof leave_bytes.data + sizeof fence];
    std::memcpy(bytes, leave_bytes.data, leave_bytes.size);
    std::size_t size = leave_bytes.size;
    if (drain_on_leave) {
        std::memcpy(bytes + size, fence, sizeof fence - 1);
        size += sizeof fence - 1;
        add_owed_replies(1);
    }
    write_all(screen_fd, bytes, size);
    if (replies_owed > 0) drop_input_up_to_device_reply();
    tcsetattr(keys_fd, TCSANOW, &saved_modes);
}

bool in_foreground() {
    const pid_t group = tcgetpgrp(keys_fd);
    return group > 0 && group == getpgrp();
}

// Back from a stop: the modes the game was in, its screen and keyboard flags.
void take_again() {
    tcsetattr(keys_fd, TCSANOW, &current_modes);
    write_all(screen_fd, enter_bytes.data, enter_bytes.size);
    taken = 1;
    resumed = 1;
}

// Runs with every other signal blocked (see install_handlers): a second
// signal cannot interrupt the restore half way.
void on_fatal_signal(int sig) {
    const int saved_errno = errno;
    remove_unfinished_save();
    give_back_now();
    signal(sig, SIG_DFL);
    raise(sig);  // delivered as the handler returns: the default action
    errno = saved_errno;
}

// Runs with every other signal blocked: SIGCONT is handled once this returns.
void on_suspend(int) {
    if (cannot_be_continued) return;
    const int saved_errno = errno;
    if (taken) {
        give_back_now();
        take_on_continue = 1;
    }
    raise(SIGSTOP);
    errno = saved_errno;
}

// fg after Ctrl+Z, or a stop from outside (kill -STOP, a debugger) that gave
// a shell the terminal meanwhile: it is in the shell's modes now.
void on_continue(int) {
    const int saved_errno = errno;
    const pid_t group = tcgetpgrp(keys_fd);
    if (group > 0 && group != getpgrp()) {
        // Continued in the background (bg, or kill -CONT after a stop from
        // outside, the terminal taken by a shell meanwhile): stopped again
        // (as a write to the terminal would be) until fg. The screen and
        // keyboard flags go back first; the modes are the shell's now.
        if (taken) {
            write_all(screen_fd, leave_bytes.data, leave_bytes.size);
            taken = 0;
            take_on_continue = 1;
        }
        if (take_on_continue) raise(SIGTTOU);
    } else if (take_on_continue || taken) {
        // Leaving first pops the keyboard flags that may still be pushed, so
        // entering pushes them once, not twice.
        if (taken) write_all(screen_fd, leave_bytes.data, leave_bytes.size);
        take_on_continue = 0;
        take_again();
    }
    errno = saved_errno;
}

void on_resize(int) {
    resized = 1;
    window_changes = window_changes + 1;
}

void give_back_at_exit() { give_back_now(); }

// Every signal whose default action ends the process (the real-time ones too).
constexpr int fatal_signals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGSEGV, SIGABRT, SIGBUS,
                                 SIGFPE,  SIGILL,  SIGALRM, SIGUSR1,   SIGUSR2, SIGXCPU, SIGVTALRM,
                                 SIGPROF, SIGSYS,  SIGTRAP, SIGSTKFLT, SIGIO,   SIGPWR};

void install_handlers() {
    struct sigaction action {};
    sigfillset(&action.sa_mask);
    action.sa_handler = on_fatal_signal;
    for (int sig : fatal_signals) sigaction(sig, &action, nullptr);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaction(sig, &action, nullptr);
    action.sa_handler = on_suspend;
    action.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &action, nullptr);
    action.sa_handler = on_continue;
    sigaction(SIGCONT, &action, nullptr);
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_resize;
    sigaction(SIGWINCH, &action, nullptr);
    // A write error is reported by write(), not by ending the game.
    action.sa_handler = SIG_IGN;
    action.sa_flags = 0;
    sigaction(SIGPIPE, &action, nullptr);
    sigaction(SIGXFSZ, &action, nullptr);
    static bool at_exit_registered = false;
    if (!at_exit_registered) std::atexit(give_back_at_exit);
    at_exit_registered = true;
}

void set_modes(const termios& modes) {
    current_modes = modes;
    tcsetattr(keys_fd, TCSANOW, &current_modes);
}

}  // namespace

void write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd p{fd, POLLOUT, 0};
                poll(&p, 1, 100);
                continue;
            }
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

bool wait_readable(int fd, int timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, timeout_ms);
    // Any other failure: let the read that follows report it.
    return ready > 0 || (ready < 0 && errno != EINTR);
}

bool open_terminal(TtyFds* fds) {
    // A closed standard descriptor would be handed out by the next open (the
    // terminal's, say) and then taken for a redirected stdin or stdout.
    bool closed[3];
    for (int fd = 0; fd < 3; ++fd) {
        closed[fd] = fcntl(fd, F_GETFD) < 0 && errno == EBADF;
        if (closed[fd] && ::open("/dev/null", O_RDWR) != fd) return false;
    }
    const bool in_tty = isatty(STDIN_FILENO);
    const int own = in_tty ? -1 : ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (!in_tty && own < 0) return false;
    fds->keys = in_tty ? STDIN_FILENO : own;
    // With stdin closed nothing is piped: answers are typed on the terminal.
    fds->answers_on_keys = in_tty || closed[STDIN_FILENO];
    if (isatty(STDOUT_FILENO)) {
        fds->screen = STDOUT_FILENO;
    } else if (own >= 0) {
        fds->screen = own;
    } else {
        fds->screen = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fds->screen < 0) return false;
    }
    return true;
}

bool tty_take(int keys, int screen) {
    keys_fd = keys;
    screen_fd = screen;
    if (tcgetattr(keys_fd, &saved_modes) != 0) return false;
    current_modes = saved_modes;
    cannot_be_continued = getsid(0) == getpgrp();
    replies_owed = 0;
    replies_answered = 0;
    install_handlers();
    taken = 1;
    return true;
}

void tty_raw() {
    termios raw = saved_modes;
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    raw.c_lflag |= ISIG;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    set_modes(raw);
}

void tty_line(bool utf8) {
    termios line = saved_modes;
    line.c_iflag |= ICRNL;
    if (utf8)
        line.c_iflag |= IUTF8;
    else
        line.c_iflag &= ~static_cast<tcflag_t>(IUTF8);
    line.c_oflag |= OPOST | ONLCR;
    // Control keys echo as ^[ and the like, never as themselves.
    line.c_lflag |= ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ISIG;
    set_modes(line);
}

void tty_set_sequences(std::string_view enter, std::string_view leave, bool drain) {
    sigset_t all, previous;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);
    copy_bytes(&enter_bytes, enter);
    copy_bytes(&leave_bytes, leave);
    drain_on_leave = drain;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void tty_give_back() { give_back_now(); }

void tty_signal_group(int sig) {
    if (sig == SIGTSTP && cannot_be_continued) return;
    sigset_t all, previous;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);
    // Given back before anyone else in the group hears of it: a shell taking
    // the terminal over must not find it in the game's modes afterwards.
    if (taken) {
        give_back_now();
        take_on_continue = sig == SIGTSTP;
    }
    if (in_foreground())
        kill(-getpgrp(), sig);
    else
        raise(sig);
    sigprocmask(SIG_SETMASK, &previous, nullptr);  // our own handler runs here
}

void tty_query_sent() { add_owed_replies(1); }

void tty_reply_received() { add_owed_replies(-1); }

bool tty_drop_input_up_to_replies() { return replies_owed > 0 && replies_answered && drop_input_up_to_device_reply(); }

void tty_remove_replies(std::string* line) {
    // CSI ? digits and semicolons, then c (device attributes), u (keyboard
    // flags) or $ y (a mode).
    for (std::size_t at = 0; replies_owed > 0 && (at = line->find("\x1b[?", at)) != std::string::npos;) {
        std::size_t end = at + 3;
        while (end < line->size() && (std::isdigit(static_cast<unsigned char>((*line)[end])) || (*line)[end] == ';'))
            ++end;
        const std::string_view rest = std::string_view(*line).substr(std::min(end, line->size()));
        const std::size_t length = rest.starts_with('c') || rest.starts_with('u') ? 1 : rest.starts_with("$y") ? 2 : 0;
        if (length == 0) {
            ++at;
            continue;
        }
        if (rest[0] == 'c') add_owed_replies(-1);
        line->erase(at, end + length - at);
    }
}

bool tty_take_resumed() {
    if (!resumed) return false;
    resumed = 0;
    return true;
}

bool tty_take_resized() {
    if (!resized) return false;
    resized = 0;
    return true;
}

int tty_window_changes() { return window_changes; }

}  // namespace gulu::term
