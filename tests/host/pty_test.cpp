// The real game in a pseudo-terminal, read by libvterm as the terminal: the
// start-up screens, the message box, typed answers, the way out, and the
// terminal handed back as it was, with and without the kitty keyboard protocol
// and win32-input-mode.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern "C" {
#include <vterm.h>
}

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int default_columns = 100;
constexpr int default_rows = 30;
constexpr auto typing_pause = 100ms;  // a player reads the prompt before typing

// The game's path as a word typed at a shell: the checkout may be in a folder
// with spaces (or quotes) in its name.
std::string game_typed_at_a_shell() {
    std::string word = "'";
    for (const char c : std::string_view(GULU_BINARY)) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}
const std::string before_start = "player@host:~$ ";

// The game as a job-control shell runs it: in a process group of its own, in
// the foreground, its parent in the same session. This parent stands for the
// shell and for the job towards the test: it stops when the game stops (and
// hands the terminal back to itself), and on SIGCONT puts the game in the
// foreground and continues it (fg); the test's signals go on to the game, and
// it ends as the game ended.
pid_t job_game = -1;

void forward_to_job(int sig) { kill(job_game, sig); }

void run_as_job(const std::function<void()>& exec_game) {
    job_game = fork();
    if (job_game == 0) {
        setpgid(0, 0);
        exec_game();
    }
    setpgid(job_game, job_game);
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(STDIN_FILENO, job_game);
    struct sigaction forward {};
    forward.sa_handler = forward_to_job;
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2}) sigaction(sig, &forward, nullptr);
    for (;;) {
        int status = 0;
        if (waitpid(job_game, &status, WUNTRACED) < 0) {
            if (errno == EINTR) continue;
            _exit(127);
        }
        if (WIFSTOPPED(status)) {
            tcsetpgrp(STDIN_FILENO, getpgrp());
            raise(SIGSTOP);
            tcsetpgrp(STDIN_FILENO, job_game);
            kill(-job_game, SIGCONT);
            continue;
        }
        if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
        signal(WTERMSIG(status), SIG_DFL);
        raise(WTERMSIG(status));
    }
}

// Modes of a fresh pseudo-terminal, as a shell would leave them.
termios fresh_modes() {
    int m, s;
    termios modes{};
    if (openpty(&m, &s, nullptr, nullptr, nullptr) == 0) {
        tcgetattr(s, &modes);
        close(m);
        close(s);
    }
    return modes;
}

struct Options {
    std::string piped_answers;       // standard input is a pipe holding these
    std::function<void()> in_child;  // runs in the game's process before it starts
    int columns = default_columns;
    int rows = default_rows;
    bool answers_device_query = true;
    std::chrono::milliseconds reply_delay{0};  // the terminal answers queries this late
    bool slow_link = false;                    // what the player types comes as late too, in order
    bool hold_replies = false;                 // replies wait for release_replies()
    bool honours_resize = false;               // carries out CSI 8;rows;columns t
    bool under_shell = false;                  // bash with job control runs in the terminal, not the game
    bool own_job = false;                      // the game runs as a job of a job-control parent (see run_as_job)
};

Options piped(const std::string& answers) {
    Options options;
    options.piped_answers = answers;
    return options;
}

Options run_first(std::function<void()> in_child) {
    Options options;
    options.in_child = std::move(in_child);
    return options;
}

class PtyGame {
public:
    enum Keyboard { kitty, legacy, win32 };

    // With `piped_answers`, standard input is a pipe holding the typed answers.
    explicit PtyGame(Keyboard keyboard, const std::string& piped_answers = "")
        : PtyGame(keyboard, piped(piped_answers)) {}

    PtyGame(Keyboard keyboard, const Options& options)
        : kitty_(keyboard == kitty),
          win32_(keyboard == win32),
          piped_(!options.piped_answers.empty()),
          columns(options.columns),
          rows(options.rows),
          answers_device_query_(options.answers_device_query),
          reply_delay_(options.reply_delay),
          slow_link_(options.slow_link),
          hold_replies_(options.hold_replies),
          honours_resize_(options.honours_resize) {
        const std::string& piped_answers = options.piped_answers;
        char dir_template[] = "/tmp/gulu-pty-XXXXXX";
        dir_ = ::mkdtemp(dir_template);
        vt_ = vterm_new(rows, columns);
        vterm_set_utf8(vt_, 1);
        vterm_output_set_callback(vt_, &PtyGame::on_reply, this);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_enable_altscreen(screen_, 1);
        static VTermScreenCallbacks callbacks{};
        callbacks.settermprop = &PtyGame::on_property;
        vterm_screen_set_callbacks(screen_, &callbacks, this);
        vterm_screen_reset(screen_, 1);
        vterm_input_write(vt_, before_start.data(), before_start.size());

        modes_before_ = fresh_modes();
        winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
        termios modes = modes_before_;
        int answers[2] = {-1, -1};
        if (piped_ && pipe(answers) != 0) return;
        pid_ = forkpty(&master_, nullptr, &modes, &size);
        if (pid_ == 0) {
            if (piped_) {
                dup2(answers[0], STDIN_FILENO);
                close(answers[0]);
                close(answers[1]);
            }
            if (::chdir(dir_.c_str()) != 0) _exit(126);
            setenv("TERM", "xterm-256color", 1);
            setenv("LANG", "C.UTF-8", 1);
            unsetenv("LC_ALL");
            unsetenv("DISPLAY");
            if (options.in_child) options.in_child();
            if (options.under_shell) {
                setenv("PS1", "shell$ ", 1);
                execl("/bin/bash", "bash", "--norc", "--noprofile", "-i", static_cast<char*>(nullptr));
            }
            const auto exec_game = [] {
                execl(GULU_BINARY, GULU_BINARY, static_cast<char*>(nullptr));
                _exit(127);
            };
            if (options.own_job) run_as_job(exec_game);
            exec_game();
        }
        if (piped_) {
            close(answers[0]);
            (void)!write(answers[1], piped_answers.data(), piped_answers.size());
            close(answers[1]);
        }
    }

    ~PtyGame() {
        if (!exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(master_);
        vterm_free(vt_);
        std::filesystem::remove_all(dir_);
    }

    // Reads what the game drew for up to `ms`, answering as a terminal would.
    void pump(int ms) {
        send_replies_due(Clock::now());
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return;
        char buffer[8192];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) {
            std::this_thread::sleep_for(5ms);
            return;
        }
        const std::string chunk(buffer, static_cast<std::size_t>(n));
        log_ += chunk;
        scan_requests();
        vterm_input_write(vt_, chunk.data(), chunk.size());
    }

