// Key holds in real windows: an X server (Xvfb) with X's default auto-repeat,
// real xterm and kitty windows running a long 10 ms track, keys pressed and released by
// xdotool with real durations, and what the track drew read from each xterm's
// log through libvterm; also a track whose X server is behind a proxy that
// delays every byte, as a display across a network (and its terminal behind
// a delaying link too, terminal_link.py, as over ssh). Margins are wide: a
// loaded machine may drop frames.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <vterm.h>
}

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int columns = 100;
constexpr int rows = 10;

// Starts `args` with `display` as DISPLAY (none if empty), output to /dev/null.
pid_t spawn(const std::vector<std::string>& args, const std::string& display, int keep_fd = -1,
            bool software_gl = false) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int null = ::open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    for (int fd = 3; fd < 256; ++fd)
        if (fd != keep_fd) close(fd);
    if (display.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", display.c_str(), 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    if (software_gl) setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

bool run(const std::vector<std::string>& args, const std::string& display) {
    const pid_t pid = spawn(args, display);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(10ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// An Xvfb on a free display, with X's default auto-repeat (660 ms, 25 Hz).
class XServer {
public:
    XServer() {
        for (int attempt = 0; attempt < 3 && display_.empty(); ++attempt) start();
    }
    ~XServer() { end(); }
    const std::string& display() const { return display_; }
    void end() {
        stop(pid_);
        pid_ = -1;
    }

private:
    void start() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                     "", fds[1]);
        close(fds[1]);
        std::string number;
        const auto end = Clock::now() + 20s;
        while (Clock::now() < end && number.find('\n') == std::string::npos) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buffer[32];
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            number.append(buffer, static_cast<std::size_t>(n));
        }
        close(fds[0]);
        if (number.find('\n') != std::string::npos &&
            run({"xset", "r", "rate", "660", "25"}, ":" + number.substr(0, number.find('\n')))) {
            display_ = ":" + number.substr(0, number.find('\n'));
            return;
        }
        stop(pid_);
        pid_ = -1;
    }

    pid_t pid_ = -1;
    std::string display_;
};

// A display across a network: a TCP display (localhost:N) that passes every
// byte on to the X server named `display`, each way `one_way` later.
class DelayingProxy {
public:
    DelayingProxy(const std::string& display, std::chrono::milliseconds one_way)
        : socket_path_("/tmp/.X11-unix/X" + display.substr(1)), one_way_(one_way) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        for (int n = 100; n < 200 && display_.empty(); ++n) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<std::uint16_t>(6000 + n));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                listen(listener_, 8) == 0)
                display_ = "localhost:" + std::to_string(n);
        }
        if (!display_.empty()) thread_ = std::thread([this] { run(); });
    }
    ~DelayingProxy() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (const Link& l : links_) close(l.from);
        close(listener_);
    }
    const std::string& display() const { return display_; }
    // The most any byte was passed on later than due: a busy machine starves
    // the proxy, and the link is then slower than asked.
    int most_late_ms() const { return most_late_ms_; }
    void forget_lateness() { most_late_ms_ = 0; }

