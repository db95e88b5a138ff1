// What a track frame costs on a pseudo-terminal: written through the terminal
// backend, and written the naive way (a "clear" command per frame, then the
// lines one by one), side by side; what the terminal receives per second
// during a track, idle and stepping; then the CPU a busy key-wait loop uses.
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "common/stand_ins.h"
#include "console/terminal/terminal_backend.h"

namespace {

constexpr int backend_frames = 2000;
constexpr int naive_frames = 50;

double thread_cpu_us() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

double children_cpu_us() {
    rusage r{};
    getrusage(RUSAGE_CHILDREN, &r);
    return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e6 + r.ru_utime.tv_usec + r.ru_stime.tv_usec;
}

// The terminal: drains and counts what is drawn, answers the device query.
class Terminal {
public:
    Terminal() {
        winsize size{30, 100, 0, 0};
        openpty(&master_, &slave_, nullptr, nullptr, &size);
        reader_ = std::thread([this] {
            std::string tail;
            while (!stop_) {
                pollfd p{master_, POLLIN, 0};
                if (poll(&p, 1, 10) <= 0) continue;
                char buffer[65536];
                const ssize_t n = read(master_, buffer, sizeof buffer);
                if (n <= 0) continue;
                bytes_ += n;
                tail = tail.substr(tail.size() > 2 ? tail.size() - 2 : 0) +
                       std::string(buffer, static_cast<std::size_t>(n));
                if (tail.find("\x1b[c") != std::string::npos) (void)!write(master_, "\x1b[?62c", 6);
            }
        });
    }
    ~Terminal() {
        stop_ = true;
        reader_.join();
        close(slave_);
        close(master_);
    }
    int slave() const { return slave_; }
    // Bytes drawn so far, once the terminal has caught up.
    long drawn() {
        long seen = -1;
        while (seen != bytes_) {
            seen = bytes_;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        return seen;
    }

private:
    int master_ = -1, slave_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<long> bytes_{0};
    std::thread reader_;
};

// A track frame as the game draws it: two empty lines, the player's row of 13
// cells, the ground of 13 "地" in green.
void game_frame(int player = 4, gulu::DWORD delay = 0) {
    const gulu::HANDLE hOut = gulu::GetStdHandle(gulu::STD_OUTPUT_HANDLE);
    gulu::cls();
    gulu::out << std::endl << std::endl;
    for (int cell = 0; cell < 13; ++cell) gulu::out << (cell == player % 13 ? "咕" : "  ");
    gulu::out << std::endl;
    gulu::SetConsoleTextAttribute(hOut, gulu::FOREGROUND_GREEN);
    gulu::out << "地地地地地地地地地地地地地" << std::endl;
    gulu::colorclear(hOut);
    gulu::Sleep(delay);
}

// What the terminal receives in one second of 10 ms frames.
long bytes_in_a_second(Terminal& terminal, bool stepping) {
    const long drawn = terminal.drawn();
    const auto start = std::chrono::steady_clock::now();
    for (int player = 4; std::chrono::steady_clock::now() - start < std::chrono::seconds(1);)
        game_frame(stepping ? ++player : player, 10);
    return terminal.drawn() - drawn;
}

// The same frame the naive way: the clear command, then a write per line.
void naive_frame(int fd) {
    if (std::system("clear") != 0) return;
    const char* const lines[] = {"\r\n", "\r\n", "        咕                \r\n",
                                 "\x1b[32m地地地地地地地地地地地地地\r\n", "\x1b[0m"};
    for (const char* line : lines) (void)!write(fd, line, std::strlen(line));
}

}  // namespace

int main() {
    setenv("TERM", "xterm-256color", 0);
    Terminal terminal;
    gulu::term::TerminalBackend backend({terminal.slave(), terminal.slave(), true}, "");
    backend.start();
    gulu::install_backend(&backend, backend.columns(), backend.rows());

    // Through the backend.
    game_frame();
    long drawn = terminal.drawn();
    const long writes = backend.writes();
    double cpu = thread_cpu_us();
    for (int i = 0; i < backend_frames; ++i) game_frame();
    const double backend_us = (thread_cpu_us() - cpu) / backend_frames;
    const double backend_writes = double(backend.writes() - writes) / backend_frames;
    const double backend_bytes = double(terminal.drawn() - drawn) / backend_frames;

    // The naive way, standard output on the same terminal.
    const int saved_stdout = dup(STDOUT_FILENO);
    dup2(terminal.slave(), STDOUT_FILENO);
    drawn = terminal.drawn();
    cpu = thread_cpu_us() + children_cpu_us();
    for (int i = 0; i < naive_frames; ++i) naive_frame(terminal.slave());
    const double naive_us = (thread_cpu_us() + children_cpu_us() - cpu) / naive_frames;
    const double naive_bytes = double(terminal.drawn() - drawn) / naive_frames;
    dup2(saved_stdout, STDOUT_FILENO);
    close(saved_stdout);

    const long idle_per_second = bytes_in_a_second(terminal, false);
    const long stepping_per_second = bytes_in_a_second(terminal, true);

    // A busy key-wait loop over one second: no key comes.
    long polls = 0;
    cpu = thread_cpu_us();
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) {
        if (gulu::GetAsyncKeyState('W') < 0) break;
        ++polls;
    }
    const double wait_cpu_percent = (thread_cpu_us() - cpu) / 1e6 * 100;

    gulu::install_backend(nullptr, 80, 24);
    backend.shutdown();

    const double ratio = naive_us / backend_us;
    std::printf("track frame through the terminal backend: %8.1f us CPU, %6.0f bytes, %.2f writes per frame\n",
                backend_us, backend_bytes, backend_writes);
    std::printf("track frame the naive way (clear + lines): %8.1f us CPU, %6.0f bytes, 5 writes + the clear process\n",
                naive_us, naive_bytes);
    std::printf("naive / backend CPU per frame: %.0fx (target at least 50x) %s\n", ratio,
                ratio >= 50 ? "ok" : "MISSED");
    std::printf("writes per unchanged frame: %.2f (target 0) %s\n", backend_writes,
                backend_writes == 0 ? "ok" : "MISSED");
    std::printf(
        "terminal receives during a track: %ld B/s idle (target 0), %ld B/s with the player stepping every frame\n",
        idle_per_second, stepping_per_second);
    std::printf("busy key-wait loop: %.2f %% of a core over 1 s, %ld polls (target under 2 %%) %s\n", wait_cpu_percent,
                polls, wait_cpu_percent < 2 ? "ok" : "MISSED");
    return 0;
}