    bool wait_for(const std::string& text, std::chrono::milliseconds limit = 8000ms) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            if (screen().find(text) != std::string::npos) return true;
            pump(20);
        }
        return false;
    }

    bool wait_until_gone(const std::string& text, std::chrono::milliseconds limit = 3000ms) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            if (screen().find(text) == std::string::npos) return true;
            pump(20);
        }
        return false;
    }

    void settle(std::chrono::milliseconds pause) {
        const auto end = Clock::now() + pause;
        while (Clock::now() < end) pump(5);
    }

    void send(const std::string& bytes) { (void)!write(master_, bytes.data(), bytes.size()); }

    // What the terminal says of itself, as late as it is set to say it.
    void reply(const std::string& bytes) {
        if (hold_replies_)
            late_replies_.push_back({Clock::time_point::max(), bytes});
        else if (reply_delay_.count() == 0)
            send(bytes);
        else
            send_late(bytes);
    }
    // Behind whatever is still on its way.
    void send_late(const std::string& bytes) {
        Clock::time_point when = Clock::now() + reply_delay_;
        if (!late_replies_.empty()) when = std::max(when, late_replies_.back().first);
        late_replies_.push_back({when, bytes});
    }
    void release_replies() {
        for (auto& late : late_replies_) late.first = std::min(late.first, Clock::now());
        send_replies_due(Clock::now());
    }
    // What the player types.
    void typed(const std::string& bytes) {
        if (slow_link_)
            send_late(bytes);
        else
            send(bytes);
    }
    void send_replies_due(Clock::time_point now) {
        while (!late_replies_.empty() && late_replies_.front().first <= now) {
            send(late_replies_.front().second);
            late_replies_.erase(late_replies_.begin());
        }
    }

    // The window takes a new size: the game gets SIGWINCH.
    void resize(int new_columns, int new_rows) {
        columns = new_columns;
        rows = new_rows;
        vterm_set_size(vt_, rows, columns);
        winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
        ioctl(master_, TIOCSWINSZ, &size);
    }

    // The terminal forgets what the game drew (as the screen of a shell run
    // in between, or a terminal that clears its alternate screen).
    void forget_screen() {
        const std::string wipe = "\x1b[2J";
        vterm_input_write(vt_, wipe.data(), wipe.size());
    }

    // Sent as the game pops its keyboard flags: key reports still on their way.
    void on_pop(const std::string& bytes) { on_pop_ = bytes; }

    // Waits until the game stops (Ctrl+Z); false if it does not.
    bool wait_stopped(std::chrono::milliseconds limit = 3000ms) {
        int status = 0;
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            if (waitpid(pid_, &status, WNOHANG | WUNTRACED) == pid_) return WIFSTOPPED(status);
            pump(10);
        }
        return false;
    }

    // What the shell would read next from the terminal once the game is
    // stopped or gone (a line end is typed to finish the line).
    std::string left_for_the_shell() {
        send_replies_due(Clock::time_point::max());  // the terminal answers whether anyone waits or not
        const int slave = ::open(ptsname(master_), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (slave < 0) return "<no terminal>";
        send("\n");
        settle(100ms);
        std::string left;
        char buffer[512];
        for (ssize_t n; (n = read(slave, buffer, sizeof buffer)) > 0;) left.append(buffer, static_cast<std::size_t>(n));
        close(slave);
        return left;
    }

    const std::string& log() const { return log_; }

    // A key going down or up as win32-input-mode sends it (`vk`: the
    // virtual key, `code`: the character it types).
    static std::string record(int vk, char32_t code, bool down, int control_state = 0) {
        return "\x1b[" + std::to_string(vk) + ";0;" + std::to_string(code) + ";" + (down ? "1" : "0") + ";" +
               std::to_string(control_state) + ";1_";
    }
    static int virtual_key(char32_t code) {
        return code >= 'a' && code <= 'z' ? static_cast<int>(code - 'a' + 'A') : static_cast<int>(code);
    }
    bool win32_on() const { return win32_on_; }

    // A key tap as this terminal sends it (code: the unshifted character).
    void tap(char32_t code) {
        if (win32_on_) {
            typed(record(virtual_key(code), code, true));
            typed(record(virtual_key(code), code, false));
        } else if (kitty_depth_ > 0) {
            typed("\x1b[" + std::to_string(code) + "u");
            typed("\x1b[" + std::to_string(code) + ";1:3u");
        } else {
            typed(std::string(1, static_cast<char>(code)));
        }
    }

    // A typed answer: the prompt is read first, then the keys, then Enter,
    // once the terminal is in line mode (the game reads an answer then; keys
    // before it are dropped, however long a loaded machine takes to get
    // there). Over a slow link the keys go at once and come late, as typed,
    // behind the replies owed; with no reply to come behind, they wait too.
    void type_line(const std::string& line) {
        settle(typing_pause);
        if (piped_) return;
        const bool behind_replies = slow_link_ && reply_delay_.count() > 0;
        if (!behind_replies) wait_for_line_mode();
        typed(line + "\r");
    }
    // The game reads a typed answer: the terminal is in line mode.
    void wait_for_line_mode() {
        const auto end = Clock::now() + 8000ms;
        while (Clock::now() < end && (modes().c_lflag & ICANON) == 0) pump(5);
    }

    // Exit status (or -signal) once the game is gone.
    int wait_exit(std::chrono::milliseconds limit = 5000ms) {
        const auto end = Clock::now() + limit;
        int status = 0;
        while (Clock::now() < end) {
            pump(10);
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                settle(50ms);  // the last bytes
                return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            }
        }
        return 1000;
    }

    pid_t pid() const { return pid_; }
    const std::string& dir() const { return dir_; }

    std::string screen() const {
        std::string text(16 * rows * columns, '\0');
        const VTermRect all{0, rows, 0, columns};
        text.resize(vterm_screen_get_text(screen_, text.data(), text.size(), all));
        return text;
    }

    // Any cell on the screen drawn in this ANSI colour.
    bool shows_colour(int ansi) const {
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x) {
                VTermScreenCell cell;
                vterm_screen_get_cell(screen_, VTermPos{y, x}, &cell);
                if (cell.chars[0] && VTERM_COLOR_IS_INDEXED(&cell.fg) && cell.fg.indexed.idx == ansi) return true;
            }
        return false;
    }

    // Everything a player's terminal needs back after the game.
    void expect_handed_back() const {
        termios now{};
        ASSERT_EQ(tcgetattr(master_, &now), 0);
        EXPECT_EQ(now.c_iflag, modes_before_.c_iflag);
        EXPECT_EQ(now.c_oflag, modes_before_.c_oflag);
        EXPECT_EQ(now.c_lflag, modes_before_.c_lflag);
        EXPECT_EQ(now.c_cc[VMIN], modes_before_.c_cc[VMIN]);
        EXPECT_EQ(now.c_cc[VTIME], modes_before_.c_cc[VTIME]);
        EXPECT_TRUE(caret_visible_);
        EXPECT_FALSE(alternate_screen_);
        EXPECT_EQ(screen().substr(0, before_start.size()), before_start);  // the main screen is back
        EXPECT_EQ(kitty_depth_, 0);
        EXPECT_FALSE(win32_on_);
        EXPECT_GE(last("\x1b>"), last("\x1b="));              // keypad back to normal
        EXPECT_GE(last("\x1b[?2026l"), last("\x1b[?2026h"));  // no frame left open (or none drawn)
        VTermValue fg;
        vterm_state_get_penattr(vterm_obtain_state(vt_), VTERM_ATTR_FOREGROUND, &fg);
        EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&fg.color));
    }

    bool used_kitty_flags() const { return log_.find("\x1b[>11u") != std::string::npos; }
    int kitty_depth() const { return kitty_depth_; }
    bool alternate_screen() const { return alternate_screen_; }
    termios modes() const {
        termios now{};
        tcgetattr(master_, &now);
        return now;
    }
    void set_modes(const termios& modes) { tcsetattr(master_, TCSANOW, &modes); }
    const termios& modes_before() const { return modes_before_; }
    // The first row of the screen, right-trimmed.
    std::string first_row() const {
        const std::string all = screen();
        return all.substr(0, all.find('\n'));
    }

