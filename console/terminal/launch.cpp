#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <vector>

#include "console/launch_names.h"
#include "desktop.h"

extern char** environ;

namespace gulu::term {

namespace {

// Launched and not yet collected, for the SIGCHLD handler: only our own
// children, never another part of the process's.
constexpr int max_children = 64;
volatile sig_atomic_t children[max_children];
bool launched_any = false;  // until then there is nothing to look for, every frame

void collect_ended() {
    for (int i = 0; i < max_children; ++i) {
        const pid_t pid = children[i];
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == pid) children[i] = 0;
    }
}

void on_child(int) {
    const int saved_errno = errno;
    collect_ended();
    errno = saved_errno;
}

// Collected as they end: a launched program never lingers as a zombie while
// the game waits for an answer. SA_RESTART keeps reads and writes going.
void collect_as_they_end() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_child;
    action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigaction(SIGCHLD, &action, nullptr);
}

void remember(pid_t pid) {
    launched_any = true;
    for (int i = 0; i < max_children; ++i)
        if (children[i] == 0) {
            children[i] = pid;
            return;
        }
    waitpid(pid, nullptr, 0);  // more than we keep track of: wait for it now
}

bool ends_with(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Its own session, standard streams on /dev/null, default signal handling.
void spawn_detached(const std::vector<std::string>& args, bool search_path) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    collect_as_they_end();
    // The handler must not see the child before it is remembered.
    sigset_t child, previous;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    sigprocmask(SIG_BLOCK, &child, &previous);
    pid_t pid;
    const int failed = search_path ? posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ)
                                   : posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    if (!failed) remember(pid);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
}

}  // namespace

void launch_detached(const std::string& game_path) {
    const std::string path = platform_file(game_path);
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return;
    if (S_ISREG(st.st_mode) && !ends_with(path, ".html") && access(path.c_str(), X_OK) == 0)
        spawn_detached({path}, false);
    else
        spawn_detached({"xdg-open", path}, true);
}

void reap_children() {
    // Nothing launched, nothing to collect: no signal mask to change.
    if (!launched_any || std::none_of(std::begin(children), std::end(children), [](pid_t pid) { return pid > 0; }))
        return;
    sigset_t child, previous;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    sigprocmask(SIG_BLOCK, &child, &previous);
    collect_ended();
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace gulu::term
