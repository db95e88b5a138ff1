// UTF-8 walking and the column widths the game's layout counts on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace gulu {

// Length in bytes of the UTF-8 sequence that starts with this byte (1 for a
// stray continuation byte, so a walk always moves on).
inline std::size_t utf8_length(unsigned char lead) {
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

// A character of two or more bytes; utf8_decode's slower half.
char32_t utf8_decode_sequence(std::string_view text, std::size_t pos, std::size_t* length);

// Decodes the character at text[pos]; returns U+FFFD for a broken sequence.
// Inline for ASCII: every frame's text goes through here.
inline char32_t utf8_decode(std::string_view text, std::size_t pos, std::size_t* length) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        *length = 1;
        return lead;
    }
    return utf8_decode_sequence(text, pos, length);
}

// Appends the UTF-8 form of `c`.
void utf8_append(std::string& out, char32_t c);

// Columns in the game's console: the game's texts are GBK, where every
// non-ASCII character is two bytes and two columns.
inline int console_columns(char32_t c) { return c < 0x80 ? 1 : 2; }
inline int gbk_bytes(char32_t c) { return c < 0x80 ? 1 : 2; }

// Columns a Unicode terminal gives the character (East Asian Wide and
// Fullwidth are two; ambiguous signs such as × and √ are one).
int terminal_columns(char32_t c);

// A typed line as the screen shows it: control characters in caret notation
// (ESC as "^[", DEL as "^?"), C1 controls and broken UTF-8 as '?'. Nothing
// typed can drive the terminal.
std::string shown_as_typed(std::string_view utf8);

// Sum of console_columns over a UTF-8 text.
int text_columns(std::string_view utf8);

}  // namespace gulu
