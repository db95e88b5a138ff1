// The terminal backend on a pseudo-terminal in this process, driven through
// the console layer as the game drives it: key state under the kitty protocol
// and from legacy bytes, typed answers that drop earlier keys, the key wait,
// the message box, and one write per frame.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "common/stand_ins.h"
#include "console/terminal/terminal_backend.h"

namespace gulu::term {
namespace {

using namespace std::chrono_literals;

// The terminal side: the reply to the keyboard query written before start,
// device attributes answered, everything drawn collected. A slow terminal
// answers the start-up queries `late`.
class Terminal {
public:
    explicit Terminal(const std::string& keyboard_reply, std::chrono::milliseconds late = 0ms) {
        winsize size{30, 100, 0, 0};
        openpty(&master_, &slave_, nullptr, nullptr, &size);
        if (late == 0ms) send(keyboard_reply);
        reader_ = std::thread([this, late, keyboard_reply] {
            bool answered_start = late == 0ms;
            while (!stop_) {
                pollfd p{master_, POLLIN, 0};
                if (poll(&p, 1, 10) <= 0) continue;
                char buffer[4096];
                const ssize_t n = read(master_, buffer, sizeof buffer);
                if (n <= 0) continue;
                std::lock_guard lock(mutex_);
                drawn_.append(buffer, static_cast<std::size_t>(n));
                for (; (asked_ = drawn_.find("\x1b[c", asked_)) != std::string::npos; asked_ += 3) {
                    if (std::exchange(answered_start, true))
                        send("\x1b[?62;22c");
                    else
                        send_later(keyboard_reply + "\x1b[?62;22c", late);
                }
                asked_ = drawn_.size() - std::min<std::size_t>(drawn_.size(), 2);
            }
        });
    }
    ~Terminal() {
        stop_ = true;
        reader_.join();
        close(slave_);
        close(master_);
    }
    void send(const std::string& bytes) { (void)!write(master_, bytes.data(), bytes.size()); }
    void send_later(const std::string& bytes, std::chrono::milliseconds after) {
        std::thread([this, bytes, after] {
            std::this_thread::sleep_for(after);
            send(bytes);
        }).detach();
    }
    std::string drawn() {
        std::this_thread::sleep_for(20ms);  // what is on its way
        std::lock_guard lock(mutex_);
        return drawn_;
    }
    // Sends `bytes` once `text` is drawn anew (the game is then waiting for
    // keys, whatever the load), and `after` later.
    void send_when_drawn(const std::string& bytes, const std::string& text, std::chrono::milliseconds after) {
        std::size_t from;
        {
            std::lock_guard lock(mutex_);
            from = drawn_.size();
        }
        std::thread([this, bytes, text, after, from] {
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            for (;;) {
                {
                    std::lock_guard lock(mutex_);
                    if (drawn_.find(text, from) != std::string::npos) break;
                }
                if (std::chrono::steady_clock::now() > deadline) break;
                std::this_thread::sleep_for(5ms);
            }
            std::this_thread::sleep_for(after);
            send(bytes);
        }).detach();
    }
    // Whether `text` shows up in what was drawn within `limit` (a loaded
    // machine may take a while to pass the echo on).
    bool drew(std::string_view text, std::chrono::milliseconds limit = 3000ms) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (drawn_.find(text) != std::string::npos) return true;
            }
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(10ms);
        }
    }
    TtyFds fds() const { return {slave_, slave_, true}; }

private:
    int master_ = -1, slave_ = -1;
    std::atomic<bool> stop_{false};
    std::thread reader_;
    std::mutex mutex_;
    std::string drawn_;
    std::size_t asked_ = 0;
};

// The backend installed for the test's scope, as run_in_terminal does.
struct Installed {
    explicit Installed(Terminal& terminal, const std::string& charset = "") : backend(terminal.fds(), charset) {
        started = backend.start();
        install_backend(&backend, backend.columns(), backend.rows());
    }
    ~Installed() {
        install_backend(nullptr, 80, 24);
        backend.shutdown();
    }
    TerminalBackend backend;
    bool started = false;
};

const std::string kitty_replies = "\x1b[?0u";
const std::string legacy_replies;
const std::string win32_replies = "\x1b[?9001;2$y";

// A win32-input-mode record of a key going down or up.
std::string record(int vk, int character, bool down, int control_state = 0) {
    return "\x1b[" + std::to_string(vk) + ";0;" + std::to_string(character) + ";" + (down ? "1" : "0") + ";" +
           std::to_string(control_state) + ";1_";
}

