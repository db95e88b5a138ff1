// The debug log of the real game in a pseudo-terminal: what the terminal is,
// what it answered, the charset, the key mode and every key with its time,
// all escaped; nothing without GULU_DEBUG; never written through a link.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The game in a pseudo-terminal that answers the start-up queries, as xterm
// (legacy keys) or kitty would.
class LoggedGame {
public:
    LoggedGame(const fs::path& dir, const char* debug, bool kitty) : kitty_(kitty) {
        winsize size{30, 100, 0, 0};
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            if (::chdir(dir.c_str()) != 0) _exit(126);
            setenv("TERM", "xterm-256color", 1);
            setenv("LANG", "C.UTF-8", 1);
            unsetenv("LC_ALL");
            unsetenv("DISPLAY");
            if (debug)
                setenv("GULU_DEBUG", debug, 1);
            else
                unsetenv("GULU_DEBUG");
            execl(GULU_BINARY, GULU_BINARY, static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~LoggedGame() {
        if (!exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(master_);
    }

    void pump(std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            char buffer[8192];
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) {
                std::this_thread::sleep_for(5ms);
                continue;
            }
            drawn_.append(buffer, static_cast<std::size_t>(n));
            if (!answered_ && drawn_.find("\x1b[c") != std::string::npos) {
                answered_ = true;
                send(kitty_ ? "\x1b[?0u\x1b[?62;22c" : "\x1b[?62;22c");
            }
        }
    }
    bool wait_for(const std::string& text) {
        for (int i = 0; i < 400 && drawn_.find(text) == std::string::npos; ++i) pump(20ms);
        return drawn_.find(text) != std::string::npos;
    }
    void send(const std::string& bytes) { (void)!write(master_, bytes.data(), bytes.size()); }
    void stop() {
        kill(pid_, SIGTERM);
        for (int i = 0; i < 250 && !exited_; ++i) {
            pump(20ms);
            exited_ = waitpid(pid_, nullptr, WNOHANG) == pid_;
        }
    }
    bool exited() const { return exited_; }

private:
    bool kitty_;
    int master_ = -1;
    pid_t pid_ = -1;
    bool answered_ = false;
    bool exited_ = false;
    std::string drawn_;
};

struct TempDir {
    fs::path path;
    TempDir() {
        char name[] = "/tmp/gulu-log-XXXXXX";
        path = ::mkdtemp(name);
    }
    ~TempDir() { fs::remove_all(path); }
};

TEST(DebugLog, TellsTheTerminalTheRepliesTheKeyModeAndEveryKey) {
    struct Case {
        bool kitty;
        const char* mode;
        const char* keys;
        const char* reply;
    } cases[] = {
        {false, "keys: estimated from presses and auto-repeats", "d\x1b[[A", "replied \\e[?62;22c"},
        {true, "keys: exact (kitty keyboard protocol)", "\x1b[100u\x1b[100;1:3u\x1b[[A", "replied \\e[?0u\\e[?62;22c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TempDir dir;
        const fs::path log = dir.path / "debug.log";
        {
            LoggedGame game(dir.path, log.c_str(), c.kitty);
            ASSERT_TRUE(game.wait_for("用户协议"));
            game.send(c.keys);
            game.pump(300ms);
            game.stop();
            EXPECT_TRUE(game.exited());
        }
        const std::string text = read_file(log);
        for (const char* line : {"TERM=xterm-256color", "charset: UTF-8", c.mode, c.reply, "key D press",
                                 "key other key press", "\\e[[A"})
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        if (c.kitty) {
            EXPECT_NE(text.find("key D release"), std::string::npos) << text;
        }
        // Every line has its time; no control byte is written raw.
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) EXPECT_NE(line.find(" ms  "), std::string::npos) << line;
        for (const char b : text) EXPECT_TRUE(b == '\n' || (b >= 0x20 && b < 0x7F)) << static_cast<int>(b);
        struct stat st {};
        ASSERT_EQ(stat(log.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

TEST(DebugLog, NothingWithoutTheVariableAndNeverThroughALink) {
    TempDir dir;
    const fs::path target = dir.path / "target";
    { std::ofstream(target) << "kept\n"; }
    fs::create_symlink(target, dir.path / "link");
    for (const char* debug : {static_cast<const char*>(nullptr), "link"}) {
        SCOPED_TRACE(debug ? debug : "unset");
        LoggedGame game(dir.path, debug, false);
        ASSERT_TRUE(game.wait_for("用户协议"));  // the game still plays
        game.send("d");
        game.pump(200ms);
        game.stop();
    }
    EXPECT_EQ(read_file(target), "kept\n");
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path)) ++files;
    EXPECT_EQ(files, 2);  // the target and the link: no log appeared
}

}  // namespace
