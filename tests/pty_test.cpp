// The real game in a pseudo-terminal, read by libvterm as the terminal: the
// start-up screens, the message box, typed answers, the way out, and the
// terminal handed back as it was, with and without the kitty keyboard protocol.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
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
constexpr int rows = 30;
constexpr auto typing_pause = 100ms;  // a player reads the prompt before typing
// Written to the main screen before the game starts. Finding it at the top left afterwards proves
// that the game drew on the alternate screen and left it.
const std::string before_start = "player@host:~$ ";

// Modes of a fresh pseudo-terminal, as a shell would leave them.
termios fresh_modes() {
    // The pair is opened only to read its default modes and is closed again. If openpty fails, the
    // zeroed modes are returned.
    int m, s;
    termios modes{};
    if (openpty(&m, &s, nullptr, nullptr, nullptr) == 0) {
        tcgetattr(s, &modes);
        close(m);
        close(s);
    }
    return modes;
}

// Plays both the terminal and the player for one game process. The constructor forks the game onto
// a pseudo-terminal, and pump() is the only place that reads its output: it logs the bytes,
// answers keyboard requests and feeds libvterm. All waiting methods go through pump(), so the
// screen advances only while one of them runs. Call wait_exit() before expect_handed_back() when
// the game is meant to end, so that its last bytes have been read.
class PtyGame {
public:
    enum Keyboard { kitty, legacy };

    // With `piped_answers`, standard input is a pipe holding the typed answers.
    explicit PtyGame(Keyboard keyboard, const std::string& piped_answers = "")
        : kitty_(keyboard == kitty), piped_(!piped_answers.empty()) {
        // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
        // string literal.
        char dir_template[] = "/tmp/gulu-pty-XXXXXX";
        dir_ = ::mkdtemp(dir_template);
        vt_ = vterm_new(rows, columns);
        vterm_set_utf8(vt_, 1);
        // Replies that libvterm produces itself go to the game through the same descriptor as
        // typed keys.
        vterm_output_set_callback(vt_, &PtyGame::on_reply, this);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_enable_altscreen(screen_, 1);
        // Static because libvterm keeps the pointer and calls through it long after the
        // constructor returns. The instance is passed separately as user data, so all games can
        // share the table.
        static VTermScreenCallbacks callbacks{};
        callbacks.settermprop = &PtyGame::on_property;
        vterm_screen_set_callbacks(screen_, &callbacks, this);
        vterm_screen_reset(screen_, 1);
        vterm_input_write(vt_, before_start.data(), before_start.size());

        modes_before_ = fresh_modes();
        winsize size{rows, columns, 0, 0};
        termios modes = modes_before_;
        int answers[2] = {-1, -1};
        if (piped_ && pipe(answers) != 0) return;
        pid_ = forkpty(&master_, nullptr, &modes, &size);
        if (pid_ == 0) {
            if (piped_) {
                // Only standard input is replaced. The pseudo-terminal stays the controlling
                // terminal and the output, so single keys can still arrive from it.
                dup2(answers[0], STDIN_FILENO);
                close(answers[0]);
                // If the child kept this write end open, its own standard input would never reach
                // end of file.
                close(answers[1]);
            }
            // _exit skips the exit handlers and buffered output inherited from the test process.
            // 126 and 127 tell a failed chdir from a failed exec.
            if (::chdir(dir_.c_str()) != 0) _exit(126);
            setenv("TERM", "xterm-256color", 1);
            setenv("LANG", "C.UTF-8", 1);
            // LC_ALL would override the LANG set above, so the host's value must not leak in.
            unsetenv("LC_ALL");
            unsetenv("DISPLAY");
            execl(GULU_BINARY, GULU_BINARY, static_cast<char*>(nullptr));
            _exit(127);
        }
        if (piped_) {
            close(answers[0]);
            (void)!write(answers[1], piped_answers.data(), piped_answers.size());
            close(answers[1]);
        }
    }

