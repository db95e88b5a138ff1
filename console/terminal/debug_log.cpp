// The debug log's file on POSIX: appended to, created with mode 0600.
#include "console/debug_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gulu {

namespace {

struct Log {
    int fd = -1;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    Log() {
        const char* path = std::getenv("GULU_DEBUG");
        if (!path || !*path) return;
        fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd < 0) std::fprintf(stderr, "gulu: GULU_DEBUG: %s: %s\n", debug_escape(path).c_str(), std::strerror(errno));
    }
};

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
        const ssize_t n = ::write(l.fd, text.data() + done, text.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR)
            return;
    }
}

}  // namespace gulu