private:
    std::ptrdiff_t last(const std::string& s) const {
        const std::size_t at = log_.rfind(s);
        return at == std::string::npos ? -1 : static_cast<std::ptrdiff_t>(at);
    }

    // The kitty keyboard requests, in order: query, push, pop.
    void scan_requests() {
        for (;;) {
            const std::size_t start = log_.find("\x1b[", scanned_);
            if (start == std::string::npos) {
                scanned_ = log_.size() > 0 && log_.back() == '\x1b' ? log_.size() - 1 : log_.size();
                return;
            }
            std::size_t end = start + 2;
            while (end < log_.size() && !(log_[end] >= 0x40 && log_[end] <= 0x7E)) ++end;
            if (end == log_.size()) {
                scanned_ = start;
                return;
            }
            const std::string body = log_.substr(start + 2, end - start - 2);
            if (win32_ && body == "?9001$" && log_[end] == 'p')
                reply("\x1b[?9001;" + std::string(win32_on_ ? "1" : "2") + "$y");
            if (win32_ && body == "?9001" && (log_[end] == 'h' || log_[end] == 'l')) win32_on_ = log_[end] == 'h';
            if (log_[end] == 'u' && kitty_) {
                if (body == "?") reply("\x1b[?" + std::to_string(kitty_depth_ > 0 ? 11 : 0) + "u");
                if (body[0] == '>') ++kitty_depth_;
                if (body[0] == '<') {
                    kitty_depth_ = std::max(0, kitty_depth_ - 1);  // popping an empty stack resets it
                    send(std::exchange(on_pop_, std::string()));
                }
            }
            int asked_rows = 0, asked_columns = 0;
            if (log_[end] == 't' && honours_resize_ &&
                std::sscanf(body.c_str(), "8;%d;%d", &asked_rows, &asked_columns) == 2)
                resize(asked_columns, asked_rows);
            scanned_ = end + 1;
        }
    }

    static void on_reply(const char* s, std::size_t len, void* user) {
        auto* game = static_cast<PtyGame*>(user);
        const std::string reply(s, len);
        if (!game->answers_device_query_ && reply.size() > 3 && reply.rfind("\x1b[?", 0) == 0 && reply.back() == 'c')
            return;
        if (reply.rfind("\x1b[?9001;", 0) == 0) return;  // answered as this terminal does, above
        game->reply(reply);
    }

    static int on_property(VTermProp prop, VTermValue* val, void* user) {
        auto* game = static_cast<PtyGame*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) game->caret_visible_ = val->boolean;
        if (prop == VTERM_PROP_ALTSCREEN) game->alternate_screen_ = val->boolean;
        return 1;
    }

    bool kitty_;
    bool win32_;
    bool win32_on_ = false;
    bool piped_;
    int columns;
    int rows;
    bool answers_device_query_;
    std::chrono::milliseconds reply_delay_;
    bool slow_link_;
    bool hold_replies_;
    bool honours_resize_;
    std::vector<std::pair<Clock::time_point, std::string>> late_replies_;
    std::string on_pop_;
    std::string dir_;
    VTerm* vt_;
    VTermScreen* screen_;
    termios modes_before_{};
    int master_ = -1;
    pid_t pid_ = -1;
    bool exited_ = false;
    std::string log_;
    std::size_t scanned_ = 0;
    int kitty_depth_ = 0;
    bool caret_visible_ = true;
    bool alternate_screen_ = false;
};

// Agreement, box, load code, difficulty, chapter 1, level 0: the game ends with 0.
void play_to_the_level_prompt_and_leave(PtyGame& game) {
    ASSERT_TRUE(game.wait_for("用户协议"));
    EXPECT_TRUE(game.wait_for("游戏将在3秒后开始"));
    EXPECT_TRUE(game.shows_colour(1)) << "the red part";
    ASSERT_TRUE(game.wait_for("游戏将在1秒后开始", 3000ms));
    ASSERT_TRUE(game.wait_for("用户协议确认", 3000ms));
    EXPECT_TRUE(game.wait_for("[ 确定 ]"));
    game.settle(typing_pause);
    game.tap('\r');
    ASSERT_TRUE(game.wait_until_gone("用户协议确认"));
    ASSERT_TRUE(game.wait_for("请输入您的读档码"));
    game.type_line("aaafaaa");
    ASSERT_TRUE(game.wait_for("读档成功!"));
    ASSERT_TRUE(game.wait_for("3.困难模式", 3000ms));
    game.type_line("3");
    ASSERT_TRUE(game.wait_for("第一章节"));
    game.tap('a');
    ASSERT_TRUE(game.wait_for("请选择关卡进行游玩"));
    game.type_line("0");
    EXPECT_EQ(game.wait_exit(), 0);
}

TEST(PtyGame, KittyTerminalPlaysToTheEndAndIsHandedBack) {
    PtyGame game(PtyGame::kitty);
    play_to_the_level_prompt_and_leave(game);
    EXPECT_TRUE(game.used_kitty_flags());
    game.expect_handed_back();
}

TEST(PtyGame, LegacyTerminalPlaysToTheEndAndIsHandedBack) {
    PtyGame game(PtyGame::legacy);
    play_to_the_level_prompt_and_leave(game);
    EXPECT_FALSE(game.used_kitty_flags());
    game.expect_handed_back();
}