bool held_after(int vk, std::chrono::milliseconds frame) {
    Sleep(static_cast<DWORD>(frame.count()));
    return GetAsyncKeyState(vk) < 0;
}

TEST(TerminalKeys, KittyPressHoldAndReleaseAreExact) {
    Terminal terminal(kitty_replies);
    Installed game(terminal);
    ASSERT_TRUE(game.started);
    ASSERT_TRUE(game.backend.exact_keys());
    EXPECT_TRUE(terminal.drew("\x1b[>11u"));

    EXPECT_FALSE(held_after('D', 20ms));
    terminal.send("\x1b[100u");
    for (int frame = 0; frame < 8; ++frame) EXPECT_TRUE(held_after('D', 20ms)) << frame;  // no repeat needed
    terminal.send("\x1b[100;1:2u");
    EXPECT_TRUE(held_after('D', 20ms));
    terminal.send("\x1b[100;1:3u");
    EXPECT_FALSE(held_after('D', 20ms));
    EXPECT_FALSE(held_after('D', 20ms));

    terminal.send("\x1b[57400u");  // keypad 1 is its own key
    EXPECT_TRUE(held_after(VK_NUMPAD1, 20ms));
    EXPECT_FALSE(GetAsyncKeyState('1') < 0);
    terminal.send("\x1b[57400;1:3u\x1b[49u");
    EXPECT_FALSE(held_after(VK_NUMPAD1, 20ms));
    EXPECT_TRUE(GetAsyncKeyState('1') < 0);
}

// A terminal that answers the start-up queries after 600 ms: the game starts
// without it, and turns the protocol on when the reply comes.
TEST(TerminalKeys, AKittyReplyThatComesLateStillTurnsTheProtocolOn) {
    Terminal terminal(kitty_replies, 600ms);
    Installed game(terminal);
    ASSERT_TRUE(game.started);
    EXPECT_FALSE(game.backend.exact_keys());
    EXPECT_EQ(terminal.drawn().find("\x1b[>11u"), std::string::npos);
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!game.backend.exact_keys() && std::chrono::steady_clock::now() < end) held_after('D', 10ms);
    ASSERT_TRUE(game.backend.exact_keys());
    EXPECT_STREQ(game.backend.key_source(), "kitty");
    EXPECT_TRUE(terminal.drew("\x1b[>11u"));

    terminal.send("\x1b[100u");  // held with no repeats: exact
    for (int frame = 0; frame < 5; ++frame) EXPECT_TRUE(held_after('D', 20ms)) << frame;
    terminal.send("\x1b[100;1:3u");
    EXPECT_FALSE(held_after('D', 20ms));
}

TEST(TerminalKeys, LegacyTapIsSeenAndRepeatsHoldUntilTheyStop) {
    Terminal terminal(legacy_replies);
    Installed game(terminal);
    ASSERT_TRUE(game.started);
    ASSERT_FALSE(game.backend.exact_keys());
    EXPECT_TRUE(terminal.drew("\x1b="));  // keypad keys of their own

    terminal.send("d");
    EXPECT_TRUE(held_after('D', 20ms));
    EXPECT_FALSE(held_after('D', 60ms));

    // Held: a press, the first repeat 300 ms later, then one every 30 ms.
    const auto start = std::chrono::steady_clock::now();
    auto since = [&] { return std::chrono::steady_clock::now() - start; };
    terminal.send("d");
    auto next_repeat = 300ms;
    int repeating_frames = 0, held_frames = 0;
    while (since() < 700ms) {
        if (since() >= next_repeat) {
            terminal.send("d");
            next_repeat += 30ms;
        }
        const bool held = held_after('D', 10ms);
        if (since() > 320ms) {
            ++repeating_frames;
            held_frames += held;
        }
    }
    EXPECT_GE(held_frames * 10, repeating_frames * 9) << held_frames << " of " << repeating_frames;
    EXPECT_FALSE(held_after('D', 130ms));  // released soon after the last repeat
}

