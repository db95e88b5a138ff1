/*
 * Converts text both ways one code point at a time, putting U+FFFD where a value has no valid form
 * in the other encoding.
 */
#include "wide.h"

#include "console/text.h"

namespace gulu::win {

std::wstring to_utf16(std::string_view utf8) {
    std::wstring out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0, n = 0; pos < utf8.size(); pos += n) {
        char32_t c = utf8_decode(utf8, pos, &n);
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
        if (c < 0x10000) {
            out += static_cast<wchar_t>(c);
        } else {
            // U+1F600 leaves 0xF600: its upper ten bits, 0x3D, give 0xD83D and its lower ten,
            // 0x200, give 0xDE00.
            c -= 0x10000;
            out += static_cast<wchar_t>(0xD800 | (c >> 10));
            out += static_cast<wchar_t>(0xDC00 | (c & 0x3FF));
        }
    }
    return out;
}

std::string to_utf8(std::wstring_view utf16) {
    std::string out;
    // Three bytes for each unit is the most needed: a surrogate pair, two units, makes only four.
    out.reserve(utf16.size() * 3);
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = static_cast<char16_t>(utf16[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(utf16[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        utf8_append(out, c);
    }
    return out;
}

}  // namespace gulu::win
