// What reading one huge piped answer line costs: 16 MB and 64 MB without a
// line end, then the line end and a short answer after it, read from a real
// pipe in the 4 KB reads the terminal backend makes.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "console/line_reader.h"
#include "console/terminal/tty.h"

int main() {
    for (int megabytes : {16, 64}) {
        int pipe_fds[2];
        if (pipe(pipe_fds) != 0) return 1;
        std::thread typist([fd = pipe_fds[1], megabytes] {
            const std::string chunk(1 << 20, '7');
            for (int i = 0; i < megabytes; ++i) gulu::term::write_all(fd, chunk.data(), chunk.size());
            gulu::term::write_all(fd, "\n42\n", 4);
            close(fd);
        });
        const auto start = std::chrono::steady_clock::now();
        gulu::LineReader reader;
        std::optional<std::string> first, second;
        char buffer[4096];
        for (ssize_t n; !second && (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
            reader.feed({buffer, static_cast<std::size_t>(n)});
            if (!first) first = reader.next_line();
            if (first && !second) second = reader.next_line();
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        typist.join();
        close(pipe_fds[0]);
        const bool read_on = second && *second == "42";
        std::printf("answer line of %d MB from a pipe: %.1f ms, %zu bytes kept, next answer %s\n", megabytes, ms,
                    first ? first->size() : 0, read_on ? "read" : "LOST");
        if (!read_on) return 1;
    }
    return 0;
}
