// The debug log's file on POSIX: appended to, created with mode 0600.
#include "debug_log.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace gulu {

namespace {

#ifdef O_PATH
// O_PATH gives a descriptor that serves only as a starting point for the *at calls, so a folder on
// the way needs search permission but not read permission.
constexpr int folder_flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#else
// Without O_PATH each folder is opened for reading, so one that can be searched but not read ends
// the walk with an error.
constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#endif

// Puts the parts of `path` ahead of those already waiting, so a link's target is walked before the
// rest of the path. Empty parts are dropped: "/a//b" gives "a", "b". "." and ".." stay and are
// opened like other folders.
void split_into(std::string_view path, std::deque<std::string>* parts) {
    std::deque<std::string> split;
    for (std::size_t at = 0; at <= path.size();) {
        // With no slash left, npos is cut to the path's size; `at` then becomes size + 1, which
        // ends the loop.
        const std::size_t end = std::min(path.find('/', at), path.size());
        if (end > at) split.emplace_back(path.substr(at, end - at));
        at = end + 1;
    }
    parts->insert(parts->begin(), split.begin(), split.end());
}

class Folder {
public:
    explicit Folder(const char* path) : fd_(::open(path, folder_flags)) {}
    ~Folder() {
        if (fd_ >= 0) ::close(fd_);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    int fd() const { return fd_; }
    // Takes ownership of `fd` and closes the folder held before. A failed open is stored as -1,
    // which the caller finds through fd().
    void enter(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

int refuse(std::string* why, const std::string& reason) {
    *why = reason;
    return -1;
}

constexpr char another_users_file[] = "a file of another user";

int refuse_errno(std::string* why) { return refuse(why, std::strerror(errno)); }

}  // namespace

int term::open_debug_log(const char* path, std::string* why) {
    const std::string_view whole = path;
    if (whole.empty() || whole.back() == '/') return refuse(why, "not a regular file");
    std::deque<std::string> folders;
    split_into(whole, &folders);
    const std::string name = folders.back();
    folders.pop_back();
    // Folder by folder from where the path starts, each opened without
    // following a link; a link met on the way is followed by hand.
    Folder folder(whole.front() == '/' ? "/" : ".");
    for (int links = 0; !folders.empty();) {
        if (folder.fd() < 0) return refuse_errno(why);
        const std::string part = folders.front();
        folders.pop_front();
        struct stat st {};
        if (::fstatat(folder.fd(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return refuse_errno(why);
        if (S_ISLNK(st.st_mode)) {
            // Another user's link could put the log in a folder of their choosing.
            if (st.st_uid != ::geteuid() && st.st_uid != 0)
                return refuse(why, debug_escape(part) + " is a symbolic link of another user");
            char target[PATH_MAX];
            const ssize_t n = ::readlinkat(folder.fd(), part.c_str(), target, sizeof target);
            if (n <= 0 || ++links > 40) return refuse(why, std::strerror(n <= 0 ? errno : ELOOP));
            const std::string_view to(target, static_cast<std::size_t>(n));
            split_into(to, &folders);
            if (to.front() == '/') folder.enter(::open("/", folder_flags));
            continue;
        }
        folder.enter(::openat(folder.fd(), part.c_str(), folder_flags));
    }
    if (folder.fd() < 0) return refuse_errno(why);
    // Not blocking: a FIFO with no reader, or a device, would hold up the game.
    // Another user's file, even one anybody may write, is never appended to.
    struct stat st {};
    if (::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(st.st_mode)) return refuse(why, S_ISLNK(st.st_mode) ? std::strerror(ELOOP) : "not a regular file");
        if (st.st_uid != ::geteuid()) return refuse(why, another_users_file);
    }
    const int fd = ::openat(folder.fd(), name.c_str(),
                            O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) return errno == ENXIO ? refuse(why, "not a regular file") : refuse_errno(why);
    // Checked again on the file opened: another user may have made it meanwhile.
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!regular || st.st_uid != ::geteuid()) {
        ::close(fd);
        return refuse(why, regular ? another_users_file : "not a regular file");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

namespace {

struct Log {
    int fd = -1;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    Log() {
        const char* path = std::getenv("GULU_DEBUG");
        if (!path || !*path) return;
        std::string why;
        fd = term::open_debug_log(path, &why);
        if (fd < 0) std::fprintf(stderr, "gulu: GULU_DEBUG: %s: %s\n", debug_escape(path).c_str(), why.c_str());
    }
};

// Built on first use, so GULU_DEBUG is read once and a failure to open is reported once, however
// many lines follow.
Log& log() {
    static Log the_log;
    return the_log;
}

}  // namespace

bool debug_logging() { return log().fd >= 0; }

void debug_log(std::string_view line) {
    Log& l = log();
    if (l.fd < 0) return;
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - l.start).count();
    const std::string text = debug_line(ms, line);
    // One write per line: lines from anywhere never interleave in an appended file.
    for (std::size_t done = 0; done < text.size();) {
        // A short write goes on from where it stopped: 30 of 100 bytes taken leaves 70 for the
        // next round. An interrupted write is retried; another error drops the rest of the line.
        const ssize_t n = ::write(l.fd, text.data() + done, text.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR)
            return;
    }
}

}  // namespace gulu