// The track's player cell: characters before 我 on the row with the door.
int player_cell(const std::string& screen) {
    std::size_t start = 0;
    for (std::size_t end; (end = screen.find('\n', start)) != std::string::npos || start < screen.size();
         start = end + 1) {
        if (end == std::string::npos) end = screen.size();
        const std::string row = screen.substr(start, end - start);
        const std::size_t at = row.find("我");
        if (row.find("门") == std::string::npos || at == std::string::npos) continue;
        return static_cast<int>(std::count_if(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(at),
                                              [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    }
    return -1;
}

// Level 5 in a terminal speaking win32-input-mode: every key goes down and up
// as a record, so a hold lasts exactly as long as the key is down, with no
// auto-repeat needed; typed answers go without it.
TEST(PtyGame, Win32InputModeTerminalPlaysLevel5WithExactHolds) {
    PtyGame game(PtyGame::win32);
    ASSERT_TRUE(game.wait_for("用户协议确认", 10000ms));
    EXPECT_TRUE(game.win32_on());
    game.settle(typing_pause);
    game.tap('\r');
    ASSERT_TRUE(game.wait_for("请输入您的读档码"));
    EXPECT_FALSE(game.win32_on()) << "a typed answer is read in the terminal's own mode";
    game.type_line("aaafaaa");
    ASSERT_TRUE(game.wait_for("3.困难模式", 5000ms));
    game.type_line("3");
    ASSERT_TRUE(game.wait_for("第一章节"));
    game.tap('a');
    ASSERT_TRUE(game.wait_for("请选择关卡进行游玩"));
    game.type_line("5");
    game.settle(500ms);
    if (game.screen().find("是否继续闯关") != std::string::npos) game.type_line("1");
    ASSERT_TRUE(game.wait_for("门", 20000ms)) << game.screen();
    ASSERT_EQ(player_cell(game.screen()), 0);
    EXPECT_TRUE(game.win32_on());
    game.tap('1');  // the hidden spike and spring are cleared
    game.tap('9');
    game.settle(100ms);

    // A short hold, then nothing: the player stops where the key came up.
    game.send(PtyGame::record('D', 'd', true));
    game.settle(60ms);
    game.send(PtyGame::record('D', 'd', false));
    game.settle(200ms);
    const int after_short = player_cell(game.screen());
    game.settle(300ms);
    EXPECT_EQ(player_cell(game.screen()), after_short) << "the key stayed held after it came up";
    std::printf("[ figures  ] win32-input-mode: a 60 ms hold moved %d cells\n", after_short);
    EXPECT_GE(after_short, 1);
    EXPECT_LE(after_short, 8);

    // A long hold with no repeats reaches the door (the estimate would stop
    // after a tap's few cells).
    const auto start = Clock::now();
    game.send(PtyGame::record('D', 'd', true));
    const bool reached = game.wait_for("恭喜获得成就", 3000ms);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    game.send(PtyGame::record('D', 'd', false));
    ASSERT_TRUE(reached) << game.screen();
    std::printf("[ figures  ] win32-input-mode: the door %d cells on reached in %.0f ms of holding\n", 10 - after_short,
                ms);

    ASSERT_TRUE(game.wait_for("第一章节", 20000ms)) << game.screen();  // back at the menu
    game.tap('a');
    ASSERT_TRUE(game.wait_for("请选择关卡进行游玩")) << game.screen();
    game.type_line("0");
    EXPECT_EQ(game.wait_exit(), 0);
    game.expect_handed_back();
}

TEST(PtyGame, AnswersFromAPipeAndKeysFromTheTerminal) {
    PtyGame game(PtyGame::legacy, "aaafaaa\n3\n0\n");
    ASSERT_TRUE(game.wait_for("用户协议确认", 6000ms));
    game.settle(typing_pause);
    game.tap('\r');
    ASSERT_TRUE(game.wait_for("第一章节", 3000ms));
    game.tap('a');
    EXPECT_EQ(game.wait_exit(), 0);
    game.expect_handed_back();
}

TEST(PtyGame, SignalsInTheMiddleOfAScreenHandTheTerminalBack) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        PtyGame game(PtyGame::kitty);
        ASSERT_TRUE(game.wait_for("用户协议"));
        game.settle(100ms);
        kill(game.pid(), sig);
        EXPECT_EQ(game.wait_exit(), -sig);
        game.expect_handed_back();
    }
}

TEST(PtyGame, CtrlCInterruptsUnderKittyFlagsWin32InputModeAndInLegacyMode) {
    for (auto keyboard : {PtyGame::kitty, PtyGame::win32, PtyGame::legacy}) {
        PtyGame game(keyboard);
        ASSERT_TRUE(game.wait_for("用户协议"));
        game.settle(100ms);
        const char* ctrl_c[] = {"\x1b[99;5u", "\x03", "\x1b[17;29;0;1;8;1_\x1b[67;46;3;1;8;1_"};
        game.send(ctrl_c[keyboard == PtyGame::kitty ? 0 : keyboard == PtyGame::legacy ? 1 : 2]);
        EXPECT_EQ(game.wait_exit(), -SIGINT);
        game.expect_handed_back();
    }
}

Options as_a_job() {
    Options options;
    options.own_job = true;
    return options;
}

TEST(PtyGame, CtrlZSuspendsWithTheTerminalBackAndFgRedraws) {
    for (auto keyboard : {PtyGame::kitty, PtyGame::win32}) {
        PtyGame game(keyboard, as_a_job());
        ASSERT_TRUE(game.wait_for("用户协议"));
        game.settle(100ms);
        game.send(keyboard == PtyGame::kitty ? "\x1b[122;5u" : "\x1b[90;44;26;1;8;1_");
        int status = 0;
        const auto end = Clock::now() + 3s;
        while (Clock::now() < end && waitpid(game.pid(), &status, WNOHANG | WUNTRACED) == 0) game.pump(10);
        ASSERT_TRUE(WIFSTOPPED(status));
        game.settle(50ms);
        game.expect_handed_back();
        kill(game.pid(), SIGCONT);
        EXPECT_TRUE(game.wait_for("用户协议"));  // drawn again on the alternate screen
        if (keyboard == PtyGame::win32) {
            EXPECT_TRUE(game.win32_on());
        }
        kill(game.pid(), SIGTERM);
        EXPECT_EQ(game.wait_exit(), -SIGTERM);
    }
}

TEST(PtyGame, WithoutATerminalItSaysSoAndEndsWithOne) {
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();  // no controlling terminal
        const int null = ::open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(err[1], 2);
        execl(GULU_BINARY, GULU_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(err[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(said.find("this game needs a terminal"), std::string::npos);
    EXPECT_NE(said.find("终端"), std::string::npos);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
}

void no_core_files() {
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

TEST(PtyGame, EverySignalThatEndsTheGameHandsTheTerminalBack) {
    for (int sig : {SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS, SIGRTMIN + 2}) {
        PtyGame game(PtyGame::kitty, run_first(no_core_files));
        ASSERT_TRUE(game.wait_for("用户协议")) << sig;
        game.settle(100ms);
        kill(game.pid(), sig);
        EXPECT_EQ(game.wait_exit(), -sig) << sig;
        game.expect_handed_back();
    }
}

TEST(PtyGame, AWriteErrorSignalDoesNotEndTheGame) {
    for (int sig : {SIGPIPE, SIGXFSZ}) {
        PtyGame game(PtyGame::legacy);
        ASSERT_TRUE(game.wait_for("用户协议"));
        kill(game.pid(), sig);
        EXPECT_TRUE(game.wait_for("用户协议确认", 6000ms)) << sig;
        kill(game.pid(), SIGTERM);
        EXPECT_EQ(game.wait_exit(), -SIGTERM);
    }
}

// A second signal while the first one is giving the terminal back (here the
// terminal is slow to answer the fence after the flags are popped) must not
// cut the restore short.
TEST(PtyGame, ASecondSignalDuringTheRestoreWaitsForIt) {
    Options options;
    options.answers_device_query = false;
    PtyGame game(PtyGame::kitty, options);
    ASSERT_TRUE(game.wait_for("用户协议", 8000ms));
    game.settle(100ms);
    kill(game.pid(), SIGTERM);
    std::this_thread::sleep_for(50ms);
    kill(game.pid(), SIGINT);
    const int status = game.wait_exit();
    EXPECT_TRUE(status == -SIGTERM || status == -SIGINT) << status;
    game.expect_handed_back();
}

// The exit entry of the main menu, from the difficulty prompt on.
void leave_through_the_exit_entry(PtyGame& game) {
    ASSERT_TRUE(game.wait_for("第一章节", 3000ms));
    for (const char* box : {"第二章节", "进入设置页面", "查看成就", "进入商店", "退出游戏"}) {
        game.settle(150ms);
        game.tap('d');
        ASSERT_TRUE(game.wait_for(box, 3000ms)) << box;
    }
    game.settle(150ms);
    game.tap('a');
}

TEST(PtyGame, ASaveThatCannotBeWrittenShowsTheCodeAndKeepsTheOldFile) {
    const auto no_file_growth = [] {
        if (std::FILE* old = std::fopen("userdata.tmp", "w")) {
            std::fputs("baafaaa", old);
            std::fclose(old);
        }
        const rlimit none{0, 0};
        setrlimit(RLIMIT_FSIZE, &none);
    };
    PtyGame game(PtyGame::legacy, run_first(no_file_growth));
    ASSERT_TRUE(game.wait_for("用户协议确认", 8000ms));
    game.settle(typing_pause);
    game.tap('\r');
    ASSERT_TRUE(game.wait_for("请输入您的读档码"));
    game.type_line("daafaaa");
    ASSERT_TRUE(game.wait_for("3.困难模式", 3000ms));
    game.type_line("3");
    leave_through_the_exit_entry(game);
    ASSERT_TRUE(game.wait_for("存档失败,请记下读档码:daafaaa", 20000ms));
    EXPECT_EQ(game.wait_exit(8000ms), 0);
    game.expect_handed_back();
    const std::filesystem::path dir = game.dir();
    std::ifstream old_save(dir / "userdata.tmp");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old_save), {}), "baafaaa");
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) files += entry.path().filename() != "game";
    EXPECT_EQ(files, 1) << "a temporary file was left";
}

// Ctrl+C or a closed window while the credits roll: the save made at the
// exit entry is already in the file.
TEST(PtyGame, ASignalDuringTheCreditsKeepsTheNewSave) {
    for (int sig : {SIGINT, SIGHUP}) {
        const auto older_save = [] {
            if (std::FILE* old = std::fopen("userdata.tmp", "w")) {
                std::fputs("aaafaaa", old);
                std::fclose(old);
            }
        };
        PtyGame game(PtyGame::legacy, run_first(older_save));
        ASSERT_TRUE(game.wait_for("用户协议确认", 8000ms));
        game.settle(typing_pause);
        game.tap('\r');
        ASSERT_TRUE(game.wait_for("请输入您的读档码"));
        game.type_line("baafaaa");
        ASSERT_TRUE(game.wait_for("3.困难模式", 3000ms));
        game.type_line("3");
        leave_through_the_exit_entry(game);
        ASSERT_TRUE(game.wait_for("产品名称", 8000ms)) << "the credits roll";
        EXPECT_EQ(game.screen().find("感谢游玩,记得一键三连哦"), std::string::npos) << "still rolling";
        kill(game.pid(), sig);
        EXPECT_EQ(game.wait_exit(), -sig);
        game.expect_handed_back();
        std::ifstream save(std::filesystem::path(game.dir()) / "userdata.tmp");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(save), {}), "baafaaa") << sig;
    }
}

