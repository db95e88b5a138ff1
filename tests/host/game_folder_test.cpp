// The game folder as shipped: the launched files exist and run harmlessly, the
// installation puts binary and folder where the binary finds them, the command
// line, and the official page as a browser draws it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/terminal/desktop_dir.h"
#include "console/terminal/game_dir.h"
#include "console/launch_names.h"
#include "console/run_game.h"

// Starts real programs (the game binary, shell scripts, CMake, Chromium) through run() and judges
// them by exit status, captured output and the files they leave behind. Nearly all scratch files
// live in a TempDir, so a test cleans up when its scope ends. The script tests add FakeDesktop,
// which swaps the desktop tools for recorders and hands back their calls for checking. The
// installation tests install the build tree under a temporary prefix and then ask both the binary
// and installed_game_dir() which folder they find. Paths to the binary, build tree and CMake come
// in as GULU_ macros.
extern char** environ;

namespace gulu {
namespace {

namespace fs = std::filesystem;

const std::string game_dir = GULU_BUILD_GAME_DIR;
// Same stems as the .vbs and .bat names that the game launches. A script added to the folder needs
// an entry here to be played and checked after installation.
const std::vector<std::string> scripts = {"remain.sh", "boss1.sh", "boss2.sh"};

// A file that is missing or unreadable gives an empty string rather than an error, so a failed run
// shows up in the caller's comparison.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The mode is set explicitly, so the result does not depend on the umask. The temporary stream
// closes at the end of its statement, which matters for scripts: a file still open for writing
// cannot be executed.
void write_file(const fs::path& path, const std::string& text,
                fs::perms mode = fs::perms::owner_read | fs::perms::owner_write) {
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, mode);
}

// Reads the mode bits instead of calling access(), which would answer only for the user running
// the test. Owner, group and others must all have the execute bit, and a directory does not count.
bool executable(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXUSR) &&
           (info.st_mode & S_IXGRP) && (info.st_mode & S_IXOTH);
}