private:
    struct Chunk {
        Clock::time_point due;
        std::string bytes;
    };
    struct Link {  // one direction of one connection
        int from, to;
        std::deque<Chunk> queue;
        bool open = true;
    };

    void accept_client() {
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path_.c_str());
        if (connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(client);
            close(server);
            return;
        }
        const int no_delay = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &no_delay, sizeof no_delay);
        links_.push_back({client, server, {}});
        links_.push_back({server, client, {}});
    }

    void run() {
        while (!stop_) {
            std::vector<pollfd> fds{{listener_, POLLIN, 0}};
            for (const Link& l : links_) fds.push_back({l.open ? l.from : -1, POLLIN, 0});
            int timeout = 5;
            for (const Link& l : links_)
                if (!l.queue.empty())
                    timeout = std::clamp(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                              l.queue.front().due - Clock::now())
                                                              .count()),
                                         0, timeout);
            poll(fds.data(), fds.size(), timeout);
            if (fds[0].revents & POLLIN) accept_client();
            for (std::size_t i = 0; i + 1 < fds.size() && i < links_.size(); ++i) {
                Link& l = links_[i];
                if (!(fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                char buffer[65536];
                const ssize_t n = read(l.from, buffer, sizeof buffer);
                if (n <= 0) {
                    l.open = false;
                    continue;
                }
                l.queue.push_back({Clock::now() + one_way_, std::string(buffer, static_cast<std::size_t>(n))});
            }
            for (Link& l : links_) {
                while (!l.queue.empty() && l.queue.front().due <= Clock::now()) {
                    const int late = static_cast<int>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - l.queue.front().due)
                            .count());
                    most_late_ms_ = std::max(most_late_ms_.load(), late);
                    const std::string& bytes = l.queue.front().bytes;
                    for (std::size_t done = 0; done < bytes.size();) {
                        const ssize_t n = write(l.to, bytes.data() + done, bytes.size() - done);
                        if (n <= 0) break;
                        done += static_cast<std::size_t>(n);
                    }
                    l.queue.pop_front();
                }
                if (!l.open && l.queue.empty() && l.to >= 0) shutdown(l.to, SHUT_WR);
            }
        }
    }

    std::string socket_path_;
    std::chrono::milliseconds one_way_;
    int listener_ = -1;
    std::string display_;
    std::vector<Link> links_;
    std::atomic<bool> stop_{false};
    std::atomic<int> most_late_ms_{0};
    std::thread thread_;
};

// What the track shows in one frame.
struct Frame {
    int cell = -1;
    long number = 0;
    std::string source, window;
};

enum class Terminal { xterm, kitty, tmux_in_xterm };

// A terminal window on `display` running the track; the track itself sees
// `track_display` as its X server. What the terminal was sent is logged.
class TrackWindow {
public:
    TrackWindow(Terminal terminal, const std::string& display, const std::string& track_display, int frame_ms = 10,
                int link_one_way_ms = 0) {
        char dir_template[] = "/tmp/gulu-x11-XXXXXX";
        dir_ = ::mkdtemp(dir_template);
        log_ = dir_ + "/terminal.log";
        if (terminal == Terminal::tmux_in_xterm) {
            // A server of its own, ended with the window.
            tmux_socket_ = "gulu-test-" + std::to_string(getpid()) + "-" + dir_.substr(dir_.rfind('-') + 1);
            pid_ = spawn({"xterm", "-geometry", std::to_string(columns) + "x" + std::to_string(rows), "-l", "-lf", log_,
                          "-e", "tmux", "-L", tmux_socket_, "-f", "/dev/null", "new-session", "env",
                          "DISPLAY=" + track_display, GULU_HOLD_PROBE, std::to_string(frame_ms)},
                         display);
        } else if (terminal == Terminal::xterm) {
            std::vector<std::string> args{
                "xterm", "-geometry", std::to_string(columns) + "x" + std::to_string(rows), "-l", "-lf", log_, "-e"};
            // The track's terminal across a network too, as over ssh.
            if (link_one_way_ms > 0)
                args.insert(args.end(), {"python3", GULU_TERMINAL_LINK, std::to_string(link_one_way_ms)});
            args.insert(args.end(), {"env", "DISPLAY=" + track_display, GULU_HOLD_PROBE, std::to_string(frame_ms)});
            pid_ = spawn(args, display);
        } else {
            // Under Xvfb kitty draws with software OpenGL and takes a while to
            // come up: the track starts once it answers the keyboard query.
            pid_ = spawn({"kitty", "--config", "NONE", "--dump-bytes", log_, "-o",
                          "initial_window_width=" + std::to_string(columns) + "c", "-o",
                          "initial_window_height=" + std::to_string(rows) + "c", "-o", "remember_window_size=no", "sh",
                          "-c", "sleep 2; exec env DISPLAY=\"$0\" \"$1\" 10", track_display, GULU_HOLD_PROBE},
                         display, -1, true);
        }
        vt_ = vterm_new(rows, columns);
        vterm_set_utf8(vt_, 1);
        vterm_output_set_callback(
            vt_, [](const char*, std::size_t, void*) {}, nullptr);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
    }
    ~TrackWindow() {
        stop(pid_);
        if (!tmux_socket_.empty()) run({"tmux", "-L", tmux_socket_, "kill-server"}, "");
        vterm_free(vt_);
        std::filesystem::remove_all(dir_);
    }

