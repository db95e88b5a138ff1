/*
 * Builds a log line in printable ASCII: debug_line stamps the time and appends debug_escape's
 * text, so its final newline is the only raw control byte.
 */
#include "debug_log.h"

#include <cstdio>

namespace gulu {

std::string debug_escape(std::string_view bytes) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        // Unsigned, so 0x81 cannot turn negative and index hex out of range.
        const auto b = static_cast<unsigned char>(c);
        // Doubled, so a literal \e in the text differs from an escaped ESC.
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

std::string debug_line(std::int64_t ms, std::string_view line) {
    // Fits the longest 64-bit time: 20 characters, suffix and terminator make 26.
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%8lld ms  ", static_cast<long long>(ms));
    return stamp + debug_escape(line) + "\n";
}

}  // namespace gulu
