// The debug log of the real game in a pseudo-terminal: what the terminal is,
// what it answered, the charset, the key mode and every key with its time,
// all escaped; nothing without GULU_DEBUG; never written through a link.
#include <gtest/gtest.h>

#include <fcntl.h>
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
#include <vector>

#include "console/terminal/debug_log.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The tests either run the game as a child in a pseudo-terminal and read the log it leaves, or
// call open_debug_log directly on prepared paths. LoggedGame plays both terminal and user: pump
// drains what the game draws and answers its start-up query, and wait_for and stop are built on
// it. A log is read only after its game has ended. Each TempDir is declared before the game that
// runs in it, so the folder is removed last.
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
        // The child gets 0 here and has the pseudo-terminal of 30 rows by 100 columns as its
        // standard streams.
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            // _exit skips the exit handlers and stream buffers the child copied from the test
            // program.
            if (::chdir(dir.c_str()) != 0) _exit(126);
            setenv("TERM", "xterm-256color", 1);
            setenv("LANG", "C.UTF-8", 1);
            // LC_ALL would override LANG, and the log is expected to name UTF-8.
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
        // Once stop has reaped the child its pid may belong to another process, so only an
        // unreaped child is killed. The wait keeps it from staying a zombie.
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
            // The short timeout lets the loop look at its time limit even when the game draws
            // nothing.
            if (poll(&p, 1, 10) <= 0) continue;
            char buffer[8192];
            const ssize_t n = read(master_, buffer, sizeof buffer);
            // When the child has closed its side, poll returns at once and the read fails; the
            // sleep keeps the loop from spinning until the limit.
            if (n <= 0) {
                std::this_thread::sleep_for(5ms);
                continue;
            }
            drawn_.append(buffer, static_cast<std::size_t>(n));
            // The search covers all output so far, so a query split between two reads is still
            // found. The flag makes the answer go out once.
            if (!answered_ && drawn_.find("\x1b[c") != std::string::npos) {
                answered_ = true;
                // A kitty terminal's answer has the keyboard flags report in front of the device
                // attributes; the legacy one has the attributes alone.
                send(kitty_ ? "\x1b[?0u\x1b[?62;22c" : "\x1b[?62;22c");
            }
        }
    }
    bool wait_for(const std::string& text) {
        // Gives up after 400 rounds of 20 ms, about eight seconds.
        for (int i = 0; i < 400 && drawn_.find(text) == std::string::npos; ++i) pump(20ms);
        return drawn_.find(text) != std::string::npos;
    }
    void send(const std::string& bytes) { (void)!write(master_, bytes.data(), bytes.size()); }
    void stop() {
        kill(pid_, SIGTERM);
        // Output is drained while waiting, since a game blocked on a full terminal could not exit.
        // After about five seconds exited_ stays false and the destructor kills the child.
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
    // Never trimmed, so wait_for also finds text drawn before it was called.
    std::string drawn_;
};

struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp writes the final name over the Xs, so this must be a writable array.
        char name[] = "/tmp/gulu-log-XXXXXX";
        path = ::mkdtemp(name);
    }
    ~TempDir() { fs::remove_all(path); }
};

TEST(DebugLog, TellsTheTerminalTheRepliesTheKeyModeAndEveryKey) {
    // The kitty keys are a press of d (code 100), its release (event type 3) and a sequence logged
    // as "other key"; the legacy keys have no release to send.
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
            // Leaves the game time to read the keys before it is told to stop.
            game.pump(300ms);
            game.stop();
            EXPECT_TRUE(game.exited());
        }
        const std::string text = read_file(log);
        for (const char* line :
             {"TERM=xterm-256color", "charset: UTF-8", c.mode, c.reply, "key D press", "key other key press", "\\e[[A"})
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        if (c.kitty) {
            EXPECT_NE(text.find("key D release"), std::string::npos) << text;
        }
        // Every line has its time; no control byte is written raw.
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) EXPECT_NE(line.find(" ms  "), std::string::npos) << line;
        // Where char is signed, bytes from 0x80 up are negative and fail the lower bound, so raw
        // UTF-8 is caught too.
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
    // The name "link" is relative and resolves inside the folder, because the child changes to it
    // before it starts.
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