    ~PtyGame() {
        // Once wait_exit() has reaped the child, its pid may belong to another process and must
        // not be signalled.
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
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return;
        char buffer[8192];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) {
            // After the game closes its side, poll returns at once and read fails. The short sleep
            // keeps the waiting loops from spinning until their limit.
            std::this_thread::sleep_for(5ms);
            return;
        }
        const std::string chunk(buffer, static_cast<std::size_t>(n));
        // The log must grow before the scan, because a request can be split over two reads and is
        // only recognised in the joined text.
        log_ += chunk;
        scan_requests();
        vterm_input_write(vt_, chunk.data(), chunk.size());
    }

    bool wait_for(const std::string& text, std::chrono::milliseconds limit = 8000ms) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            // Looks at the current screen, not the log: text already showing succeeds at once, and
            // text drawn and erased within one read is missed.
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
        // Pumps instead of sleeping, so the game's output keeps draining and its requests are
        // still answered during the pause.
        const auto end = Clock::now() + pause;
        while (Clock::now() < end) pump(5);
    }

    void send(const std::string& bytes) { (void)!write(master_, bytes.data(), bytes.size()); }

    // A key tap as this terminal sends it (code: the unshifted character).
    void tap(char32_t code) {
        // Under the kitty protocol a tap is a press and a release: 'a' is 97, so "\x1b[97u" is
        // followed by "\x1b[97;1:3u", where 3 marks the release. Otherwise it is the single byte,
        // which suits ASCII codes only.
        if (kitty_depth_ > 0) {
            send("\x1b[" + std::to_string(code) + "u");
            send("\x1b[" + std::to_string(code) + ";1:3u");
        } else {
            send(std::string(1, static_cast<char>(code)));
        }
    }

    // A typed answer: the prompt is read first, then the keys, then Enter.
    void type_line(const std::string& line) {
        settle(typing_pause);
        // Piped answers were all written by the constructor, so here only the pause remains.
        if (!piped_) send(line + "\r");
    }

    // Exit status (or -signal) once the game is gone.
    int wait_exit(std::chrono::milliseconds limit = 5000ms) {
        const auto end = Clock::now() + limit;
        int status = 0;
        while (Clock::now() < end) {
            // Output is drained before each check, since a game blocked on a full terminal buffer
            // could never exit.
            pump(10);
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                settle(50ms);  // the last bytes
                return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            }
        }
        // Exit statuses are 0 to 255 and signals are returned negative, so 1000 can only mean that
        // the time ran out.
        return 1000;
    }

    pid_t pid() const { return pid_; }

    std::string screen() const {
        // Allows 16 bytes per cell, 48000 for this size, then trims to the length libvterm
        // reports.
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
                // Cells without a character are skipped, and only indexed foreground colours
                // count; an RGB red would not match.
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
        // last() gives -1 for a sequence never sent, so a game that never touched the keypad
        // passes here. The strict comparison below is different: it fails unless at least one
        // frame was closed.
        EXPECT_GE(last("\x1b>"), last("\x1b="));                      // keypad back to normal
        EXPECT_GT(last("\x1b[?2026l"), last("\x1b[?2026h"));          // no frame left open
        VTermValue fg;
        // Checks the pen itself, because a leftover colour would tint the shell's next output
        // without showing on the screen yet.
        vterm_state_get_penattr(vterm_obtain_state(vt_), VTERM_ATTR_FOREGROUND, &fg);
        EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&fg.color));
    }

    bool used_kitty_flags() const { return log_.find("\x1b[>11u") != std::string::npos; }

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
                // A lone escape at the end may be the first half of "\x1b[", so it is left for the
                // next scan.
                scanned_ = log_.size() > 0 && log_.back() == '\x1b' ? log_.size() - 1 : log_.size();
                return;
            }
            // Parameter bytes lie below 0x40, so the first byte from 0x40 to 0x7E ends the
            // sequence.
            std::size_t end = start + 2;
            while (end < log_.size() && !(log_[end] >= 0x40 && log_[end] <= 0x7E)) ++end;
            if (end == log_.size()) {
                // The sequence is still incomplete; the next scan starts again from its escape.
                scanned_ = start;
                return;
            }
            const std::string body = log_.substr(start + 2, end - start - 2);
            if (log_[end] == 'u' && kitty_) {
                // Reports flags 11 while anything is pushed and 0 otherwise. A legacy terminal
                // stays silent, which is how the game can tell the two apart.
                if (body == "?") send("\x1b[?" + std::to_string(kitty_depth_ > 0 ? 11 : 0) + "u");
                if (body[0] == '>') ++kitty_depth_;
                if (body[0] == '<') --kitty_depth_;
            }
            scanned_ = end + 1;
        }
    }

    static void on_reply(const char* s, std::size_t len, void* user) {
        static_cast<PtyGame*>(user)->send(std::string(s, len));
    }

    static int on_property(VTermProp prop, VTermValue* val, void* user) {
        auto* game = static_cast<PtyGame*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) game->caret_visible_ = val->boolean;
        if (prop == VTERM_PROP_ALTSCREEN) game->alternate_screen_ = val->boolean;
        return 1;
    }

    bool kitty_;
    bool piped_;
    std::string dir_;
    VTerm* vt_;
    VTermScreen* screen_;
    termios modes_before_{};
    int master_ = -1;
    pid_t pid_ = -1;
    bool exited_ = false;
    std::string log_;
    // Everything in the log before this offset has been handled, so no request is answered or
    // counted twice.
    std::size_t scanned_ = 0;
    int kitty_depth_ = 0;
    bool caret_visible_ = true;
    bool alternate_screen_ = false;
};

