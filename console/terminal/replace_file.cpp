#include "console/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tty.h"

namespace gulu {

namespace {

// The temporary file of the save in progress, for the signal handlers: a
// fixed buffer, named only while the file exists.
char temporary[PATH_MAX];
volatile sig_atomic_t temporary_exists = 0;

constexpr char suffix[] = ".XXXXXX";

bool write_whole(int fd, std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Creating the file and naming it for the handlers happen with signals held
// back, so no signal finds the one without the other.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &previous_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_;
};

// The name mkstemp gives beside `base`: base, a dot, six letters or digits.
bool is_temporary_name(std::string_view name, std::string_view base) {
    if (name.size() != base.size() + sizeof suffix - 1 || name.substr(0, base.size()) != base ||
        name[base.size()] != '.')
        return false;
    for (const char c : name.substr(base.size() + 1))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// Temporary files that saves cut short by SIGKILL or a power cut left beside
// `path`: regular files of this user with that name, which no save running
// now holds locked (a save locks its own file as it creates it).
void remove_stale_temporaries(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        if (!is_temporary_name(entry->d_name, base)) continue;
        const int fd = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

}  // namespace

namespace term {

void remove_unfinished_save() {
    if (!temporary_exists) return;
    temporary_exists = 0;
    ::unlink(temporary);
}

}  // namespace term

bool replace_file(const std::string& path, std::string_view bytes) {
    if (path.empty() || path.size() + sizeof suffix > sizeof temporary || path.find('\0') != std::string::npos)
        return false;
    int fd;
    {
        SignalsHeld held;
        std::memcpy(temporary, path.data(), path.size());
        std::memcpy(temporary + path.size(), suffix, sizeof suffix);
        fd = ::mkstemp(temporary);
        temporary_exists = fd >= 0;
        if (fd >= 0) ::flock(fd, LOCK_EX);  // in use: no other save takes it for stale
    }
    if (fd < 0) return false;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    bool ok = ::fchmod(fd, 0666 & ~mask) == 0 && write_whole(fd, bytes) && ::fsync(fd) == 0;
    // The copy keeps the lock past the close (which reports late write
    // errors) until the file is renamed or removed.
    const int lock = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    ok = ::close(fd) == 0 && ok;
    {
        SignalsHeld held;
        if (ok) ok = std::rename(temporary, path.c_str()) == 0;
        if (!ok) ::unlink(temporary);
        temporary_exists = 0;
    }
    if (lock >= 0) ::close(lock);
    remove_stale_temporaries(path);
    return ok;
}

}  // namespace gulu