TEST(PtyGame, ANonBlockingStandardInputStillWaitsForTheAnswers) {
    const auto non_blocking = [] { fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK); };
    for (auto keyboard : {PtyGame::kitty, PtyGame::legacy}) {
        PtyGame game(keyboard, run_first(non_blocking));
        play_to_the_level_prompt_and_leave(game);
        game.expect_handed_back();
    }
}

TEST(PtyGame, CtrlZAtATypedPromptAndFgDrawTheScreenAgain) {
    PtyGame game(PtyGame::legacy, as_a_job());
    ASSERT_TRUE(game.wait_for("用户协议确认", 8000ms));
    game.settle(typing_pause);
    game.tap('\r');
    ASSERT_TRUE(game.wait_for("请输入您的读档码"));
    game.settle(typing_pause);
    game.send("\x1a");
    ASSERT_TRUE(game.wait_stopped());
    game.settle(50ms);
    game.expect_handed_back();
    game.forget_screen();
    kill(game.pid(), SIGCONT);
    EXPECT_TRUE(game.wait_for("请输入您的读档码", 3000ms)) << game.screen();
    game.type_line("aaafaaa");
    EXPECT_TRUE(game.wait_for("读档成功!"));
    kill(game.pid(), SIGTERM);
    EXPECT_EQ(game.wait_exit(), -SIGTERM);
}

// Kitty sends the release of Ctrl+Z after the press; when it is still on its
// way as the flags are popped, it must not end up typed into the shell.
TEST(PtyGame, CtrlZUnderKittyFlagsLeavesNoKeyReportsForTheShell) {
    PtyGame game(PtyGame::kitty, as_a_job());
    ASSERT_TRUE(game.wait_for("用户协议"));
    game.settle(100ms);
    game.on_pop("\x1b[122;5:3u");
    game.send("\x1b[122;5u");
    ASSERT_TRUE(game.wait_stopped());
    game.settle(50ms);
    game.expect_handed_back();
    EXPECT_EQ(game.left_for_the_shell(), "\n");
    kill(game.pid(), SIGCONT);
    EXPECT_TRUE(game.wait_for("用户协议"));
    kill(game.pid(), SIGTERM);
    EXPECT_EQ(game.wait_exit(), -SIGTERM);
}

TEST(PtyGame, LeavingUnderKittyFlagsLeavesNoKeyReportsForTheShell) {
    PtyGame game(PtyGame::kitty);
    ASSERT_TRUE(game.wait_for("用户协议"));
    game.settle(100ms);
    game.on_pop("\x1b[99;5:3u");
    game.send("\x1b[99;5u");  // Ctrl+C
    EXPECT_EQ(game.wait_exit(), -SIGINT);
    game.expect_handed_back();
    EXPECT_EQ(game.left_for_the_shell(), "\n");
}

TEST(PtyGame, PipedAnswersCannotDriveTheTerminal) {
    PtyGame game(PtyGame::legacy, "\033]2;X\007\033[?1049laaafaaa\n3\n0\n");
    ASSERT_TRUE(game.wait_for("用户协议确认", 8000ms));
    game.settle(typing_pause);
    game.tap('\r');
    ASSERT_TRUE(game.wait_for("第一章节", 3000ms));
    // The load page clears right after the answer, before any frame shows its
    // echo; what matters is that none of it reaches the terminal raw.
    game.tap('a');
    EXPECT_EQ(game.wait_exit(), 0);
    EXPECT_EQ(game.log().find("\033]2;X"), std::string::npos);
    const std::string leave = "\x1b[?1049l";
    EXPECT_EQ(game.log().find(leave), game.log().rfind(leave)) << "left the alternate screen early";
    game.expect_handed_back();
}

TEST(PtyGame, WithoutVtSequencesItSaysSoAndEndsWithOne) {
    const char* const names[] = {"dumb", "", nullptr};
    for (const char* name : names) {
        PtyGame game(PtyGame::legacy, run_first([name] {
                         if (name)
                             setenv("TERM", name, 1);
                         else
                             unsetenv("TERM");
                     }));
        EXPECT_EQ(game.wait_exit(), 1) << (name ? name : "no TERM");
        EXPECT_NE(game.log().find("this game needs a terminal that understands VT sequences"), std::string::npos);
        EXPECT_EQ(game.log().find('\x1b'), std::string::npos) << "sent an escape sequence";
    }
}

TEST(PtyGame, ASmallWindowIsToldOnceAndTheGameGoesOnWhenItGrowsOrOnEnter) {
    for (bool grow : {true, false}) {
        Options options;
        options.columns = 80;
        options.rows = 24;
        PtyGame game(PtyGame::legacy, options);
        ASSERT_TRUE(game.wait_for("the game needs 84x"));
        EXPECT_TRUE(game.wait_for("The window is 80x24"));
        EXPECT_NE(game.log().find("\x1b[8;24;84t"), std::string::npos) << "the terminal was not asked to resize";
        game.settle(300ms);
        EXPECT_EQ(game.screen().find("用户协议"), std::string::npos) << "went on by itself";
        if (grow) {
            game.resize(90, 28);
            game.settle(200ms);
            game.resize(100, 30);
        } else {
            game.tap('\r');
        }
        EXPECT_TRUE(game.wait_for("用户协议"));
        EXPECT_EQ(game.screen().find("the game needs"), std::string::npos);
        kill(game.pid(), SIGTERM);
        EXPECT_EQ(game.wait_exit(), -SIGTERM);
    }
}

TEST(PtyGame, ANewWindowSizeRepaintsTheScreen) {
    PtyGame game(PtyGame::legacy);
    ASSERT_TRUE(game.wait_for("用户协议确认", 8000ms));
    game.forget_screen();
    game.resize(110, 32);
    EXPECT_TRUE(game.wait_for("用户协议确认", 2000ms));
    kill(game.pid(), SIGTERM);
    EXPECT_EQ(game.wait_exit(), -SIGTERM);
}

