// UTF-8 to UTF-16 and back, for the console, the message boxes and the paths.
#include <gtest/gtest.h>

#include "console/windows/wide.h"

namespace gulu::win {
namespace {

TEST(WindowsText, RoundTrips) {
    const std::pair<std::string, std::wstring> cases[] = {
        {"", L""},
        {"aaafaaa", L"aaafaaa"},
        {"咕噜闯关记", L"咕噜闯关记"},
        {"× √ ·", L"× √ ·"},
        {"😀", std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}},  // a surrogate pair
    };
    for (const auto& [utf8, utf16] : cases) {
        EXPECT_EQ(to_utf16(utf8), utf16) << utf8;
        EXPECT_EQ(to_utf8(utf16), utf8) << utf8;
    }
}

TEST(WindowsText, BrokenInputBecomesTheReplacementCharacter) {
    EXPECT_EQ(to_utf16("a\xE5\x92"), L"a\xFFFD\xFFFD");  // cut short: one per byte, as the layer reads it
    EXPECT_EQ(to_utf16("\x80z"), L"\xFFFDz");            // a stray continuation byte
    EXPECT_EQ(to_utf16("\xED\xA0\x80"), L"\xFFFD");      // an encoded surrogate
    EXPECT_EQ(to_utf8(std::wstring{wchar_t(0xD800), L'a'}),
              "\xEF\xBF\xBD"
              "a");                                                     // a lone high surrogate
    EXPECT_EQ(to_utf8(std::wstring{wchar_t(0xDC00)}), "\xEF\xBF\xBD");  // a lone low surrogate
}

}  // namespace
}  // namespace gulu::win