    // The frame on screen now, if a whole one is there.
    std::optional<Frame> frame() {
        std::ifstream log(log_, std::ios::binary);
        log.seekg(static_cast<std::streamoff>(read_));
        const std::string bytes((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        read_ += bytes.size();
        vterm_input_write(vt_, bytes.data(), bytes.size());
        std::string text(16 * rows * columns, '\0');
        const VTermRect all{0, rows, 0, columns};
        text.resize(vterm_screen_get_text(screen_, text.data(), text.size(), all));
        const std::size_t at = text.find("cell ");
        if (at == std::string::npos || text.find(" end", at) == std::string::npos) return std::nullopt;
        std::istringstream line(text.substr(at));
        Frame f;
        std::string word;
        line >> word >> f.cell >> word >> f.number >> word >> f.source >> word >> f.window;
        if (!line) return std::nullopt;
        return f;
    }

    std::optional<Frame> wait_frame(std::chrono::milliseconds limit = 30s) {
        const auto end = Clock::now() + limit;
        for (; Clock::now() < end; std::this_thread::sleep_for(20ms))
            if (auto f = frame()) return f;
        return std::nullopt;
    }

    // The cell once the player has stopped moving.
    int settled_cell() {
        int last = -2;
        const auto end = Clock::now() + 5s;
        while (Clock::now() < end) {
            std::this_thread::sleep_for(200ms);
            const auto f = frame();
            const int cell = f ? f->cell : -1;
            if (cell >= 0 && cell == last) return cell;
            last = cell;
        }
        return -1;
    }

private:
    std::string dir_, log_, tmux_socket_;
    pid_t pid_ = -1;
    VTerm* vt_;
    VTermScreen* screen_;
    std::size_t read_ = 0;
};

// Keys pressed and released by xdotool, which times them itself. The least
// and most cells are for a track that runs its frames every 10 ms; a loaded
// machine runs fewer frames, and the least is scaled to the frames that ran.
struct Hold {
    const char* what;
    std::vector<std::string> keys;
    int ms;
    int min_cells, max_cells;
};

const Hold tap{"tap", {"key", "d"}, 0, 0, 4};
const Hold hold_300ms{"300 ms", {"keydown", "d", "sleep", "0.3", "keyup", "d"}, 300, 20, 60};
const Hold hold_1s{"1 s", {"keydown", "d", "sleep", "1", "keyup", "d"}, 1000, 70, 150};

bool focus(const std::string& display, const std::string& window) {
    return run({"xdotool", "windowfocus", "--sync", window}, display);
}

// Presses the keys in `window`; checks and prints the cells `track` moved.
int expect_moves(const char* terminal, TrackWindow& track, const std::string& display, const std::string& window,
                 const Hold& h) {
    const int before = track.settled_cell();
    std::vector<std::string> args{"xdotool"};
    args.insert(args.end(), h.keys.begin(), h.keys.end());
    EXPECT_TRUE(focus(display, window));
    const auto start = Clock::now();
    const Frame first = track.wait_frame().value_or(Frame{});
    EXPECT_TRUE(run(args, display));
    const Frame last = track.wait_frame().value_or(Frame{});
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const int moved = track.settled_cell() - before;
    // The frames of the hold at the rate the track ran meanwhile.
    const double frames = static_cast<double>(last.number - first.number) * h.ms / ms;
    const double full_speed = h.ms / 10.0;
    const double scale = full_speed > 0 ? std::clamp(frames / full_speed, 0.5, 1.0) : 1.0;
    const double least = h.min_cells * scale;
    std::printf("[ figures  ] %s: %s moves %d cells (%.0f frames ran in that time)\n", terminal, h.what, moved, frames);
    EXPECT_GE(moved, least) << h.what << ", " << frames << " frames";
    EXPECT_LE(moved, h.max_cells) << h.what;
    return moved;
}

bool installed(const char* tool) { return run({"sh", "-c", std::string("command -v ") + tool}, ""); }

bool tools_missing() {
    for (const char* tool : {"Xvfb", "xterm", "xdotool", "xset"})
        if (!installed(tool)) return true;
    return false;
}

#define SKIP_WITHOUT_X(server)                                                         \
    if (tools_missing()) GTEST_SKIP() << "Xvfb, xterm, xdotool or xset not installed"; \
    if ((server).display().empty()) GTEST_SKIP() << "Xvfb could not start here"

// Taps and holds in the track's window move it as the table says; the same
// hold in the other window moves only the other track.
void expect_exact_holds(const char* terminal, TrackWindow& game, TrackWindow& other, const std::string& display) {
    const auto game_frame = game.wait_frame();
    const auto other_frame = other.wait_frame();
    ASSERT_TRUE(game_frame && other_frame) << "the tracks did not start";
    for (const Hold& h : {tap, hold_300ms, hold_1s}) expect_moves(terminal, game, display, game_frame->window, h);
    const int before = game.settled_cell();
    expect_moves("the other window", other, display, other_frame->window, hold_300ms);
    EXPECT_EQ(game.settled_cell(), before) << "a key typed into another window moved the track";
}

TEST(X11Window, XtermHoldsAreExactAndOnlyItsOwnKeysCount) {
    XServer x;
    SKIP_WITHOUT_X(x);
    TrackWindow game(Terminal::xterm, x.display(), x.display());
    TrackWindow other(Terminal::xterm, x.display(), x.display());
    ASSERT_EQ(game.wait_frame().value_or(Frame{}).source, "x11");
    expect_exact_holds("xterm", game, other, x.display());
    EXPECT_EQ(game.wait_frame().value_or(Frame{}).source, "x11");
}

// Kitty reports releases itself: its protocol stays the key source.
TEST(X11Window, KittyHoldsStayExact) {
    XServer x;
    SKIP_WITHOUT_X(x);
    if (!installed("kitty")) GTEST_SKIP() << "kitty not installed";
    TrackWindow game(Terminal::kitty, x.display(), x.display());
    TrackWindow other(Terminal::xterm, x.display(), x.display());
    if (!game.wait_frame(60s)) GTEST_SKIP() << "kitty could not start on Xvfb here";
    ASSERT_EQ(game.wait_frame().value_or(Frame{}).source, "kitty");
    expect_exact_holds("kitty", game, other, x.display());
}

// Frames per second the track runs at over about a second.
double frame_rate(TrackWindow& track) {
    const auto first = track.wait_frame();
    const auto start = Clock::now();
    std::this_thread::sleep_for(1s);
    const auto last = track.wait_frame();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return first && last ? static_cast<double>(last->number - first->number) / seconds : 0;
}

// tmux passes the keys on as bytes: the X keymap tells their releases.
TEST(X11Window, TmuxInXtermHoldsAreExact) {
    XServer x;
    SKIP_WITHOUT_X(x);
    if (!installed("tmux")) GTEST_SKIP() << "tmux not installed";
    TrackWindow game(Terminal::tmux_in_xterm, x.display(), x.display());
    TrackWindow other(Terminal::xterm, x.display(), x.display());
    ASSERT_EQ(game.wait_frame().value_or(Frame{}).source, "x11");
    expect_exact_holds("tmux in xterm", game, other, x.display());
}

// The track's X server 30 ms away: the keymap is never waited for, so frames
// keep their pace while a key is held, and holds stay exact (a release shows
// one round trip late). The menu's 75 ms steps keep theirs too.
TEST(X11Window, ADisplayAcrossANetworkKeepsTheFramesPaceAndTheHoldsExact) {
    XServer x;
    SKIP_WITHOUT_X(x);
    DelayingProxy remote(x.display(), 15ms);
    ASSERT_FALSE(remote.display().empty()) << "no free port for the proxy";
    for (const int frame_ms : {10, 75}) {
        TrackWindow game(Terminal::xterm, x.display(), remote.display(), frame_ms);
        const auto first = game.wait_frame();
        ASSERT_TRUE(first) << "the track did not start";
        ASSERT_EQ(first->source, "x11");
        const double idle_rate = frame_rate(game);
        const int before = game.settled_cell();
        EXPECT_TRUE(focus(x.display(), first->window));
        const auto start_frame = game.wait_frame().value_or(Frame{});
        const auto start = Clock::now();
        EXPECT_TRUE(run({"xdotool", "keydown", "d", "sleep", "1", "keyup", "d"}, x.display()));
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const auto end_frame = game.wait_frame().value_or(Frame{});
        const int moved = game.settled_cell() - before;
        const double held_rate = static_cast<double>(end_frame.number - start_frame.number) * 1000 / ms;
        std::printf(
            "[ figures  ] X server 30 ms away, %d ms frames: %.0f frames/s idle, %.0f while D is held; "
            "a 1 s hold moved %d cells\n",
            frame_ms, idle_rate, held_rate, moved);
        EXPECT_GE(held_rate, idle_rate * 0.8) << "frames slowed down while a key was held";
        const double full_speed = 1000.0 / frame_ms;
        EXPECT_GE(moved, 0.8 * full_speed * std::min(1.0, held_rate / full_speed));
        EXPECT_LE(moved, full_speed * 1.5 + 2);
        EXPECT_EQ(game.wait_frame().value_or(Frame{}).source, "x11");
    }
}

// A display across a network as `ssh -X` makes one: the game's X connection
// and its terminal both cross the link (the terminal window is on the
// player's side). In the menu (75 ms frames) every tap moves one box, quick
// taps included, and the keymap stays the key source; a 300 ms hold on the
// track stays exact.
TEST(X11Window, ADisplayAcrossANetworkMovesOneBoxATapAndNeverFallsBack) {
    // How late the proxy may pass bytes on and still be a link under 0.1 s.
    constexpr int link_slack_ms = 10;
    XServer x;
    SKIP_WITHOUT_X(x);
    for (const int round_trip : {30, 80}) {
        DelayingProxy remote(x.display(), std::chrono::milliseconds(round_trip / 2));
        ASSERT_FALSE(remote.display().empty()) << "no free port for the proxy";
        {
            TrackWindow menu(Terminal::xterm, x.display(), remote.display(), 75, round_trip / 2);
            const auto first = menu.wait_frame(60s);
            ASSERT_TRUE(first) << "the menu did not start";
            if (first->source != "x11" && remote.most_late_ms() > link_slack_ms)
                GTEST_SKIP() << "the proxy ran " << remote.most_late_ms() << " ms late: too busy a machine";
            ASSERT_EQ(first->source, "x11");
            EXPECT_TRUE(focus(x.display(), first->window));
            remote.forget_lateness();  // from here on
            std::string boxes;
            int lost = 0, two = 0, more = 0;
            for (int tap = 0; tap < 16; ++tap) {
                const int before = menu.settled_cell();
                EXPECT_TRUE(
                    run({"xdotool", "keydown", "d", "sleep", tap % 2 ? "0.02" : "0.06", "keyup", "d"}, x.display()));
                const int moved = menu.settled_cell() - before;
                boxes += std::to_string(moved) + (tap % 2 ? " " : "/");
                lost += moved < 1;
                two += moved == 2;
                more += moved > 2;
            }
            // After all those taps a hold still lasts as long as it is held.
            const int before = menu.settled_cell();
            EXPECT_TRUE(run({"xdotool", "keydown", "d", "sleep", "0.3", "keyup", "d"}, x.display()));
            const int held = menu.settled_cell() - before;
            const std::string source = menu.wait_frame().value_or(Frame{}).source;
            std::printf(
                "[ figures  ] X server %d ms away, 75 ms menu: boxes per tap (60 ms/20 ms) %s; "
                "then a 300 ms hold moves %d boxes; keys %s (the proxy at most %d ms late)\n",
                round_trip, boxes.c_str(), held, source.c_str(), remote.most_late_ms());
            // Falling back is right on a link slower than 0.1 s: here only
            // when the proxy could not keep its delay.
            if (remote.most_late_ms() <= link_slack_ms) {
                EXPECT_EQ(source, "x11");
                EXPECT_GE(held, 3);
                EXPECT_LE(held, 6);
                // One box a tap; a busy machine may stretch xdotool's tap now and then.
                EXPECT_EQ(lost, 0) << boxes;
                EXPECT_EQ(more, 0) << boxes;
                EXPECT_LE(two, 4) << boxes;
            }
        }
        TrackWindow track(Terminal::xterm, x.display(), remote.display(), 10, round_trip / 2);
        const auto first = track.wait_frame(60s);
        ASSERT_TRUE(first) << "the track did not start";
        const std::string name = "xterm, X server " + std::to_string(round_trip) + " ms away";
        const int late_at_start = remote.most_late_ms();
        remote.forget_lateness();
        if (first->source == "x11")
            expect_moves(name.c_str(), track, x.display(), first->window, hold_300ms);
        else
            EXPECT_GT(late_at_start, link_slack_ms) << "the track began with the estimate";
        if (first->source == "x11" && remote.most_late_ms() <= link_slack_ms)
            EXPECT_EQ(track.wait_frame().value_or(Frame{}).source, "x11");
        else
            std::printf("[ figures  ] %s: the proxy ran %d ms late (%d at the start): not checked\n", name.c_str(),
                        remote.most_late_ms(), late_at_start);
    }
}

TEST(X11Window, AnXServerThatDoesNotSeeTheKeysLeavesTheEstimate) {
    XServer x, idle;
    SKIP_WITHOUT_X(x);
    SKIP_WITHOUT_X(idle);
    TrackWindow game(Terminal::xterm, x.display(), idle.display());
    const auto first = game.wait_frame();
    ASSERT_TRUE(first) << "the track did not start";
    // Today's estimate: a tap moves one to three cells, a hold stalls until the
    // first auto-repeat (660 ms), then runs.
    for (const Hold& h : {Hold{"tap", tap.keys, 0, 1, 4}, Hold{"300 ms", hold_300ms.keys, 300, 1, 6},
                          Hold{"1 s", hold_1s.keys, 1000, 15, 60}})
        expect_moves("xterm, keys unseen by X", game, x.display(), first->window, h);
    EXPECT_EQ(game.wait_frame().value_or(Frame{}).source, "estimate");
}

TEST(X11Window, AnXServerThatGoesAwayLeavesTheEstimate) {
    XServer x, other;
    SKIP_WITHOUT_X(x);
    SKIP_WITHOUT_X(other);
    TrackWindow game(Terminal::xterm, x.display(), other.display());
    const auto first = game.wait_frame();
    ASSERT_TRUE(first) << "the track did not start";
    expect_moves("xterm, X server still there", game, x.display(), first->window, Hold{"tap", tap.keys, 0, 1, 4});
    other.end();
    expect_moves("xterm, X server gone", game, x.display(), first->window, Hold{"1 s", hold_1s.keys, 1000, 15, 60});
    EXPECT_EQ(game.wait_frame().value_or(Frame{}).source, "estimate");
}

}  // namespace