// Where the log may go: a new file or a regular file of the user's own; never
// another user's file however open (in a sticky folder like /tmp too), never
// a FIFO or a device (opening them could block), never the last part being a
// link, and a folder part through a link only where the link is the user's
// own (or root's). Files of another user are made as root (CI runs as root).
TEST(DebugLog, OpensOnlyTheUsersOwnRegularFileThroughTheUsersOwnLinks) {
    TempDir dir;
    const fs::path d = dir.path;
    fs::create_directory(d / "real");
    { std::ofstream(d / "real" / "old.log") << "old\n"; }
    fs::create_directory(d / "shared");
    // Set with chmod because the umask would trim the mode given at creation; 01777 is writable by
    // all with the sticky bit.
    ASSERT_EQ(chmod((d / "shared").c_str(), 01777), 0);
    { std::ofstream(d / "shared" / "mine.log") << "old\n"; }
    ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0600), 0);
    fs::create_symlink(d / "real" / "old.log", d / "file-link");
    fs::create_symlink("real", d / "own-link");
    fs::create_symlink(d / "own-link", d / "link-to-link");
    const bool root = geteuid() == 0;
    const std::vector<fs::path> others_files = {d / "others.log", d / "shared" / "others.log"};
    if (root) {
        fs::create_symlink("real", d / "others-link");
        // lchown changes the owner of the link itself; chown would follow it to the folder.
        ASSERT_EQ(lchown((d / "others-link").c_str(), 65534, 65534), 0);
        for (const fs::path& file : others_files) {
            std::ofstream(file) << "theirs\n";
            ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
            // Open to everyone, so a refusal can rest only on the owner.
            ASSERT_EQ(chmod(file.c_str(), 0666), 0);
        }
    }
    struct Case {
        fs::path path;
        const char* refused;  // nullptr: opened
    };
    // The link text for a final link is the system's message for ELOOP, which is what opening with
    // O_NOFOLLOW gives.
    std::vector<Case> cases = {
        {d / "new.log", nullptr},
        {d / "real" / "old.log", nullptr},
        {d / "own-link" / "old.log", nullptr},
        {d / "link-to-link" / "new2.log", nullptr},
        {d / "real" / ".." / "real" / "old.log", nullptr},
        {d / "shared" / "new.log", nullptr},
        {d / "shared" / "mine.log", nullptr},
        {d / "fifo", "not a regular file"},
        {"/dev/null", "not a regular file"},
        {d / "real", "not a regular file"},
        {d / "real/", "not a regular file"},
        {d / "file-link", "Too many levels of symbolic links"},
        {d / "missing" / "x.log", "No such file or directory"},
    };
    if (root) {
        cases.push_back({d / "others-link" / "old.log", "others-link is a symbolic link of another user"});
        for (const fs::path& file : others_files) cases.push_back({file, "a file of another user"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        std::string why;
        const int fd = gulu::term::open_debug_log(c.path.c_str(), &why);
        if (c.refused) {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(why, c.refused);
        } else {
            EXPECT_GE(fd, 0) << why;
            // The mask keeps two flags: appending must be on, and non-blocking mode must be off in
            // the descriptor handed back.
            EXPECT_EQ(fcntl(fd, F_GETFL) & (O_NONBLOCK | O_APPEND), O_APPEND);
        }
        if (fd >= 0) close(fd);
    }
    // Opening an existing log must not truncate it, and this file was opened by several of the
    // cases.
    EXPECT_EQ(read_file(d / "real" / "old.log"), "old\n");
    // The file asked for through link-to-link was created in the real folder, two links away.
    EXPECT_TRUE(fs::exists(d / "real" / "new2.log"));
    if (root) {
        for (const fs::path& file : others_files) EXPECT_EQ(read_file(file), "theirs\n") << file;
    }
}

}  // namespace
