// The game beside its references, in the same run, each on a pseudo-terminal
// of its own: start-up (exec to the first full screen) against a minimal
// ncurses program drawing the same screen, runs interleaved; a track left
// idle against tick10 (a loop that only polls its terminal every 10 ms),
// measured over the same windows: CPU, system calls and bytes drawn; bytes
// drawn with D held; the main menu idle; peak RSS and private memory (USS).
// The machine's load average is printed with the figures. `--long` measures
// longer (make bench); without it the run takes a few seconds (make test).
#include <fcntl.h>
#include <linux/perf_event.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// The environment every program here gets: the same terminal and locale, no
// X display (the game would ask it for key releases), no debug log.
std::vector<std::string> child_environment() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view v = *e;
        const auto is = [&](std::string_view name) { return v.substr(0, name.size() + 1) == std::string(name) + "="; };
        if (is("TERM") || is("LANG") || v.substr(0, 3) == "LC_" || is("DISPLAY") || is("WAYLAND_DISPLAY") ||
            is("COLORTERM") || is("GULU_DEBUG"))
            continue;
        env.emplace_back(v);
    }
    env.emplace_back("TERM=xterm-256color");
    env.emplace_back("LANG=C.UTF-8");
    return env;
}

// A program on a pseudo-terminal, and the terminal it talks to: counts what is
// drawn, answers the device-attributes query (and, as a kitty terminal, the
// keyboard-flags query), notes when each text first arrived.
class Pty {
public:
    struct Options {
        bool kitty = false;
        std::string answers;  // piped to its standard input when not empty
    };

    Pty(const std::string& program, Options options) : kitty_(options.kitty) {
        std::vector<std::string> env = child_environment();
        std::vector<char*> envp;
        envp.reserve(env.size() + 1);
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string path = program;
        char* argv[] = {path.data(), nullptr};
        int answers[2] = {-1, -1};
        if (!options.answers.empty() && pipe(answers) != 0) return;
        winsize size{30, 120, 0, 0};
        started_ = Clock::now();
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            if (answers[0] >= 0) {
                dup2(answers[0], STDIN_FILENO);
                close(answers[0]);
                close(answers[1]);
            }
            execve(argv[0], argv, envp.data());
            _exit(127);
        }
        if (answers[0] >= 0) {
            close(answers[0]);
            if (write(answers[1], options.answers.data(), options.answers.size()) < 0) {}
            close(answers[1]);
        }
        if (pid_ > 0) reader_ = std::thread([this] { read_loop(); });
    }

    ~Pty() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        stop_ = true;
        if (reader_.joinable()) reader_.join();
        if (master_ >= 0) close(master_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    pid_t pid() const { return pid_; }
    long bytes() const { return bytes_; }

    // Milliseconds from the fork until `text` had arrived, or nothing when it
    // does not come within `timeout`.
    std::optional<double> wait_for(const std::string& text, milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex_);
        std::size_t at = std::string::npos;
        const bool seen = arrived_.wait_for(lock, timeout, [&] {
            at = seen_.find(text);
            return at != std::string::npos;
        });
        if (!seen) return std::nullopt;
        const std::size_t end = at + text.size();
        for (const auto& [offset, when] : chunks_)
            if (offset >= end) return ms_between(started_, when);
        return std::nullopt;
    }

    void send(std::string_view keys) {
        if (write(master_, keys.data(), keys.size()) < 0) {}
    }

private:
    void read_loop() {
        std::string tail;
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char buffer[65536];
            const ssize_t n = read(master_, buffer, sizeof buffer);
            const Clock::time_point now = Clock::now();
            if (n <= 0) break;  // the program is gone
            bytes_ += n;
            const std::string chunk(buffer, static_cast<std::size_t>(n));
            tail = tail.substr(tail.size() > 8 ? tail.size() - 8 : 0) + chunk;
            if (tail.find("\x1b[c") != std::string::npos) send("\x1b[?62c");
            if (kitty_ && tail.find("\x1b[?u") != std::string::npos) send("\x1b[?0u");
            if (tail.find("\x1b[c") != std::string::npos || tail.find("\x1b[?u") != std::string::npos) tail.clear();
            {
                std::lock_guard<std::mutex> lock(mutex_);
                seen_ += chunk;
                chunks_.emplace_back(seen_.size(), now);
            }
            arrived_.notify_all();
        }
    }

    bool kitty_;
    int master_ = -1;
    pid_t pid_ = -1;
    Clock::time_point started_;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::atomic<long> bytes_{0};
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::string seen_;
    std::vector<std::pair<std::size_t, Clock::time_point>> chunks_;
};

