#include "debug_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gulu::term {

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

std::string debug_escape(std::string_view bytes) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '\\') {
            out += "\\\\";
        } else if (b == 0x1B) {
            out += "\\e";
        } else if (b == '\r') {
            out += "\\r";
        } else if (b == '\n') {
            out += "\\n";
        } else if (b == '\t') {
            out += "\\t";
        } else if (b < 0x20 || b >= 0x7F) {
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

bool debug_logging() { return log().fd >= 0; }

void debug_log(std::string_view line) {
    Log& l = log();
    if (l.fd < 0) return;
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - l.start).count();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%8lld ms  ", static_cast<long long>(ms));
    const std::string text = stamp + debug_escape(line) + "\n";
    // One write per line: lines from anywhere never interleave in an appended file.
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(l.fd, text.data() + done, text.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR)
            return;
    }
}

}  // namespace gulu::term
