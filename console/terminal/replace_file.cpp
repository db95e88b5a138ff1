#include "console/replace_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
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
    }
    if (fd < 0) return false;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    bool ok = ::fchmod(fd, 0666 & ~mask) == 0 && write_whole(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    SignalsHeld held;
    if (ok) ok = std::rename(temporary, path.c_str()) == 0;
    if (!ok) ::unlink(temporary);
    temporary_exists = 0;
    return ok;
}

}  // namespace gulu