// CPU time of a process in nanoseconds, all its threads: the scheduler's
// own account where the kernel keeps one, else the clock ticks.
double cpu_ns(pid_t pid) {
    const std::string task = "/proc/" + std::to_string(pid) + "/task";
    double total = 0;
    bool exact = false;
    if (DIR* dir = opendir(task.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            std::ifstream in(task + "/" + entry->d_name + "/schedstat");
            double ns = 0;
            if (in >> ns) {
                total += ns;
                exact = true;
            }
        }
        closedir(dir);
    }
    if (exact) return total;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; fields >> field && i <= 15; ++i)
        if (i >= 14) ticks += std::stod(field);
    return ticks * 1e9 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Memory {
    long peak_rss_kb = -1;
    long uss_kb = -1;    // pages no other process maps: what ending it frees
    long dirty_kb = -1;  // of them, those written: no other instance could share them
};

Memory memory_of(pid_t pid) {
    Memory m;
    const std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream status(proc + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) m.peak_rss_kb = std::stol(line.substr(6));
    std::ifstream rollup(proc + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);) {
        const bool clean = line.rfind("Private_Clean:", 0) == 0, dirty = line.rfind("Private_Dirty:", 0) == 0;
        if (!clean && !dirty) continue;
        const long kb = std::stol(line.substr(line.find(':') + 1));
        m.uss_kb = std::max(m.uss_kb, 0L) + kb;
        if (dirty) m.dirty_kb = kb;
    }
    return m;
}

// System calls a process makes, counted by the kernel's tracepoint (as perf
// does; root, or a low perf_event_paranoid). Not there: no figure.
class SyscallCounter {
public:
    explicit SyscallCounter(pid_t pid) {
        long id = -1;
        for (const char* path : {"/sys/kernel/tracing/events/raw_syscalls/sys_enter/id",
                                 "/sys/kernel/debug/tracing/events/raw_syscalls/sys_enter/id"}) {
            std::ifstream in(path);
            if (in >> id) break;
        }
        if (id < 0) return;
        perf_event_attr attr{};
        attr.type = PERF_TYPE_TRACEPOINT;
        attr.size = sizeof attr;
        attr.config = static_cast<unsigned long long>(id);
        attr.inherit = 1;
        fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, pid, -1, -1, 0));
    }
    ~SyscallCounter() {
        if (fd_ >= 0) close(fd_);
    }
    SyscallCounter(const SyscallCounter&) = delete;
    SyscallCounter& operator=(const SyscallCounter&) = delete;
    bool works() const { return fd_ >= 0; }
    double count() const {
        unsigned long long n = 0;
        if (fd_ < 0 || read(fd_, &n, sizeof n) != sizeof n) return -1;
        return static_cast<double>(n);
    }

private:
    int fd_ = -1;
};

// A process watched over measuring windows.
struct Watched {
    explicit Watched(Pty& p) : pty(p), syscalls(p.pid()) {}
    Pty& pty;
    SyscallCounter syscalls;
    double cpu = 0, calls = 0, drawn = 0;  // totals over the windows
};