// A fresh directory that is removed with all its contents at scope end. Anything that needs the
// files has to read them while the object lives.
struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string and not a literal.
        std::string pattern = (fs::temp_directory_path() / "gulu-folder-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        // The error_code overload keeps remove_all from throwing out of a destructor; a leftover
        // directory does not fail a test.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

struct Outcome {
    int status = -1;  // exit status, or -1 when killed or not started
    std::string out, err;
};

// Runs a program with stdin from /dev/null and no controlling terminal,
// capturing its output (or sending it to `stdout_file`); killed with its
// whole process group after `limit`.
Outcome run(const std::vector<std::string>& argv, const std::vector<std::string>* env = nullptr,
            std::chrono::seconds limit = std::chrono::seconds(60), const std::string& stdout_file = "") {
    // Lives until the function returns, so the captured files are still there when they are read
    // back at the end.
    TempDir io;
    const std::string out_path = stdout_file.empty() ? (io.path / "out").string() : stdout_file;
    const std::string err_path = (io.path / "err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The child leads a new session, so its process group id equals its pid and the kill on
    // timeout can address the group as -pid. It also has no controlling terminal, which the test
    // for a missing terminal relies on.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

    // The pointers refer to the strings in argv, which outlive the spawn. The const_cast only
    // satisfies the signature of posix_spawnp, and the list must end with a null pointer.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    // A null env means the child inherits this process's environment; a given one replaces it
    // entirely, with nothing merged in.
    if (env) {
        for (const std::string& e : *env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
    }
    pid_t pid = -1;
    Outcome result;
    // A bare name such as "sh" is searched in this process's PATH, even when the child receives a
    // different one. A name with a slash is used as it stands.
    const int spawned = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), env ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) return result;

    const auto deadline = std::chrono::steady_clock::now() + limit;
    int wait_status = 0;
    // With WNOHANG, waitpid returns 0 while the child is still running, so the loop polls every 5
    // ms until the child ends or the deadline passes.
    while (::waitpid(pid, &wait_status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &wait_status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // After a death by signal, including the kill above, WIFEXITED is false and status keeps its
    // -1, which no real exit status can equal.
    if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
    // A caller's own stdout file is not read back. For /dev/full this is essential, since reading
    // that device yields zero bytes without end.
    if (stdout_file.empty()) result.out = read_file(out_path);
    result.err = read_file(err_path);
    return result;
}

// ---- the launched files ----

TEST(GameFolder, EveryLaunchedFileIsThereAndTheScriptsRun) {
    // Fatal on mismatch, because the checks below build their paths from game_folder() and would
    // otherwise examine another folder.
    ASSERT_EQ(game_folder(), game_dir) << "a binary in the build tree uses the build tree's folder";
    const std::string launched[] = {"/window-code/remain.vbs", "/window-code/boss1.bat", "/window-code/boss2.bat"};
    for (const std::string& name : launched) {
        const std::string file = platform_file(game_folder() + name);
        // The mapped name has to differ from the one asked for: a .vbs or .bat name returned
        // unchanged would mean that no replacement was chosen. The page further down is the
        // opposite case and must keep its name.
        EXPECT_NE(file, game_folder() + name) << name << " needs a file type this platform runs";
        EXPECT_TRUE(executable(file)) << file << " is missing or not executable by everyone";
        EXPECT_EQ(read_file(file).rfind("#!/bin/sh\n", 0), 0u) << file << " is not a POSIX sh script";
    }
    const std::string page = platform_file(game_folder() + "/https.html");
    EXPECT_EQ(page, game_folder() + "/https.html");
    EXPECT_TRUE(fs::is_regular_file(page));
}

TEST(GameFolder, EveryScriptPassesTheShellSyntaxCheck) {
    int checked = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(game_dir + "/window-code")) {
        if (entry.path().extension() != ".sh") continue;
        // With -n the shell parses the script without executing it, so nothing appears on the real
        // desktop.
        const Outcome check = run({"sh", "-n", entry.path().string()});
        EXPECT_EQ(check.status, 0) << entry.path() << ": " << check.err;
        ++checked;
    }
    // Guards against a loop that found nothing: without it, an empty folder would pass.
    EXPECT_GE(checked, 3);
}

// A desktop made of stand-ins: each tool only notes how it was called, one
// call per record (and
// prints something the scripts must keep out of the game's terminal); `sleep`
// notes its length instead of sleeping, so the test costs no real time.
struct FakeDesktop {
    // Declared before bin and log because their initializers use dir.path, and members are
    // initialized in declaration order.
    TempDir dir;
    fs::path bin = dir.path / "bin";
    fs::path log = dir.path / "log";

    explicit FakeDesktop(const std::vector<std::string>& tools) {
        fs::create_directory(bin);
        // Created empty up front, so that a script which calls nothing still leaves a log to read.
        write_file(log, "");
        const fs::perms runnable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
        for (const std::string& tool : tools) {
            if (tool == "timeout") {  // notes its limit, then runs the command
                write_file(bin / tool,
                           "#!/bin/sh\nprintf 'timeout %s %s %s\\036' \"$1\" \"$2\" \"$3\" >> \"$LOG\"\n"
                           "shift 3\nexec \"$@\"\n",
                           runnable);
                continue;
            }
            // Each record ends with octal 036, the ASCII record separator, because a message may
            // itself contain line breaks. The two echo lines are the noise that a script has to
            // silence.
            write_file(bin / tool,
                       "#!/bin/sh\nprintf '%s\\036' \"" + tool + " $*\" >> \"$LOG\"\necho shown\necho oops >&2\n",
                       runnable);
        }
        // Always present, whatever tools were asked for. Without it the scripts would find no
        // sleep at all, as their PATH holds nothing but this folder.
        write_file(bin / "sleep", "#!/bin/sh\nprintf 'sleep %s\\036' \"$1\" >> \"$LOG\"\n", runnable);
    }

    // Runs a script of the game folder on this desktop; `display` is the
    // environment entry that makes it a desktop ("" for none).
    Outcome play(const std::string& script, const std::string& display) {
        std::vector<std::string> env = {"PATH=" + bin.string(), "LOG=" + log.string(), "HOME=" + dir.path.string()};
        if (!display.empty()) env.push_back(display);
        return run({game_dir + "/window-code/" + script}, &env, std::chrono::seconds(20));
    }

    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        std::istringstream in(read_file(log));
        for (std::string call; std::getline(in, call, '\036');) lines.push_back(call);
        return lines;
    }
};

TEST(DesktopPranks, WithoutADesktopTheyDoNothingAtAll) {
    for (const std::string& script : scripts) {
        // A new desktop for each script gives a new log, so one script's calls cannot be counted
        // against the next.
        FakeDesktop desktop({"notify-send", "zenity", "xmessage", "xterm", "kdialog", "timeout"});
        const Outcome played = desktop.play(script, "");
        EXPECT_EQ(played.status, 0) << script;
        // Even a lone sleep counts as acting. The message calls front() only when the check has
        // failed, and then the list is not empty.
        EXPECT_TRUE(desktop.calls().empty()) << script << " acted without a desktop: " << desktop.calls().front();
        EXPECT_EQ(played.out + played.err, "") << script;
    }
}

// Seconds a run can last at most: its sleeps, plus every bounded call's limit.
int longest_run(const std::vector<std::string>& calls) {
    int seconds = 0;
    for (const std::string& call : calls) {
        // Adds up the calls as if they ran one after another. For example, the records "timeout -k
        // 2 10" and "sleep 3" give 10 + 2 for the first and 3 for the second, 15 seconds in total.
        // Records of other tools add nothing.
        std::istringstream words(call);
        std::string tool, kill_flag, kill_after;
        int amount = 0;
        words >> tool;
        if (tool == "sleep" && words >> amount) seconds += amount;
        if (tool == "timeout" && words >> kill_flag >> kill_after >> amount) seconds += amount + std::stoi(kill_after);
    }
    return seconds;
}

TEST(DesktopPranks, EachShowsItsMessageWithWhateverToolThereIsAndEndsWithinAMinute) {
    struct Desktop {
        std::vector<std::string> tools;
        std::string display;
        std::set<std::string> shows_with;  // the tools that may carry the messages; none: nothing shown
    };
    // The rows vary the tools and the display variable together. Some leave out timeout, so a
    // script must also cope without it, and the last two offer nothing usable, so silence is the
    // right result there.
    const std::vector<Desktop> desktops = {
        {{"notify-send", "zenity", "timeout"}, "DISPLAY=:0", {"notify-send", "zenity"}},
        {{"notify-send", "timeout"}, "WAYLAND_DISPLAY=wayland-0", {"notify-send"}},
        {{"zenity"}, "WAYLAND_DISPLAY=wayland-0", {"zenity"}},
        {{"kdialog", "timeout"}, "DISPLAY=:0", {"kdialog"}},
        {{"xterm", "timeout"}, "DISPLAY=:0", {"xterm"}},
        {{"xmessage"}, "DISPLAY=:0", {"xmessage"}},
        {{"xmessage", "xterm"}, "WAYLAND_DISPLAY=wayland-0", {}},  // X tools without X
        {{}, "DISPLAY=:0", {}},
    };
    for (const std::string& script : scripts) {
        for (const Desktop& d : desktops) {
            FakeDesktop desktop(d.tools);
            const Outcome played = desktop.play(script, d.display);
            const std::vector<std::string> calls = desktop.calls();
            const std::string where = script + " with " + d.display + " and " +
                                      (d.tools.empty() ? std::string("no tools") : d.tools.front() + "...");
            EXPECT_EQ(played.status, 0) << where;
            EXPECT_EQ(played.out + played.err, "") << where << " wrote into the game's terminal";
            EXPECT_LT(longest_run(calls), 60) << where;

            int shown = 0;
            for (const std::string& call : calls) {
                // Takes the first word as the tool name. A call without a space makes find return
                // npos, and substr then keeps the whole record.
                const std::string tool = call.substr(0, call.find(' '));
                // These two only control timing; counting them as messages would let a script pass
                // without showing anything.
                if (tool == "sleep" || tool == "timeout") continue;
                EXPECT_TRUE(d.shows_with.count(tool)) << where << ": " << call;
                if (tool == "zenity") {
                    // The dialog must bring its own limit, because on the desktop that has only
                    // zenity there is no timeout command to close it.
                    EXPECT_NE(call.find("--timeout="), std::string::npos) << call;
                }
                if (tool == "xmessage") {
                    EXPECT_NE(call.find("-timeout"), std::string::npos) << call;
                    // In UTF-8 every byte of a non-ASCII character has its high bit set, so
                    // testing bit 0x80 finds such text without decoding it.
                    for (char c : call) EXPECT_EQ(c & 0x80, 0) << "xmessage cannot show Chinese: " << call;
                }
                ++shown;
            }
            if (d.shows_with.empty()) {
                EXPECT_EQ(shown, 0) << where;
            } else {
                // At least one and not exactly one, as a script may show several messages in a
                // row.
                EXPECT_GE(shown, 1) << where;
            }
        }
    }
}

// ---- the command line ----

const std::string version_text =
    "gulu 2.7.5\n"
    "版本号:v2.7.5\n"
    "Copyright (C) 2026 The 咕噜闯关记 developers\n"
    "许可证 / License: MIT <https://spdx.org/licenses/MIT.html>\n"
    "这是自由软件:可以自由修改和再发布。在法律允许的范围内不提供任何担保。\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// As GNU tools read it: options in order (the first --help or --version
// answers), abbreviations, bundled short options, "--", and every mistake as
// one "gulu:" line, the pointer to --help and status 2 with nothing on stdout.
TEST(CommandLine, OptionsAndMistakesAsGnuToolsHaveThem) {
    const std::string help_start = "用法: gulu [选项]\n";
    // Starts with a line break because it is appended directly to the error line in each expected
    // text.
    const std::string try_help = "\nTry 'gulu --help' for more information.\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out_starts, err;
    };
    // Order decides the result. In "-hx" the h answers before x is looked at, while "-xh" fails on
    // x first. An operand is reported only after the options are read, so "extra --help" still
    // prints the help, but after "--" even "--help" is an operand. A mistake in an abbreviated
    // option names the full one: "--v=1" is reported as '--version'.
    const std::vector<Case> cases = {
        {{"--help"}, 0, help_start, ""},
        {{"-h"}, 0, help_start, ""},
        {{"--he"}, 0, help_start, ""},
        {{"--version"}, 0, version_text, ""},
        {{"-V"}, 0, version_text, ""},
        {{"--vers"}, 0, version_text, ""},
        {{"--version", "--help"}, 0, version_text, ""},
        {{"-hV"}, 0, help_start, ""},
        {{"--desktop", "--help"}, 0, help_start, ""},
        {{"extra", "--help"}, 0, help_start, ""},
        {{"--frobnicate"}, 2, "", "gulu: unrecognized option '--frobnicate'" + try_help},
        {{"--frobnicate", "--help"}, 2, "", "gulu: unrecognized option '--frobnicate'" + try_help},
        {{"--help=all"}, 2, "", "gulu: option '--help' doesn't allow an argument" + try_help},
        {{"--v=1"}, 2, "", "gulu: option '--version' doesn't allow an argument" + try_help},
        {{"--="}, 2, "", "gulu: unrecognized option '--='" + try_help},
        {{"-x"}, 2, "", "gulu: invalid option -- 'x'" + try_help},
        {{"-hx"}, 0, help_start, ""},
        {{"-xh"}, 2, "", "gulu: invalid option -- 'x'" + try_help},
        {{"-H"}, 2, "", "gulu: invalid option -- 'H'" + try_help},
        {{"extra"}, 2, "", "gulu: extra operand 'extra'" + try_help},
        {{"-"}, 2, "", "gulu: extra operand '-'" + try_help},
        {{""}, 2, "", "gulu: extra operand ''" + try_help},
        {{"--", "--help"}, 2, "", "gulu: extra operand '--help'" + try_help},
        {{"--desktop", "one", "two"}, 2, "", "gulu: extra operand 'one'" + try_help},
        {{"/?"}, 2, "", "gulu: extra operand '/?'" + try_help},  // Windows' way to ask, not here
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {GULU_BINARY};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const Outcome r = run(argv);
        std::string what = "gulu";
        // Quotes every argument, so that the empty one remains visible in a failure message.
        for (const std::string& arg : c.args) what += " '" + arg + "'";
        EXPECT_EQ(r.status, c.status) << what;
        // Compares only the beginning, since the full help text is not listed here. An empty
        // expectation would match any output, which is why the next check demands that stdout is
        // really empty.
        EXPECT_EQ(r.out.substr(0, c.out_starts.size()), c.out_starts) << what;
        if (c.out_starts.empty()) {
            EXPECT_EQ(r.out, "") << what;
        }
        EXPECT_EQ(r.err, c.err) << what;
    }
}