// Started by the terminal window itself (as from the desktop menu) the game
// leads its session: no shell could continue it, so Ctrl+Z must not freeze it.
TEST(PtyGame, CtrlZDoesNothingWhereNoShellCouldContinueTheGame) {
    for (auto keyboard : {PtyGame::kitty, PtyGame::legacy}) {
        SCOPED_TRACE(keyboard == PtyGame::kitty ? "kitty" : "legacy");
        PtyGame game(keyboard);
        ASSERT_TRUE(game.wait_for("用户协议"));
        game.settle(100ms);
        game.send(keyboard == PtyGame::kitty ? "\x1b[122;5u" : "\x1a");
        EXPECT_TRUE(game.wait_for("用户协议确认", 8000ms)) << "stopped for good";
        game.settle(typing_pause);
        game.tap('\r');
        EXPECT_TRUE(game.wait_for("请输入您的读档码")) << game.screen();
        kill(game.pid(), SIGTERM);
        EXPECT_EQ(game.wait_exit(), -SIGTERM);
        game.expect_handed_back();
    }
}

// A job-control shell runs a wrapper (as make runs the game): Ctrl+Z read as a
// kitty key stops the whole job, so the shell gets the terminal back, and fg
// resumes the game; Ctrl+C ends the wrapper with it, as the terminal would.
TEST(PtyGame, KittyCtrlZAndCtrlCReachTheWholeJobUnderAWrapper) {
    Options options;
    options.under_shell = true;
    PtyGame shell(PtyGame::kitty, options);
    ASSERT_TRUE(shell.wait_for("shell$"));
    shell.send("sh -c '\"$0\"; echo wrapper-$((6*7))' " + game_typed_at_a_shell() + "\r");
    ASSERT_TRUE(shell.wait_for("用户协议"));
    shell.settle(100ms);
    shell.send("\x1b[122;5u");  // Ctrl+Z
    ASSERT_TRUE(shell.wait_for("Stopped")) << shell.screen();
    EXPECT_EQ(shell.kitty_depth(), 0);
    shell.send("fg\r");
    EXPECT_TRUE(shell.wait_for("用户协议")) << shell.screen();
    EXPECT_EQ(shell.kitty_depth(), 1);
    shell.settle(100ms);
    shell.send("\x1b[99;5u");  // Ctrl+C
    ASSERT_TRUE(shell.wait_until_gone("用户协议"));
    shell.send("echo back-$((6*7))\r");
    EXPECT_TRUE(shell.wait_for("back-42")) << shell.screen() << "\n----\n" << testing::PrintToString(shell.log());
    EXPECT_EQ(shell.screen().find("wrapper-42"), std::string::npos) << "the wrapper went on after Ctrl+C";
    EXPECT_EQ(shell.kitty_depth(), 0);
}

// Stopped from outside while a shell (here the test) put the terminal back in
// line mode with echo and wiped the screen: SIGCONT brings back raw mode, the
// keyboard flags (pushed once) and the screen, and keys work again.
TEST(PtyGame, StoppedFromOutsideAndContinuedTheGameTakesTheTerminalAgain) {
    for (auto keyboard : {PtyGame::kitty, PtyGame::legacy}) {
        SCOPED_TRACE(keyboard == PtyGame::kitty ? "kitty" : "legacy");
        PtyGame game(keyboard);
        ASSERT_TRUE(game.wait_for("用户协议确认", 8000ms));
        kill(game.pid(), SIGSTOP);
        ASSERT_TRUE(game.wait_stopped());
        game.set_modes(game.modes_before());
        game.forget_screen();
        kill(game.pid(), SIGCONT);
        EXPECT_TRUE(game.wait_for("用户协议确认", 3000ms)) << game.screen();
        EXPECT_EQ(game.modes().c_lflag & (ICANON | ECHO), 0u);
        EXPECT_EQ(game.kitty_depth(), keyboard == PtyGame::kitty ? 1 : 0);
        game.settle(typing_pause);
        game.tap('\r');
        EXPECT_TRUE(game.wait_for("请输入您的读档码")) << game.screen();
        kill(game.pid(), SIGTERM);
        // Leaving waits for owed replies (up to 5 s after the last question).
        EXPECT_EQ(game.wait_exit(15000ms), -SIGTERM);
        game.expect_handed_back();
    }
}

// A save cut short by SIGKILL left its temporary file; the next save takes it
// away, and nothing else that only looks like one.
TEST(PtyGame, TheNextSaveRemovesATemporaryFileLeftByAKilledSave) {
    const auto leftovers = [] {
        std::ofstream("userdata.tmp.unfinished-save-ab3xyz012345") << "caafaaa";
        std::ofstream("userdata.tmp.Ab3xYz") << "the player's";
        std::ofstream("userdata.tmp.backup") << "the player's";
        std::ofstream("userdata.tmp.unfinished-save-ab3xy-012345") << "odd";
        std::ofstream("other.tmp.unfinished-save-ab3xyz012345") << "other";
        std::filesystem::create_directory("userdata.tmp.unfinished-save-folder000001");
        std::ofstream("target") << "target";
        std::filesystem::create_symlink("target", "userdata.tmp.unfinished-save-link00000001");
    };
    PtyGame game(PtyGame::legacy, run_first(leftovers));
    ASSERT_TRUE(game.wait_for("用户协议确认", 8000ms));
    game.settle(typing_pause);
    game.tap('\r');
    ASSERT_TRUE(game.wait_for("请输入您的读档码"));
    game.type_line("daafaaa");
    ASSERT_TRUE(game.wait_for("3.困难模式", 3000ms));
    game.type_line("3");
    leave_through_the_exit_entry(game);
    EXPECT_EQ(game.wait_exit(30000ms), 0);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(game.dir()))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    const std::vector<std::string> kept = {"other.tmp.unfinished-save-ab3xyz012345",
                                           "target",
                                           "userdata.tmp",
                                           "userdata.tmp.Ab3xYz",
                                           "userdata.tmp.backup",
                                           "userdata.tmp.unfinished-save-ab3xy-012345",
                                           "userdata.tmp.unfinished-save-folder000001",
                                           "userdata.tmp.unfinished-save-link00000001"};
    std::vector<std::string> expected = kept;
    if (std::find(left.begin(), left.end(), "game") != left.end()) expected.insert(expected.begin(), "game");
    EXPECT_EQ(left, expected);
    std::ifstream save(std::filesystem::path(game.dir()) / "userdata.tmp");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(save), {}), "daafaaa");
}

// Standard descriptors closed at start (gulu <&-, >&-): the terminal is not
// taken for a redirected one; answers are typed and end with Enter.
TEST(PtyGame, ClosedStandardDescriptorsStillGiveTypedAnswersAndTheScreen) {
    const std::vector<std::vector<int>> closed_sets = {{0}, {1}, {0, 1, 2}};
    for (const std::vector<int>& closed : closed_sets) {
        SCOPED_TRACE(testing::PrintToString(closed));
        PtyGame game(PtyGame::legacy, run_first([closed] {
                         for (int fd : closed) close(fd);
                     }));
        play_to_the_level_prompt_and_leave(game);
        game.expect_handed_back();
    }
}

TEST(PtyGame, ADebugLogPathNamingAFifoDoesNotHoldUpTheGame) {
    PtyGame game(PtyGame::legacy, run_first([] {
                     mkfifo("debug.fifo", 0600);
                     setenv("GULU_DEBUG", "debug.fifo", 1);
                 }));
    EXPECT_TRUE(game.wait_for("用户协议", 5000ms)) << game.screen();
    EXPECT_NE(game.log().find("debug.fifo: not a regular file"), std::string::npos) << game.log();
    kill(game.pid(), SIGTERM);
    EXPECT_EQ(game.wait_exit(), -SIGTERM);
}

