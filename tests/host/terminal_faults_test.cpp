// The terminal platform under faults: typed lines of any length and cut, what
// a typed line may show, a save cut short by a signal, launched programs that
// end while nobody waits for them, and the handlers' blocked signals.
#include <gtest/gtest.h>

#include <dirent.h>
#include <pty.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "console/replace_file.h"
#include "console/text.h"
#include "console/terminal/desktop.h"
#include "console/terminal/replace_file_ways.h"
#include "console/line_reader.h"
#include "console/terminal/tty.h"

namespace gulu::term {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Feeds the chunks one by one and takes out every finished line after each, as a caller reading
// from a terminal would. With ended set, what remains without a line end is delivered too;
// otherwise it stays in the reader, so "no end" yields nothing.
std::vector<std::string> lines_of(const std::vector<std::string>& chunks, std::size_t max_line, bool ended) {
    LineReader reader(max_line);
    std::vector<std::string> lines;
    for (const std::string& chunk : chunks) {
        reader.feed(chunk);
        while (auto line = reader.next_line()) lines.push_back(*line);
    }
    if (ended)
        while (auto line = reader.rest()) lines.push_back(*line);
    return lines;
}

TEST(LineReader, LinesComeOutWholeHoweverTheInputIsCut) {
    struct Case {
        std::vector<std::string> chunks;
        std::size_t max_line;
        bool ended;
        std::vector<std::string> lines;
    };
    // The cuts fall in awkward places, such as between \r and \n. With a limit of 4, the chunks
    // "ab", "cd", "ef", "gh", "\n" give "abcd": the reader has to remember across feeds that it is
    // dropping the rest, and start afresh with "12" after the line end.
    const Case cases[] = {
        {{"42\n"}, 4096, false, {"42"}},
        {{"4", "2", "\n", "7\n"}, 4096, false, {"42", "7"}},
        {{"a\r\nb\r", "\n"}, 4096, false, {"a", "b"}},
        {{"\n\n"}, 4096, false, {"", ""}},
        {{"no end"}, 4096, false, {}},
        {{"no end"}, 4096, true, {"no end"}},
        {{"x\n", "half"}, 4096, true, {"x", "half"}},
        {{""}, 4096, true, {}},
        // Overlong: the first bytes stay, the rest of the line is dropped.
        {{"abcdefgh\n12\n"}, 4, false, {"abcd", "12"}},
        {{"ab", "cd", "ef", "gh", "\n", "12\n"}, 4, false, {"abcd", "12"}},
        {{"abcdef"}, 4, true, {"abcd"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lines_of(c.chunks, c.max_line, c.ended), c.lines) << testing::PrintToString(c.chunks);
}

TEST(LineReader, AHugeLineIsReadInLinearTimeAndBoundedMemory) {
    LineReader reader;
    const std::string chunk(4096, 'x');
    for (int i = 0; i < 64 * 256; ++i) reader.feed(chunk);  // 64 MB without a line end
    reader.feed("\n42\n");
    // The line is cut to exactly the limit, not discarded, and the "42" behind it must still come
    // out whole.
    EXPECT_EQ(reader.next_line()->size(), LineReader::default_max_line);
    EXPECT_EQ(*reader.next_line(), "42");
}

TEST(TypedText, ControlCharactersShowHarmlessly) {
    // Control bytes appear in caret notation, the byte with 0x40 flipped: tab 0x09 becomes ^I
    // (0x49), escape 0x1b becomes ^[ and 0x7f becomes ^?. C1 controls and broken UTF-8 become a
    // question mark. Literals are split where the next character would extend the hex escape.
    const std::pair<std::string, std::string> cases[] = {
        {"aaafaaa", "aaafaaa"},
        {"\x1b]2;X\a\x1b[?1049l", "^[]2;X^G^[[?1049l"},
        {"a\tb\x7f", "a^Ib^?"},
        {"\xc2\x9b"
         "31m",
         "?31m"},  // C1 CSI
        {"\x9b"
         "31m",
         "?31m"},  // a lone byte that is no UTF-8
        {"读档码", "读档码"},
    };
    for (const auto& [typed, shown] : cases) EXPECT_EQ(shown_as_typed(typed), shown) << typed;
}

// The game's process saving again and again, ended by a signal at some point
// of a save: the old file or the new one is there, never a temporary one.
TEST(SaveUnderSignals, ASignalInTheMiddleOfASaveLeavesNoTemporaryFile) {
    for (int round = 0; round < 3; ++round) {
        char dir_template[] = "/tmp/gulu-save-XXXXXX";
        const fs::path dir = ::mkdtemp(dir_template);
        const fs::path save = dir / "userdata.tmp";
        int master = -1, slave = -1;
        // A pseudo-terminal gives the child a real terminal to take, without touching the one the
        // tests run in.
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            tty_take(slave, slave);
            // 8 MiB makes a save last long enough for the parent to catch its temporary file
            // between two polls.
            const std::string bytes(8 << 20, 'b');
            for (;;) replace_file(save.string(), bytes);
        }
        bool seen = false;
        const auto end = std::chrono::steady_clock::now() + 10s;
        // Waits until a name starting with "userdata.tmp." shows up, so that the signal is sent
        // close to the middle of a save. The 10 s limit keeps a child that never saves from
        // hanging the test.
        while (!seen && std::chrono::steady_clock::now() < end) {
            for (const auto& entry : fs::directory_iterator(dir))
                seen |= entry.path().filename().string().rfind("userdata.tmp.", 0) == 0;
            if (!seen) std::this_thread::sleep_for(1ms);
        }
        EXPECT_TRUE(seen);
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        // The child must die of the signal itself; a handler that ended it with an ordinary exit
        // would fail here.
        EXPECT_TRUE(WIFSIGNALED(status));
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(dir)) left.push_back(entry.path().filename().string());
        // An empty folder is right too: the signal may come before the first save has finished.
        EXPECT_TRUE(left.empty() || left == std::vector<std::string>{"userdata.tmp"}) << testing::PrintToString(left);
        close(slave);
        close(master);
        fs::remove_all(dir);
    }
}

// SIGKILL cannot be handled: a save killed half way leaves its temporary
// file, which the next save takes away. Nothing else beside the save goes:
// not the player's files of any other name (however close), not a running
// save's temporary (locked), another user's, a folder or a link.
TEST(SaveUnderSignals, TheNextSaveRemovesOnlyWhatAKilledSaveLeft) {
    for (const TemporaryWay way : {TemporaryWay::unnamed_first, TemporaryWay::named_at_once}) {
        SCOPED_TRACE(way == TemporaryWay::unnamed_first ? "unnamed first" : "named at once");
        char dir_template[] = "/tmp/gulu save 存档-XXXXXX";
        const fs::path dir = ::mkdtemp(dir_template);
        const fs::path save = dir / "userdata.tmp";
        // Sorted because a directory is listed in no particular order and the result is compared
        // with a sorted list.
        const auto files = [&] {
            std::vector<std::string> found;
            for (const auto& entry : fs::directory_iterator(dir)) found.push_back(entry.path().filename().string());
            std::sort(found.begin(), found.end());
            return found;
        };
        const pid_t pid = fork();
        if (pid == 0) {
            const std::string bytes(8 << 20, 'b');
            for (;;) replace_file_by(save.string(), bytes, way);
        }
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (files().empty() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
        kill(pid, SIGKILL);
        // Once the child is collected it is really gone, along with any lock it held, so the next
        // save can tell its file from a running one.
        waitpid(pid, nullptr, 0);
        const std::vector<std::string> killed = files();
        // Without a leftover from the killed save, the rest of the test would prove nothing.
        ASSERT_TRUE(
            std::any_of(killed.begin(), killed.end(),
                        [](const std::string& name) { return name.rfind("userdata.tmp.unfinished-save-", 0) == 0; }))
            << "the kill came between two saves: " << testing::PrintToString(killed);

        std::vector<std::string> kept;
        const auto player_file = [&](const std::string& name) {
            std::ofstream(dir / name) << "mine";
            kept.push_back(name);
        };
        // Near misses of a temporary's name: suffix empty, too short, 13 characters long, in
        // capitals, with a dot, or followed by an extension, and one with a letter in front. The
        // names further down have a proper suffix of 12 lower-case letters and digits, so those
        // must be spared for another reason.
        for (const char* name :
             {"userdata.tmp.backup", "userdata.tmp.old001", "userdata.tmp.ABC123", "userdata.tmp.abc123",
              "userdata.tmp.unfinished-save-", "userdata.tmp.unfinished-save-abc",
              "userdata.tmp.unfinished-save-abcdefghijk1x", "userdata.tmp.unfinished-save-ABCDEFGHIJKL",
              "userdata.tmp.unfinished-save-abcdef.hijkl", "xuserdata.tmp.unfinished-save-abcdefghijkl",
              "userdata.tmp~", "userdata.tmp.unfinished-save-abcdefghijkl.bak"})
            player_file(name);
        // A save running in another process now: its file is locked.
        const std::string running = "userdata.tmp.unfinished-save-running00001";
        player_file(running);
        const int held = ::open((dir / running).c_str(), O_RDONLY);
        // A flock belongs to the open file, not to the process, so a save in this same process
        // that opens the file anew is refused just as one elsewhere would be. The descriptor has
        // to stay open until after the save.
        ASSERT_EQ(flock(held, LOCK_EX), 0);
        fs::create_directory(dir / "userdata.tmp.unfinished-save-afolder00001");
        kept.push_back("userdata.tmp.unfinished-save-afolder00001");
        // The link points at one of the player's files, so removing or writing through it would
        // show in the checks below.
        fs::create_symlink(dir / "userdata.tmp.backup", dir / "userdata.tmp.unfinished-save-alink0000001");
        kept.push_back("userdata.tmp.unfinished-save-alink0000001");
        // Only root can give a file to another user, so other runs leave this case out.
        if (geteuid() == 0) {
            player_file("userdata.tmp.unfinished-save-another00001");
            ASSERT_EQ(chown((dir / kept.back()).c_str(), 65534, 65534), 0);
        }

        EXPECT_TRUE(replace_file_by(save.string(), "baafaaa", way));
        kept.push_back("userdata.tmp");
        std::sort(kept.begin(), kept.end());
        // The killed save's file is not in the list, so equality shows both that it went and that
        // nothing else did.
        EXPECT_EQ(files(), kept);
        // is_regular_file follows links, so the link's target is read as well, while the folder is
        // skipped. userdata.tmp is left out because it holds the new save.
        for (const std::string& name : kept)
            if (fs::is_regular_file(dir / name) && name != "userdata.tmp") {
                std::ifstream in(dir / name);
                std::string text;
                in >> text;
                EXPECT_EQ(text, "mine") << name;
            }
        close(held);
        fs::remove_all(dir);
    }
}

TEST(SaveUnderSignals, TheFatalSignalHandlersHoldBackEveryOtherSignal) {
    // Signal handlers belong to the whole process, so they are installed in a child. Its exit code
    // names the failure: 1 for a signal missing from a mask, 2 for no terminal, 3 for SIGPIPE or
    // SIGXFSZ not ignored.
    const pid_t pid = fork();
    if (pid == 0) {
        int master = -1, slave = -1;
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || !tty_take(slave, slave)) _exit(2);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGSEGV, SIGALRM, SIGUSR1, SIGTSTP}) {
            struct sigaction action {};
            // With a null new action the call only reads the current one.
            sigaction(sig, nullptr, &action);
            // A handler's own signal is left out because the system normally blocks it during the
            // handler without its being in the mask.
            for (int other : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2})
                if (other != sig && !sigismember(&action.sa_mask, other)) _exit(1);
        }
        struct sigaction pipe_action {};
        sigaction(SIGPIPE, nullptr, &pipe_action);
        struct sigaction file_size_action {};
        sigaction(SIGXFSZ, nullptr, &file_size_action);
        // With both ignored, writing to a closed pipe or past the file size limit returns an error
        // instead of ending the process.
        _exit(pipe_action.sa_handler == SIG_IGN && file_size_action.sa_handler == SIG_IGN ? 0 : 3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The zombies among this process's children with this command name.
int zombies_named(const std::string& name) {
    int found = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // Entries of /proc that are no process have no stat file inside, and a process may end
        // during the walk; both are passed over.
        if (!std::getline(stat, line)) continue;
        // The command name stands in parentheses and may itself contain some, hence the first
        // opening and the last closing one. From "12 (a) b) Z 7" this takes "a) b", then state Z
        // and parent 7.
        const std::size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent);
        if (line.substr(open + 1, close - open - 1) == name && state == 'Z' && parent == getpid()) ++found;
    }
    return found;
}

TEST(Launch, AProgramThatEndsIsCollectedWithoutWaitingForTheGame) {
    char dir_template[] = "/tmp/gulu-reap-XXXXXX";
    const fs::path dir = ::mkdtemp(dir_template);
    // Linux keeps only 15 characters of a command name; this one has 12, so it can be compared
    // whole.
    const fs::path script = dir / "ends-at-once";
    std::ofstream(script) << "#!/bin/sh\nexit 0\n";
    fs::permissions(script, fs::perms::owner_all);
    launch_detached(script.string());
    // Nothing of the game runs meanwhile (as when it waits for a typed answer);
    // the script has long ended after a second.
    std::this_thread::sleep_for(1s);
    // Checked before reap_children is called, so the ended script must have been collected without
    // that call.
    EXPECT_EQ(zombies_named("ends-at-once"), 0);
    reap_children();
    fs::remove_all(dir);
}

}  // namespace
}  // namespace gulu::term