// --help: both languages, what this build offers, and the game folder in use
// on the last line; --version: the licence and nothing more.
TEST(CommandLine, HelpAndVersionText) {
    const Outcome help = run({GULU_BINARY, "--help"});
    for (const char* part :
         {"Usage: gulu [OPTION]", "--desktop", "-h, --help", "-V, --version", "84x24", "report bugs to: <"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part << " in\n" << help.out;
    const std::string last_line = "\n游戏目录 / game folder: " + game_dir + "\n";
    // Compares the tail of the output. The min keeps the start offset from going below zero if the
    // help is shorter than the expected line, so that shows as a mismatch instead of an exception.
    EXPECT_EQ(help.out.substr(help.out.size() - std::min(help.out.size(), last_line.size())), last_line);
    EXPECT_EQ(run({GULU_BINARY, "--version"}).out, version_text);
}

// An answer that cannot be written is an error, said on stderr, status 1.
TEST(CommandLine, AnAnswerThatCannotBeWrittenEndsWithOne) {
    for (const char* option : {"--help", "--version"}) {
        // Every write to /dev/full fails with ENOSPC. Output may sit in a buffer until the program
        // flushes it, so the error can surface as late as that, and the exit status must still
        // reflect it.
        const Outcome full = run({GULU_BINARY, option}, nullptr, std::chrono::seconds(60), "/dev/full");
        EXPECT_EQ(full.status, 1) << option;
        EXPECT_EQ(full.err, "gulu: write error: No space left on device\n") << option;
    }
}

TEST(CommandLine, DesktopStartMakesItsFolderBeforeLookingForATerminal) {
    TempDir data;
    // Copies the environment without any existing XDG_DATA_HOME, since with two entries of one
    // name it is unclear which the program reads. The new entry goes last, and the second half of
    // the test replaces it through env.back().
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("XDG_DATA_HOME=", 0) != 0) env.push_back(*e);
    env.push_back("XDG_DATA_HOME=" + (data.path / "share").string());
    const Outcome r = run({GULU_BINARY, "--desktop"}, &env);
    // run() gives the child /dev/null as input and no controlling terminal, so the game has to
    // stop here. The folder checked below must therefore have been made before that point.
    EXPECT_EQ(r.status, 1) << "no terminal here";
    EXPECT_NE(r.err.find("this game needs a terminal"), std::string::npos) << r.err;
    // Neither share nor gulu existed beforehand, so the missing parent has to be created as well.
    EXPECT_TRUE(fs::is_directory(data.path / "share" / "gulu"));

    // A folder that cannot be made: said, and the game goes on where it is.
    std::ofstream(data.path / "blocked") << "";
    // The data path is now a regular file, so no folder can be made below it. This fails for root
    // too, which a folder merely stripped of its write permission would not.
    env.back() = "XDG_DATA_HOME=" + (data.path / "blocked").string();
    const Outcome blocked = run({GULU_BINARY, "--desktop"}, &env);
    EXPECT_EQ(blocked.status, 1);
    EXPECT_NE(blocked.err.find((data.path / "blocked" / "gulu").string() + ": "), std::string::npos) << blocked.err;
}

// ---- installation ----

TEST(Installation, TheInstalledBinaryFindsTheInstalledFolder) {
    TempDir prefix;
    // Asked before the install on purpose: the answer must depend on the folder being there and
    // not just on the shape of the binary's path.
    EXPECT_EQ(installed_game_dir((prefix.path / "bin" / "gulu").string()), "")
        << "no installed folder yet: the build tree's folder is used";

    const Outcome install = run({GULU_CMAKE_COMMAND, "--install", GULU_BUILD_DIR, "--prefix", prefix.path.string()},
                                nullptr, std::chrono::seconds(120));
    ASSERT_EQ(install.status, 0) << install.out << install.err;

    const fs::path binary = prefix.path / "bin" / "gulu";
    const fs::path folder = prefix.path / "share" / "games" / "gulu";
    const Outcome version = run({binary.string(), "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, version_text);
    // Runs the installed copy itself, so this covers the lookup from the binary's real location;
    // the call to installed_game_dir() below checks the same answer in this process.
    EXPECT_NE(run({binary.string(), "--help"}).out.find("game folder: " + folder.string() + "\n"), std::string::npos);

    EXPECT_EQ(installed_game_dir(binary.string()), folder.string());
    EXPECT_EQ(read_file(folder / "https.html"), read_file(game_dir + "/https.html"));
    for (const std::string& script : scripts) EXPECT_TRUE(executable(folder / "window-code" / script)) << script;

    const std::string entry = read_file(prefix.path / "share" / "applications" / "gulu.desktop");
    EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);
    // The line breaks on both sides force a match of the whole line. Without the leading one,
    // "Name=" would also match inside "GenericName=".
    for (const char* line : {"\nType=Application\n", "\nExec=gulu --desktop\n", "\nTerminal=true\n",
                             "\nName=咕噜闯关记\n", "\nIcon=gulu\n"})
        EXPECT_NE(entry.find(line), std::string::npos) << line;
    EXPECT_TRUE(fs::is_regular_file(prefix.path / "share" / "icons" / "hicolor" / "scalable" / "apps" / "gulu.svg"));
    EXPECT_EQ(read_file(prefix.path / "share" / "man" / "man6" / "gulu.6"),
              read_file(std::string(GULU_SOURCE_DIR) + "/dist/gulu.6"));
}

// README's way to install for one player: the save folder of a game started
// from the desktop menu holds no installed file, and the uninstall takes back
// every file and every folder the install made, leaving what others put there.
TEST(Installation, UnderDotLocalTheSaveFolderIsApartAndUninstallLeavesNothing) {
    TempDir home;
    const fs::path local = home.path / ".local";
    const Outcome install = run({GULU_CMAKE_COMMAND, "--install", GULU_BUILD_DIR, "--prefix", local.string()}, nullptr,
                                std::chrono::seconds(120));
    ASSERT_EQ(install.status, 0) << install.out << install.err;

    const std::string game_folder = installed_game_dir((local / "bin" / "gulu").string());
    const fs::path save_folder = term::desktop_work_dir(nullptr, home.path.c_str());
    // Fatal, because an empty path would differ from the save folder and let the next check pass
    // for no reason.
    ASSERT_FALSE(game_folder.empty());
    EXPECT_NE(fs::path(game_folder), save_folder);
    EXPECT_FALSE(fs::exists(save_folder)) << "the install makes no save folder";
    // CMake rewrites this manifest in the build tree on each install, so it has to be read after
    // the install above. It lists one installed file per line.
    std::istringstream manifest(read_file(fs::path(GULU_BUILD_DIR) / "install_manifest.txt"));
    for (std::string file; std::getline(manifest, file);)
        EXPECT_NE(fs::path(file).parent_path(), save_folder) << file << " shares the save's folder";

    // Another program's menu entry, in a folder the install made.
    write_file(local / "share" / "applications" / "other.desktop", "[Desktop Entry]\n");
    const Outcome uninstall = run({GULU_CMAKE_COMMAND, "-P", std::string(GULU_BUILD_DIR) + "/uninstall.cmake"}, nullptr,
                                  std::chrono::seconds(120));
    ASSERT_EQ(uninstall.status, 0) << uninstall.out << uninstall.err;
    // Paths are taken relative to the temporary home, whose name changes on every run, and sorted
    // because directory iteration has no fixed order.
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(home.path))
        left.push_back(fs::relative(entry.path(), home.path).string());
    std::sort(left.begin(), left.end());
    // Only the foreign entry and the three folders leading to it may remain. The bin folder and
    // the other branches of share held nothing else and have to be gone.
    EXPECT_EQ(left, (std::vector<std::string>{".local", ".local/share", ".local/share/applications",
                                              ".local/share/applications/other.desktop"}));
}

// ---- the official page in a browser ----

std::string find_chromium() {
    const char* path = std::getenv("PATH");
    // getenv returns null when PATH is unset, and a string must not be built from null; an empty
    // one simply yields no folders.
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        for (const char* name : {"chromium", "chromium-browser"})
            if (!dir.empty() && ::access((fs::path(dir) / name).c_str(), X_OK) == 0)
                return (fs::path(dir) / name).string();
    return {};
}

// Reads the width from the fixed start of a PNG: 8 signature bytes, 4 of chunk length, "IHDR",
// then width and height of 4 bytes each, hence the minimum of 24. Anything else, including the
// empty text of a missing screenshot, gives -1.
int png_width(const std::string& png) {
    if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || png.compare(12, 4, "IHDR") != 0) return -1;
    // Plain char may be signed, and a byte such as 0x86 would then turn negative and spoil the
    // sum. The width is big-endian: 390 is stored as 00 00 01 86, so 1 << 8 plus 134 gives 390.
    const auto byte = [&](int i) { return static_cast<unsigned char>(png[i]); };
    return (byte(16) << 24) | (byte(17) << 16) | (byte(18) << 8) | byte(19);
}