TEST(TerminalKeys, Win32InputModeHoldsAreExactAndKittyComesFirst) {
    {
        Terminal terminal(win32_replies);
        Installed game(terminal);
        ASSERT_TRUE(game.started);
        ASSERT_TRUE(game.backend.exact_keys());
        EXPECT_STREQ(game.backend.key_source(), "win32-input-mode");
        EXPECT_TRUE(terminal.drew("\x1b[?9001h"));

        terminal.send(record('D', 'd', true));
        for (int frame = 0; frame < 6; ++frame) EXPECT_TRUE(held_after('D', 20ms)) << frame;
        terminal.send(record('D', 'd', true));  // auto-repeat
        EXPECT_TRUE(held_after('D', 20ms));
        terminal.send(record('D', 'd', false));
        EXPECT_FALSE(held_after('D', 20ms));
        terminal.send(record(VK_NUMPAD1, '1', true));
        EXPECT_TRUE(held_after(VK_NUMPAD1, 20ms));
        EXPECT_FALSE(GetAsyncKeyState('1') < 0);

        // A typed answer turns the mode off while it is read.
        out << "请输入:" << std::flush;
        terminal.send_when_drawn("42\r", "\x1b[?9001l", 50ms);
        EXPECT_EQ(read_int(), 42);
        EXPECT_TRUE(terminal.drew("42"));
        EXPECT_FALSE(held_after(VK_NUMPAD1, 20ms));
        game.backend.shutdown();
        const std::string drawn = terminal.drawn();
        EXPECT_GT(drawn.rfind("\x1b[?9001l"), drawn.rfind("\x1b[?9001h"));
    }
    Terminal both(kitty_replies + win32_replies);
    Installed game(both);
    EXPECT_STREQ(game.backend.key_source(), "kitty");
    EXPECT_EQ(both.drawn().find("\x1b[?9001h"), std::string::npos);
}

// In a GBK terminal the bytes of 丄 (0x81 0x41) and 郃 (0xE0 0x41) are
// characters, not the A key, and the key after them still counts.
TEST(TerminalKeys, GbkCharactersAreNoGameKeys) {
    Terminal terminal(legacy_replies);
    Installed game(terminal, "GBK");
    terminal.send("\x81\x41");
    EXPECT_FALSE(held_after('A', 20ms));
    terminal.send(
        "\xe0\x41"
        "d");
    EXPECT_TRUE(held_after('D', 20ms));
    EXPECT_FALSE(GetAsyncKeyState('A') < 0);
}

TEST(TerminalKeys, TypedAnswersDropTheKeysOfTheRealTimeScreen) {
    for (const std::string& replies : {kitty_replies, legacy_replies}) {
        Terminal terminal(replies);
        Installed game(terminal);
        terminal.send("dddd 17\r");  // keys pressed while the screen was playing
        EXPECT_TRUE(held_after('D', 20ms));
        out << "请输入:" << std::flush;
        terminal.send_later("42\r", 300ms);
        EXPECT_EQ(read_int(), 42);
        EXPECT_TRUE(terminal.drew("42"));  // the terminal echoed it
        EXPECT_FALSE(held_after('D', 20ms));
    }
}

TEST(TerminalKeys, PauseWaitsForAKeyAndTheBoxClosesOnEnterSpaceOrEscape) {
    for (const std::string& replies : {kitty_replies, legacy_replies}) {
        const bool kitty = replies == kitty_replies;
        Terminal terminal(replies);
        Installed game(terminal);
        out << "在框下面的字" << std::endl;
        terminal.send_when_drawn(kitty ? "\x1b[120u" : "x", "请按任意键继续", 50ms);
        pause();
        for (const char* close : {kitty ? "\x1b[13u" : "\r", kitty ? "\x1b[32u" : " ", kitty ? "\x1b[27u" : "\x1b"}) {
            terminal.send_when_drawn(kitty ? "\x1b[113u" : "q", "用户协议确认", 20ms);  // not a closing key
            terminal.send_when_drawn(close, "用户协议确认", 200ms);
            const auto start = std::chrono::steady_clock::now();
            MessageBoxA(nullptr, "我已同意以上协议,并且严格遵守", "用户协议确认", MB_ICONINFORMATION);
            EXPECT_GE(std::chrono::steady_clock::now() - start, 190ms) << "closed by the q key";
        }
        const std::string drawn = terminal.drawn();
        EXPECT_NE(drawn.find("用户协议确认"), std::string::npos);
        // After the box the window is drawn again from what it held.
        EXPECT_NE(drawn.rfind("在框下面的字"), drawn.find("在框下面的字"));
    }
}

