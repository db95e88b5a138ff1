/*
 * Decodes typed input one character at a time, changing the line and building the matching echo
 * side by side. Once a line end sets done_, the loop stops and later calls take nothing.
 */
#include "line_editor.h"

#include "text.h"

namespace gulu {

namespace {

bool is_final_byte(char32_t c) { return c >= '@' && c <= '~'; }

// Takes the last character off a UTF-8 line and returns it.
char32_t pop_character(std::string& line) {
    // The line must not be empty, or the size would wrap around; feed checks that first.
    std::size_t start = line.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(line[start]) & 0xC0) == 0x80) --start;
    std::size_t n = 0;
    const char32_t c = utf8_decode(line, start, &n);
    line.erase(start);
    return c;
}

}  // namespace

std::string LineEditor::feed(std::string_view utf8) {
    std::string echo;
    std::size_t pos = 0;
    auto next = [&] {
        std::size_t n = 0;
        const char32_t c = utf8_decode(utf8, pos, &n);
        pos += n;
        return c;
    };
    while (pos < utf8.size() && !done_) {
        const char32_t c = next();
        if (c == '\r' || c == '\n') {
            done_ = true;
            echo += "\r\n";
        } else if (c == 0x7F || c == '\b') {
            if (line_.empty()) continue;
            const std::size_t w = static_cast<std::size_t>(terminal_columns(pop_character(line_)));
            // A two-column character needs two backspaces, two blanks to wipe it and two more
            // backspaces.
            echo += std::string(w, '\b') + std::string(w, ' ') + std::string(w, '\b');
        } else if (c == 0x1B) {
            // A key's escape sequence (arrows, function keys): no text.
            if (pos < utf8.size() && (utf8[pos] == '[' || utf8[pos] == 'O')) {
                // The '[' must be skipped first, as it lies in the final-byte range itself; for
                // ESC [ A the loop then ends at 'A'.
                ++pos;
                while (pos < utf8.size() && !is_final_byte(next())) {}
            }
        } else if (c < 0x20 || (c >= 0x80 && c < 0xA0)) {
            // other control characters are no text either
        } else {
            std::string bytes;
            utf8_append(bytes, c);
            // A character goes in whole or not at all, and a full line still takes Enter and
            // Backspace.
            if (line_.size() + bytes.size() > max_line) continue;
            line_ += bytes;
            echo += bytes;
        }
    }
    return echo;
}

}  // namespace gulu
