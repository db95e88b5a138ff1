#include "tty.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace gulu::term {

namespace {

// Everything here is read by signal handlers.
int keys_fd = -1;
int screen_fd = -1;
termios saved_modes;
termios current_modes;
volatile sig_atomic_t taken = 0;
volatile sig_atomic_t resumed = 0;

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

void give_back_now() {
    if (!taken) return;
    taken = 0;
    write_all(screen_fd, leave_bytes.data, leave_bytes.size);
    tcsetattr(keys_fd, TCSANOW, &saved_modes);
}

void on_fatal_signal(int sig) {
    const int saved_errno = errno;
    give_back_now();
    signal(sig, SIG_DFL);
    raise(sig);  // delivered as the handler returns: the default action
    errno = saved_errno;
}

void on_suspend(int) {
    const int saved_errno = errno;
    const bool was_taken = taken;
    give_back_now();
    raise(SIGSTOP);
    // fg: take the terminal again in the mode it was in.
    if (was_taken) {
        tcsetattr(keys_fd, TCSANOW, &current_modes);
        write_all(screen_fd, enter_bytes.data, enter_bytes.size);
        taken = 1;
        resumed = 1;
    }
    errno = saved_errno;
}

void give_back_at_exit() { give_back_now(); }

constexpr int fatal_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

void install_handlers() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_fatal_signal;
    for (int sig : fatal_signals) sigaction(sig, &action, nullptr);
    action.sa_handler = on_suspend;
    action.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &action, nullptr);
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
            if (errno == EAGAIN) continue;
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

bool open_terminal(TtyFds* fds) {
    const bool in_tty = isatty(STDIN_FILENO);
    const int own = in_tty ? -1 : ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (!in_tty && own < 0) return false;
    fds->keys = in_tty ? STDIN_FILENO : own;
    fds->answers_on_keys = in_tty;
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
    line.c_lflag |= ICANON | ECHO | ECHOE | ECHOK | ISIG;
    set_modes(line);
}

void tty_set_sequences(std::string_view enter, std::string_view leave) {
    sigset_t all, previous;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);
    copy_bytes(&enter_bytes, enter);
    copy_bytes(&leave_bytes, leave);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void tty_give_back() { give_back_now(); }

bool tty_take_resumed() {
    if (!resumed) return false;
    resumed = 0;
    return true;
}

}  // namespace gulu::term