// A terminal slow to answer the start-up queries, and a signal before the
// answers came: the game waits for them, so the shell gets none.
TEST(PtyGame, AnEarlySignalLeavesNoRepliesForTheShell) {
    for (auto keyboard : {PtyGame::kitty, PtyGame::legacy})
        for (auto delay : {150ms, 600ms, 1000ms, 3000ms}) {
            SCOPED_TRACE(std::string(keyboard == PtyGame::kitty ? "kitty" : "legacy") + ", replies " +
                         std::to_string(delay.count()) + " ms late");
            Options options;
            options.reply_delay = delay;
            PtyGame game(keyboard, options);
            const auto end = Clock::now() + 5s;
            while (Clock::now() < end && game.log().find("\x1b[c") == std::string::npos) game.pump(1);
            ASSERT_NE(game.log().find("\x1b[c"), std::string::npos);
            kill(game.pid(), SIGTERM);
            EXPECT_EQ(game.wait_exit(delay + 5000ms), -SIGTERM);
            game.expect_handed_back();
            EXPECT_EQ(game.left_for_the_shell(), "\n");
        }
}

// From a 10x3 window: the notice starts at its first line; after Enter the
// game plays there, and once the window is enlarged the next screens use it.
TEST(PtyGame, AWindowEnlargedAfterStartIsUsedByTheNextScreens) {
    Options options;
    options.columns = 10;
    options.rows = 3;
    PtyGame game(PtyGame::legacy, options);
    ASSERT_TRUE(game.wait_for("窗口太小"));
    EXPECT_EQ(game.first_row().rfind("窗口太小", 0), 0u) << game.screen();
    game.resize(60, 3);
    EXPECT_TRUE(game.wait_for("现在是 60x3")) << game.screen();
    EXPECT_EQ(game.first_row().rfind("窗口太小", 0), 0u) << game.screen();
    EXPECT_NE(game.screen().find("请放大窗口"), std::string::npos) << game.screen();
    game.resize(10, 3);
    ASSERT_TRUE(game.wait_until_gone("现在是 60x3"));
    game.settle(typing_pause);
    game.tap('\r');
    game.settle(300ms);
    game.resize(100, 30);
    ASSERT_TRUE(game.wait_for("用户协议确认", 8000ms)) << game.screen();
    game.settle(typing_pause);
    game.tap('\r');
    EXPECT_TRUE(game.wait_for("请输入您的读档码")) << game.screen();
    kill(game.pid(), SIGTERM);
    EXPECT_EQ(game.wait_exit(), -SIGTERM);
}

// Too small at start: the terminal is asked to resize; one that does so never
// shows the notice.
TEST(PtyGame, ATerminalThatHonoursTheResizeRequestShowsNoSizeNotice) {
    Options options;
    options.columns = 80;
    options.rows = 24;
    options.honours_resize = true;
    PtyGame game(PtyGame::legacy, options);
    ASSERT_TRUE(game.wait_for("用户协议"));
    EXPECT_NE(game.log().find("\x1b[8;24;84t"), std::string::npos);
    EXPECT_EQ(game.log().find("窗口太小"), std::string::npos);
    kill(game.pid(), SIGTERM);
    EXPECT_EQ(game.wait_exit(), -SIGTERM);
}

}  // namespace

