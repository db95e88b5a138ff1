// What reading one huge piped answer line costs: 16 MB and 64 MB without a
// line end, fed in the 4 KB reads the terminal backend makes, then the line
// end and a short answer after it.
#include <chrono>
#include <cstdio>
#include <string>

#include "console/terminal/line_reader.h"

int main() {
    const std::string chunk(4096, '7');
    for (int megabytes : {16, 64}) {
        const auto start = std::chrono::steady_clock::now();
        gulu::term::LineReader reader;
        for (int i = 0; i < megabytes * 256; ++i) reader.feed(chunk);
        reader.feed("\n42\n");
        const std::size_t kept = reader.next_line()->size();
        const bool next = *reader.next_line() == "42";
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("answer line of %d MB: %.1f ms, %zu bytes kept, next answer %s\n", megabytes, ms, kept,
                    next ? "read" : "LOST");
        if (!next) return 1;
    }
    return 0;
}
