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

#include "replace_file_ways.h"
#include "tty.h"

namespace gulu {

namespace {

// The temporary file of the save in progress, for the signal handlers: a
// fixed buffer, named only while the file exists.
char temporary[PATH_MAX];
volatile sig_atomic_t temporary_exists = 0;

// A temporary is the save's name, this marker and random letters: a name no
// player gives a file, so the cleanup can never take one of theirs.
constexpr char marker[] = ".unfinished-save-";
constexpr std::size_t random_letters = 12;
constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t suffix_size = sizeof marker - 1 + random_letters;
constexpr int name_attempts = 100;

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

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool is_temporary_name(std::string_view name, std::string_view base) {
    if (name.size() != base.size() + suffix_size || name.substr(0, base.size()) != base ||
        name.substr(base.size(), sizeof marker - 1) != marker)
        return false;
    for (const char c : name.substr(base.size() + sizeof marker - 1))
        if (!is_letter(c)) return false;
    return true;
}

// Writes a fresh random name into `temporary` after the save's own name.
bool pick_name(std::size_t base_size) {
    unsigned char random[random_letters];
    if (::getentropy(random, sizeof random) != 0) return false;
    char* at = temporary + base_size;
    std::memcpy(at, marker, sizeof marker - 1);
    at += sizeof marker - 1;
    for (const unsigned char r : random) *at++ = letters[r % (sizeof letters - 1)];
    *at = '\0';
    return true;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A file without a name, locked, then linked under a temporary name: no
// cleanup can see it before it is locked. -1 with errno where the system or
// the file system cannot do that.
int create_unnamed_first(const std::string& path) {
#ifdef O_TMPFILE
    const int fd = ::open(folder_of(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    ::flock(fd, LOCK_EX);
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    for (int attempt = 0; attempt < name_attempts; ++attempt) {
        SignalsHeld held;
        if (!pick_name(path.size())) break;
        if (::linkat(AT_FDCWD, self, AT_FDCWD, temporary, AT_SYMLINK_FOLLOW) == 0) {
            temporary_exists = 1;
            return fd;
        }
        if (errno != EEXIST) break;
    }
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
#else
    (void)path;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

// A named file, locked as soon as it is made. Another game's cleanup may take
// it in between (it is not locked yet): then its name is gone, and a new one
// is made.
int create_named_at_once(const std::string& path) {
    for (int attempt = 0; attempt < name_attempts; ++attempt) {
        SignalsHeld held;
        if (!pick_name(path.size())) return -1;
        const int fd = ::open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        temporary_exists = 1;
        ::flock(fd, LOCK_EX);
        struct stat mine {
        }, named{};
        if (::fstat(fd, &mine) == 0 && ::lstat(temporary, &named) == 0 && same_file(mine, named)) return fd;
        temporary_exists = 0;
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

// Temporary files that saves cut short by SIGKILL or a power cut left beside
// `path`: regular files of this user with a temporary's name, which no save
// running now holds locked (a save locks its own before it has that name).
void remove_stale_temporaries(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    DIR* dir = ::opendir(folder_of(path).c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        if (!is_temporary_name(entry->d_name, base)) continue;
        const int fd = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {
        }, named{};
        // Still the file that was locked: a save may have renamed it meanwhile.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(::dirfd(dir), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(st, named))
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

bool is_unsupported(int error) { return error == EOPNOTSUPP || error == EINVAL || error == EISDIR || error == ENOENT; }

}  // namespace

namespace term {

void remove_unfinished_save() {
    if (!temporary_exists) return;
    temporary_exists = 0;
    ::unlink(temporary);
}

bool replace_file_by(const std::string& path, std::string_view bytes, TemporaryWay way) {
    if (path.empty() || path.size() + suffix_size >= sizeof temporary || path.find('\0') != std::string::npos)
        return false;
    std::memcpy(temporary, path.data(), path.size());
    int fd = way == TemporaryWay::unnamed_first ? create_unnamed_first(path) : -1;
    if (fd < 0 && (way == TemporaryWay::named_at_once || is_unsupported(errno))) fd = create_named_at_once(path);
    if (fd < 0) return false;
    bool ok = write_whole(fd, bytes) && ::fsync(fd) == 0;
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

}  // namespace term

bool replace_file(const std::string& path, std::string_view bytes) {
    return term::replace_file_by(path, bytes, term::TemporaryWay::unnamed_first);
}

}  // namespace gulu