// Agreement, box, load code, difficulty, chapter 1, level 0: the game ends with 0.
void play_to_the_level_prompt_and_leave(PtyGame& game) {
    // A failed ASSERT leaves only this function; the calling test still goes on to its own checks.
    ASSERT_TRUE(game.wait_for("用户协议"));
    EXPECT_TRUE(game.wait_for("游戏将在3秒后开始"));
    EXPECT_TRUE(game.shows_colour(1)) << "the red part";
    ASSERT_TRUE(game.wait_for("游戏将在1秒后开始", 3000ms));
    ASSERT_TRUE(game.wait_for("用户协议确认", 3000ms));
    EXPECT_TRUE(game.wait_for("[ 确定 ]"));
    game.settle(typing_pause);
    game.tap('\r');
    // The box must be gone before the next wait, which confirms that the tap was taken.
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

TEST(PtyGame, AnswersFromAPipeAndKeysFromTheTerminal) {
    // The same answers as in the typed run, but all available from the start; the box and the
    // chapter choice still need keys from the terminal.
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
        // A negative result means the process died of the signal itself, so a shell would see the
        // real cause and not an ordinary exit status.
        EXPECT_EQ(game.wait_exit(), -sig);
        game.expect_handed_back();
    }
}

TEST(PtyGame, CtrlCInterruptsUnderKittyFlagsAndInLegacyMode) {
    for (auto keyboard : {PtyGame::kitty, PtyGame::legacy}) {
        PtyGame game(keyboard);
        ASSERT_TRUE(game.wait_for("用户协议"));
        game.settle(100ms);
        // 99 is 'c' and modifier 5 is 1 plus 4 for Ctrl. The legacy form is the single byte 0x03,
        // and both must end in death by SIGINT.
        game.send(keyboard == PtyGame::kitty ? "\x1b[99;5u" : "\x03");
        EXPECT_EQ(game.wait_exit(), -SIGINT);
        game.expect_handed_back();
    }
}

TEST(PtyGame, CtrlZSuspendsWithTheTerminalBackAndFgRedraws) {
    PtyGame game(PtyGame::kitty);
    ASSERT_TRUE(game.wait_for("用户协议"));
    game.settle(100ms);
    game.send("\x1b[122;5u");
    int status = 0;
    const auto end = Clock::now() + 3s;
    while (Clock::now() < end && waitpid(game.pid(), &status, WNOHANG | WUNTRACED) == 0) game.pump(10);
    ASSERT_TRUE(WIFSTOPPED(status));
    game.settle(50ms);
    game.expect_handed_back();
    kill(game.pid(), SIGCONT);
    // The check above found the main screen showing, so this text can only come from a new drawing
    // after SIGCONT.
    EXPECT_TRUE(game.wait_for("用户协议"));  // drawn again on the alternate screen
    kill(game.pid(), SIGTERM);
    EXPECT_EQ(game.wait_exit(), -SIGTERM);
}

TEST(PtyGame, WithoutATerminalItSaysSoAndEndsWithOne) {
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        // A plain fork would inherit the test's controlling terminal, and the game could still
        // open it even with its standard streams redirected.
        setsid();  // no controlling terminal
        const int null = ::open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(err[1], 2);
        execl(GULU_BINARY, GULU_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    // Without this the parent would hold a write end itself, and the read loop would never see end
    // of file.
    close(err[1]);
    std::string said;
    char buffer[512];
    // Reads to end of file before waiting, so the child cannot block on a full pipe while the
    // parent waits for it.
    for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(said.find("this game needs a terminal"), std::string::npos);
    EXPECT_NE(said.find("终端"), std::string::npos);
    // Both languages must share one line, ended by a single newline.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
}

}  // namespace