namespace {

// ---- replies that come late, input that never ends, stops from outside ----

std::string saved_code(const PtyGame& game) {
    std::ifstream save(std::filesystem::path(game.dir()) / "userdata.tmp");
    return std::string(std::istreambuf_iterator<char>(save), {});
}

// From the menu to the exit entry, whose save is made before the credits roll.
void save_through_the_exit_entry(PtyGame& game, std::chrono::milliseconds patience) {
    for (const char* box : {"第二章节", "进入设置页面", "查看成就", "进入商店", "退出游戏"}) {
        game.settle(150ms);
        game.tap('d');
        ASSERT_TRUE(game.wait_for(box, patience)) << box;
    }
    game.settle(150ms);
    game.tap('a');
    ASSERT_TRUE(game.wait_for("产品名称", patience + 8000ms)) << "the credits roll";
}

struct LateReply {
    PtyGame::Keyboard keyboard;
    int ms;  // how late every reply comes; -1: device attributes are never answered
};

std::string keyboard_name(PtyGame::Keyboard keyboard) {
    return keyboard == PtyGame::kitty ? "kitty" : keyboard == PtyGame::win32 ? "win32" : "legacy";
}

std::string describe(const LateReply& late) {
    return keyboard_name(late.keyboard) + ", replies " +
           (late.ms < 0 ? std::string("never") : std::to_string(late.ms) + " ms late");
}

class LateReplies : public testing::TestWithParam<LateReply> {};

// A slow link: the terminal's replies, and the keys typed after them, come
// late and in order. Before each typed answer under the kitty flags the game
// asks for a reply behind the keys still on their way; that reply is never
// echoed into the answer: the load code, the difficulty and a level number
// read as typed, the save holds the code, and the next program reading the
// terminal finds nothing left.
TEST_P(LateReplies, NeverEnterATypedAnswerNorReachTheShell) {
    const LateReply late = GetParam();
    SCOPED_TRACE(describe(late));
    Options options;
    options.slow_link = true;
    options.answers_device_query = late.ms >= 0;
    options.reply_delay = std::chrono::milliseconds(std::max(late.ms, 0));
    PtyGame game(late.keyboard, options);
    const auto patience = 4000ms + 3 * options.reply_delay;
    ASSERT_TRUE(game.wait_for("用户协议确认", 10000ms + options.reply_delay));
    game.settle(typing_pause);
    game.tap('\r');
    ASSERT_TRUE(game.wait_for("请输入您的读档码", patience));
    game.type_line("baafaaa");
    ASSERT_TRUE(game.wait_for("读档成功!", patience));
    ASSERT_TRUE(game.wait_for("3.困难模式", patience));
    game.type_line("2");
    ASSERT_TRUE(game.wait_for("第一章节", patience));
    game.tap('a');
    ASSERT_TRUE(game.wait_for("请选择关卡进行游玩", patience));
    game.type_line("-1");  // back to the menu; read as 0 it would end the game
    ASSERT_TRUE(game.wait_until_gone("请选择关卡进行游玩", patience));
    ASSERT_TRUE(game.wait_for("第一章节", patience)) << game.screen();
    save_through_the_exit_entry(game, patience);
    const std::string code = saved_code(game);
    EXPECT_EQ(code, "baafaaa");
    EXPECT_EQ(game.log().find("^[[?"), std::string::npos) << "a reply was echoed";
    kill(game.pid(), SIGTERM);
    EXPECT_EQ(game.wait_exit(patience), -SIGTERM);
    game.expect_handed_back();
    const std::string left = game.left_for_the_shell();
    EXPECT_EQ(left, "\n");
    std::printf("[ figures  ] %s: saved %s, echoed %s, the next program read %s\n", describe(late).c_str(),
                testing::PrintToString(code).c_str(),
                game.log().find("^[[?") == std::string::npos ? "no reply" : "a reply",
                left == "\n" ? "nothing" : testing::PrintToString(left).c_str());
}

INSTANTIATE_TEST_SUITE_P(
    PtyGame, LateReplies,
    testing::Values(LateReply{PtyGame::kitty, 300}, LateReply{PtyGame::kitty, 600}, LateReply{PtyGame::kitty, 1000},
                    LateReply{PtyGame::kitty, 3000}, LateReply{PtyGame::kitty, -1}, LateReply{PtyGame::win32, 600},
                    LateReply{PtyGame::legacy, 600}, LateReply{PtyGame::legacy, 3000}, LateReply{PtyGame::legacy, -1}),
    [](const testing::TestParamInfo<LateReply>& info) {
        return keyboard_name(info.param.keyboard) +
               (info.param.ms < 0 ? std::string("_never") : "_" + std::to_string(info.param.ms) + "ms");
    });

// After a load code is typed: the difficulty, then out through the exit
// entry; the code the save holds then.
std::string code_saved_after_the_load(PtyGame& game) {
    if (!game.wait_for("3.困难模式", 5000ms)) return "<no difficulty prompt>";
    game.type_line("3");
    if (!game.wait_for("第一章节", 5000ms)) return "<no menu>";
    save_through_the_exit_entry(game, 3000ms);
    return saved_code(game);
}

// Kitty's release of Enter comes after the game has turned echo on for the
// answer (a slow link), and the terminal never answers the fence that would
// have kept it out: the answer still holds only what was typed.
TEST(PtyGame, AKeyReportThatLandsInATypedAnswerIsTakenOut) {
    Options options;
    options.answers_device_query = false;
    PtyGame game(PtyGame::kitty, options);
    ASSERT_TRUE(game.wait_for("用户协议确认", 10000ms));
    game.settle(typing_pause);
    game.send("\x1b[13u");
    ASSERT_TRUE(game.wait_for("请输入您的读档码"));
    game.wait_for_line_mode();
    game.send("\x1b[13;1:3ubaafaaa\r");
    EXPECT_EQ(code_saved_after_the_load(game), "baafaaa");
    kill(game.pid(), SIGTERM);
    EXPECT_EQ(game.wait_exit(15000ms), -SIGTERM);
    game.expect_handed_back();
}

// A terminal whose start-up reply is so late it comes while an answer is
// typed, out of order with the keys: the game cannot know it was coming (the
// terminal never answered before), the terminal echoes it, but the answer
// holds only what was typed.
TEST(PtyGame, AReplyThatLandsInATypedAnswerIsTakenOut) {
    Options options;
    options.hold_replies = true;
    PtyGame game(PtyGame::legacy, options);
    ASSERT_TRUE(game.wait_for("用户协议确认", 10000ms));
    game.settle(typing_pause);
    game.tap('\r');
    ASSERT_TRUE(game.wait_for("请输入您的读档码"));
    game.wait_for_line_mode();
    game.send("baa");
    ASSERT_TRUE(game.wait_for("baa"));
    game.release_replies();
    const auto echoed = Clock::now() + 3s;
    while (Clock::now() < echoed && game.log().find("^[[?") == std::string::npos) game.pump(5);
    ASSERT_NE(game.log().find("^[[?"), std::string::npos) << "the reply was echoed";
    game.send("faaa\r");
    EXPECT_EQ(code_saved_after_the_load(game), "baafaaa");
    kill(game.pid(), SIGTERM);
    EXPECT_EQ(game.wait_exit(), -SIGTERM);
    game.expect_handed_back();
    EXPECT_EQ(game.left_for_the_shell(), "\n");
}

long peak_memory_kb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

// 16 MB pasted at the menu, a screen that reads keys but no text: memory
// stays small however much comes, and the next key is answered at once.
TEST(PtyGame, AHugePasteKeepsMemorySmallAndTheNextKeyWorks) {
    constexpr int pasted_mb = 16;
    PtyGame game(PtyGame::legacy, "aaafaaa\n3\n");
    ASSERT_TRUE(game.wait_for("用户协议确认", 10000ms));
    game.settle(typing_pause);
    game.tap('\r');
    ASSERT_TRUE(game.wait_for("第一章节", 5000ms));
    const long before = peak_memory_kb(game.pid());
    std::atomic<bool> pasted{false};
    std::thread paste([&] {
        const std::string piece(64 << 10, 'x');
        for (int i = 0; i < pasted_mb * 16; ++i) game.send(piece);
        pasted = true;
    });
    const auto start = Clock::now();
    while (!pasted) game.pump(10);
    paste.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    game.settle(100ms);
    game.tap('d');
    EXPECT_TRUE(game.wait_for("第二章节", 2000ms)) << game.screen();
    const long after = peak_memory_kb(game.pid());
    std::printf("[ figures  ] %d MB pasted at the menu in %.1f s: peak memory %.1f MB before, %.1f MB after\n",
                pasted_mb, seconds, before / 1024.0, after / 1024.0);
    if (!sanitized) {
        EXPECT_LE(after, 8 * 1024);
    }
    kill(game.pid(), SIGTERM);
    EXPECT_EQ(game.wait_exit(), -SIGTERM);
}

// The process `parent` started last.
pid_t child_of(pid_t parent) {
    pid_t found = -1;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        if (!std::getline(stat, text)) continue;
        const std::size_t after_name = text.rfind(')');
        if (after_name == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(text.c_str() + after_name + 1, " %c %d", &state, &ppid) == 2 && ppid == parent)
            found = std::max(found, static_cast<pid_t>(std::atoi(text.c_str())));
    }
    return found;
}

char process_state(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const std::size_t after_name = text.rfind(')');
    return after_name == std::string::npos || after_name + 2 >= text.size() ? '?' : text[after_name + 2];
}

// Started from an interactive bash and stopped from outside (kill -STOP): the
// shell takes the terminal with the kitty flags and the alternate screen
// still on, for a stop cannot be caught. Continued while in the background
// (kill -CONT), the game gives them back before it stops again; fg brings it
// back whole.
TEST(PtyGame, ContinuedInTheBackgroundAfterAStopTheGameGivesTheTerminalBack) {
    Options options;
    options.under_shell = true;
    PtyGame shell(PtyGame::kitty, options);
    ASSERT_TRUE(shell.wait_for("shell$"));
    shell.send(game_typed_at_a_shell() + "\r");
    ASSERT_TRUE(shell.wait_for("用户协议"));
    shell.settle(100ms);
    const pid_t game = child_of(shell.pid());
    ASSERT_GT(game, 0);
    ASSERT_EQ(shell.kitty_depth(), 1);
    kill(game, SIGSTOP);
    ASSERT_TRUE(shell.wait_for("Stopped")) << shell.screen();
    kill(game, SIGCONT);
    const auto end = Clock::now() + 3s;
    while (Clock::now() < end && (shell.kitty_depth() > 0 || shell.alternate_screen())) shell.pump(10);
    EXPECT_EQ(shell.kitty_depth(), 0);
    EXPECT_FALSE(shell.alternate_screen());
    const auto stopped = Clock::now() + 3s;
    while (Clock::now() < stopped && process_state(game) != 'T') shell.pump(10);
    EXPECT_EQ(process_state(game), 'T') << "it stopped again in the background";
    shell.send("fg\r");
    EXPECT_TRUE(shell.wait_for("用户协议")) << shell.screen();
    EXPECT_EQ(shell.kitty_depth(), 1);
    EXPECT_TRUE(shell.alternate_screen());
    shell.settle(100ms);
    shell.send("\x1b[99;5u");  // Ctrl+C
    ASSERT_TRUE(shell.wait_until_gone("用户协议"));
    shell.send("echo back-$((6*7))\r");
    EXPECT_TRUE(shell.wait_for("back-42")) << shell.screen();
    EXPECT_EQ(shell.kitty_depth(), 0);
}

}  // namespace