// Answers piped on standard input: a 16 MB line is read whole but kept and
// echoed only up to the terminal's own line limit.
TEST(TerminalAnswers, AHugePipedLineIsCutAndItsEchoStaysSmall) {
    Terminal terminal(legacy_replies);
    int answers[2];
    ASSERT_EQ(pipe(answers), 0);
    const int saved_stdin = dup(STDIN_FILENO);
    dup2(answers[0], STDIN_FILENO);
    close(answers[0]);
    std::thread typist([fd = answers[1]] {
        const std::string typed = std::string(16 << 20, '7') + "\n42\n";
        write_all(fd, typed.data(), typed.size());
        close(fd);
    });
    {
        TerminalBackend backend({terminal.fds().keys, terminal.fds().screen, false}, "");
        ASSERT_TRUE(backend.start());
        install_backend(&backend, backend.columns(), backend.rows());
        EXPECT_EQ(read_word().size(), 4096u);
        EXPECT_EQ(read_int(), 42);
        install_backend(nullptr, 80, 24);
        backend.shutdown();
    }
    typist.join();
    dup2(saved_stdin, STDIN_FILENO);
    close(saved_stdin);
    EXPECT_LT(terminal.drawn().size(), 64u << 10);
}

TEST(TerminalOutput, OneWritePerChangedFrameAndNoneForAnUnchangedOne) {
    Terminal terminal(legacy_replies);
    Installed game(terminal);
    const HANDLE hOut = GetStdHandle(STD_OUTPUT_HANDLE);
    Sleep(1);
    auto frame = [&](int player) {
        const long writes = game.backend.writes();
        cls();
        out << std::endl << std::endl << std::string(static_cast<std::size_t>(2 * player), ' ') << "咕" << std::endl;
        SetConsoleTextAttribute(hOut, FOREGROUND_GREEN);
        for (int row = 0; row < 4; ++row) {
            for (int i = 0; i < 13; ++i) out << "地";
            out << std::endl;
        }
        colorclear(hOut);
        GetAsyncKeyState('D');
        GetAsyncKeyState('A');
        EXPECT_EQ(game.backend.writes(), writes);  // nothing goes out at a key poll
        Sleep(10);
        return game.backend.writes() - writes;
    };
    EXPECT_EQ(frame(3), 1);
    for (int player = 4; player < 8; ++player) EXPECT_EQ(frame(player), 1) << player;
    EXPECT_EQ(frame(7), 0);
    std::this_thread::sleep_for(30ms);
    const std::string drawn = terminal.drawn();
    // The first frame is large: in synchronized update, in explicit colours.
    const std::size_t first = drawn.find("\x1b[?2026h");
    ASSERT_NE(first, std::string::npos);
    EXPECT_LT(first, drawn.find("\x1b[32m地地地地地地地地地地地地地"));
    EXPECT_LT(drawn.find("\x1b[32m地地地地地地地地地地地地地"), drawn.find("\x1b[?2026l", first));
    EXPECT_NE(drawn.find("\x1b[0;37;40m"), std::string::npos);
    // A step sends the two cells it changes: the blank where the player was and the player.
    EXPECT_NE(drawn.find("  咕"), std::string::npos);
}

}  // namespace
}  // namespace gulu::term

namespace gulu::term {
namespace {

// A crash in the middle of a frame: the terminal still gets its modes, caret,
// colours, keypad and main screen back.
TEST(TerminalHandBack, ACrashGivesTheTerminalBack) {
    for (int sig : {SIGSEGV, SIGABRT}) {
        int master = -1, slave = -1;
        winsize size{30, 100, 0, 0};
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
        termios before{};
        tcgetattr(slave, &before);
        const pid_t pid = fork();
        if (pid == 0) {
            const rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            TerminalBackend backend({slave, slave, true}, "");
            backend.start();  // nobody answers: the query times out
            install_backend(&backend, backend.columns(), backend.rows());
            HideCursor();
            SetConsoleTextAttribute(GetStdHandle(STD_OUTPUT_HANDLE), 192);
            out << "崩溃之前" << std::flush;
            Sleep(1);
            raise(sig);
            _exit(0);
        }
        std::string drawn;
        int status = 0;
        for (;;) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 20) > 0) {
                char buffer[4096];
                const ssize_t n = read(master, buffer, sizeof buffer);
                if (n > 0) drawn.append(buffer, static_cast<std::size_t>(n));
            } else if (waitpid(pid, &status, WNOHANG) == pid) {
                break;
            }
        }
        EXPECT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), sig);
        termios after{};
        tcgetattr(slave, &after);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_oflag, before.c_oflag);
        EXPECT_NE(drawn.find("崩溃之前"), std::string::npos);
        const std::string handed_back = "\x1b[?2026l\x1b>\x1b[0m\x1b[?25h\x1b[?1049l";
        ASSERT_GE(drawn.size(), handed_back.size());
        EXPECT_EQ(drawn.substr(drawn.size() - handed_back.size()), handed_back);
        close(slave);
        close(master);
    }
}

}  // namespace
}  // namespace gulu::term