TEST(OfficialPage, DrawsOnAPhoneAndOnADesktop) {
    const std::string chromium = find_chromium();
    if (chromium.empty()) GTEST_SKIP() << "Chromium is not installed: the page was not drawn";
    TempDir shots;
    const auto draw = [&](int width) {
        // Each width has its own profile, because Chromium locks a profile directory and the two
        // browsers run at the same time.
        const fs::path profile = shots.path / ("profile-" + std::to_string(width));
        const fs::path shot = shots.path / ("page-" + std::to_string(width) + ".png");
        const Outcome drawn =
            run({chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--user-data-dir=" + profile.string(), "--screenshot=" + shot.string(),
                 "--window-size=" + std::to_string(width) + ",2000", "file://" + game_dir + "/https.html"},
                nullptr, std::chrono::seconds(90));
        return std::make_pair(drawn, read_file(shot));
    };
    // The two sizes at once: a browser takes seconds to start.
    auto phone = std::async(std::launch::async, draw, 390);
    // std::launch::async forces a thread of its own; the default policy might defer the work until
    // get() and draw the pages one after the other.
    auto desktop = std::async(std::launch::async, draw, 1280);
    // get() waits for its browser to finish and may be called just once per future. The
    // expectations then run here on the test's own thread.
    for (auto [width, result] : {std::make_pair(390, phone.get()), std::make_pair(1280, desktop.get())}) {
        EXPECT_EQ(result.first.status, 0) << width << ": " << result.first.err;
        // Equality also shows that one page pixel became one image pixel; a scaled display would
        // give a wider picture.
        EXPECT_EQ(png_width(result.second), width) << "no screenshot at " << width << " pixels";
    }
}

}  // namespace
}  // namespace gulu
