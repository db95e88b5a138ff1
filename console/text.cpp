/*
 * Decodes and encodes UTF-8, measures text in screen columns and makes control characters visible.
 * The loops step by the length each decode reports, so even a malformed sequence has to advance by
 * at least one byte.
 */
#include "text.h"

namespace gulu {

char32_t utf8_decode_sequence(std::string_view text, std::size_t pos, std::size_t* length) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    const std::size_t n = utf8_length(lead);
    if (lead < 0xC0 || pos + n > text.size()) {
        *length = 1;
        // Only the lead is used up, so the bytes after it are decoded on their own.
        return 0xFFFD;
    }
    // Keeps the lead's payload bits: for C3 A9 the mask 0x1F leaves 3, and the next byte makes it
    // (3 << 6) | 0x29 = 0xE9.
    char32_t c = lead & (0x7F >> n);
    for (std::size_t i = 1; i < n; ++i) {
        const auto b = static_cast<unsigned char>(text[pos + i]);
        if ((b & 0xC0) != 0x80) {
            *length = i;
            // The byte that broke the sequence is not used up, so a letter after a broken lead
            // survives.
            return 0xFFFD;
        }
        c = (c << 6) | (b & 0x3F);
    }
    *length = n;
    return c;
}

void utf8_append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

int terminal_columns(char32_t c) {
    // 0x4E2D is wide, while half-width 0xFF71 lies past 0xFF60 and takes one column.
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
                      (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
                      (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

int text_columns(std::string_view utf8) {
    int columns = 0;
    for (std::size_t pos = 0, n = 0; pos < utf8.size(); pos += n)
        columns += console_columns(utf8_decode(utf8, pos, &n));
    return columns;
}

std::string shown_as_typed(std::string_view utf8) {
    std::string shown;
    shown.reserve(utf8.size());
    for (std::size_t pos = 0, n = 0; pos < utf8.size(); pos += n) {
        const char32_t c = utf8_decode(utf8, pos, &n);
        if (c < 0x20 || c == 0x7F) {
            shown += '^';
            // Flipping this bit gives caret notation: 0x01 becomes ^A and 0x7F becomes ^?.
            shown += static_cast<char>(c ^ 0x40);
        } else if ((c >= 0x80 && c < 0xA0) || c == 0xFFFD) {
            shown += '?';
        } else {
            // Copies the original bytes, so nothing is encoded again.
            shown.append(utf8, pos, n);
        }
    }
    return shown;
}

}  // namespace gulu