// Measures every watched process over the same window; returns its length in ms.
double measure_window(std::vector<Watched*> watched, milliseconds length) {
    struct Start {
        double cpu, calls;
        long drawn;
    };
    std::vector<Start> start;
    start.reserve(watched.size());
    const Clock::time_point from = Clock::now();
    for (Watched* w : watched) start.push_back({cpu_ns(w->pty.pid()), w->syscalls.count(), w->pty.bytes()});
    std::this_thread::sleep_for(length);
    const Clock::time_point to = Clock::now();
    for (std::size_t i = 0; i < watched.size(); ++i) {
        Watched& w = *watched[i];
        w.cpu += cpu_ns(w.pty.pid()) - start[i].cpu;
        w.calls += w.syscalls.count() - start[i].calls;
        w.drawn += static_cast<double>(w.pty.bytes() - start[i].drawn);
    }
    return ms_between(from, to);
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string kb(long value) { return value < 0 ? "n/a" : std::to_string(value) + " kB"; }

std::string memory_text(const Memory& m) {
    return "peak RSS " + kb(m.peak_rss_kb) + ", USS " + kb(m.uss_kb) + " (written " + kb(m.dirty_kb) + ")";
}

const char* const first_screen_end = "秒后开始";

}  // namespace

int main(int argc, char** argv) {
    const bool long_run = argc > 1 && std::string(argv[1]) == "--long";
    const int startup_pairs = long_run ? 40 : 10;
    const int track_windows = long_run ? 10 : 4;
    const milliseconds track_window(long_run ? 2000 : 500);
    const milliseconds menu_window(long_run ? 4000 : 1000);
    signal(SIGPIPE, SIG_IGN);
    // A program just linked is still unwritten in the page cache, where its
    // pages count as written ones: written out first.
    for (const char* program : {GULU_BINARY, BENCH_TRACK_PROBE, BENCH_TICK10, BENCH_NCURSES}) {
        const int fd = open(program, O_RDONLY | O_CLOEXEC);
        if (fd >= 0) fsync(fd);
        if (fd >= 0) close(fd);
    }

    std::printf("side by side (%s), load average before: %s\n", long_run ? "long" : "short", load_average().c_str());

    // The game on its way to the main menu meanwhile: the agreement takes
    // three seconds, in which it only sleeps.
    Pty menu_game(GULU_BINARY, {false, "aaafaaa\n3\n"});
    std::thread to_menu([&] {
        if (!menu_game.wait_for("用户协议确认", milliseconds(10000))) return;
        // The box drops keys typed before it was drawn: Enter until it closes.
        while (!menu_game.wait_for("读档成功", milliseconds(200))) menu_game.send("\r");
    });

    // A track left idle, then with D held, beside tick10.
    {
        Pty game(BENCH_TRACK_PROBE, {true, ""});
        Pty tick10(BENCH_TICK10, {});
        if (!game.wait_for("地地地", milliseconds(5000))) {
            std::printf("the track probe drew no track\n");
            return 1;
        }
        std::this_thread::sleep_for(milliseconds(200));
        Watched g(game), t(tick10);
        double window_ms = 0;
        std::vector<double> ratios;
        for (int i = 0; i < track_windows; ++i) {
            const double game_before = g.cpu, tick_before = t.cpu;
            window_ms += measure_window({&g, &t}, track_window);
            ratios.push_back((g.cpu - game_before) / std::max(1.0, t.cpu - tick_before));
        }
        // tick10 waits once a frame: its count of system calls is the count
        // of 10 ms frames the windows held (wake-ups run a little late).
        const double frames = t.syscalls.works() ? t.calls : window_ms / 10;
        const auto percent = [&](const Watched& w) { return w.cpu / (window_ms * 1e6) * 100; };
        const auto per_frame = [&](const Watched& w) { return w.syscalls.works() ? w.calls / frames : -1.0; };
        std::printf("idle in a track (10 ms frames), %d windows of %lld ms side by side:\n", track_windows,
                    static_cast<long long>(track_window.count()));
        std::printf("  gulu    %.3f %% of a core, %.2f us CPU and %.2f system calls per frame, %.0f B/s drawn\n",
                    percent(g), g.cpu / frames / 1000, per_frame(g), g.drawn / window_ms * 1000);
        std::printf("  tick10  %.3f %% of a core, %.2f us CPU and %.2f system calls per frame\n", percent(t),
                    t.cpu / frames / 1000, per_frame(t));
        std::printf("  gulu / tick10 CPU: x%.2f (windows: median x%.2f, %.2f to %.2f)%s\n",
                    g.cpu / std::max(1.0, t.cpu), median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                    *std::max_element(ratios.begin(), ratios.end()),
                    g.syscalls.works()
                        ? ""
                        : "; system calls not counted: no tracepoint access (root, and tracefs mounted on "
                          "/sys/kernel/tracing: mount -t tracefs tracefs /sys/kernel/tracing)");

        // D held (kitty key reports): the player steps every frame.
        game.send("\x1b[100u");
        std::this_thread::sleep_for(milliseconds(100));
        Watched held(game);
        const double held_ms = measure_window({&held}, track_window);
        game.send("\x1b[100;1:3u");
        std::printf("  gulu with D held: %.0f B/s drawn, %.3f %% of a core\n", held.drawn / held_ms * 1000,
                    held.cpu / (held_ms * 1e6) * 100);
        const Memory game_memory = memory_of(game.pid()), tick_memory = memory_of(tick10.pid());
        std::printf("  memory: gulu (track) %s; tick10 %s\n", memory_text(game_memory).c_str(),
                    memory_text(tick_memory).c_str());
    }

    // Start-up: exec to the first full screen, the game and ncurses in turn.
    {
        std::vector<double> game_ms, curses_ms, game_cpu, curses_cpu;
        Memory game_memory, curses_memory;
        for (int i = 0; i < startup_pairs; ++i) {
            for (int turn = 0; turn < 2; ++turn) {
                const bool game_turn = (turn == 0) == (i % 2 == 0);
                Pty p(game_turn ? GULU_BINARY : BENCH_NCURSES, {});
                const std::optional<double> ms = p.wait_for(first_screen_end, milliseconds(5000));
                if (!ms) {
                    std::printf("%s drew no first screen\n", game_turn ? "gulu" : "ncurses_minimal");
                    return 1;
                }
                (game_turn ? game_ms : curses_ms).push_back(*ms);
                // It waits now (a key, the next second): what it ran so far.
                (game_turn ? game_cpu : curses_cpu).push_back(cpu_ns(p.pid()) / 1e6);
                (game_turn ? game_memory : curses_memory) = memory_of(p.pid());
            }
        }
        const double game = median(game_ms), curses = median(curses_ms);
        std::printf(
            "start-up, exec to the first full screen, %d runs each interleaved (median, fastest; "
            "its CPU time, median):\n",
            startup_pairs);
        std::printf("  gulu             %6.2f ms  %6.2f ms  CPU %5.2f ms   %s\n", game,
                    *std::min_element(game_ms.begin(), game_ms.end()), median(game_cpu),
                    memory_text(game_memory).c_str());
        std::printf("  ncurses minimal  %6.2f ms  %6.2f ms  CPU %5.2f ms   %s\n", curses,
                    *std::min_element(curses_ms.begin(), curses_ms.end()), median(curses_cpu),
                    memory_text(curses_memory).c_str());
        std::printf("  gulu / ncurses minimal: x%.2f, CPU x%.2f\n", game / curses,
                    median(game_cpu) / median(curses_cpu));
    }

    // The main menu idle: 75 ms frames.
    to_menu.join();
    if (!menu_game.wait_for("第一章节", milliseconds(15000))) {
        std::printf("the game never reached the main menu\n");
        return 1;
    }
    std::this_thread::sleep_for(milliseconds(200));
    {
        Watched m(menu_game);
        const double ms = measure_window({&m}, menu_window);
        const Memory memory = memory_of(menu_game.pid());
        std::printf(
            "main menu idle, %lld ms: %.3f %% of a core, %.2f system calls per 75 ms frame (%.0f a second), "
            "%.0f B/s drawn\n",
            static_cast<long long>(menu_window.count()), m.cpu / (ms * 1e6) * 100,
            m.syscalls.works() ? m.calls / (ms / 75) : -1.0, m.syscalls.works() ? m.calls / ms * 1000 : -1.0,
            m.drawn / ms * 1000);
        std::printf("  memory at the menu: %s\n", memory_text(memory).c_str());
    }
    std::printf("load average after: %s\n", load_average().c_str());
    return 0;
}
