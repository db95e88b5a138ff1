// Terminal bytes to key events: the kitty keyboard protocol, legacy bytes,
// Ctrl+C in both, the replies to the start-up query, and sequences split
// across reads.
#include <gtest/gtest.h>

#include "console/terminal/key_decoder.h"

namespace gulu::term {
namespace {

using A = KeyAction;

std::vector<KeyEvent> decode(std::string_view bytes) {
    KeyDecoder decoder;
    Decoded d;
    decoder.feed(bytes, &d);
    decoder.flush(&d);
    return d.keys;
}

struct Case {
    const char* bytes;
    std::vector<KeyEvent> keys;
};

TEST(KeyDecoder, KittyPressRepeatReleaseOfTheGameKeys) {
    const Case cases[] = {
        {"\x1b[100u", {{'D', A::press}}},
        {"\x1b[100;1:2u", {{'D', A::repeat}}},
        {"\x1b[100;1:3u", {{'D', A::release}}},
        {"\x1b[100;2u", {{'D', A::press}}},           // with Shift
        {"\x1b[97;65u", {{'A', A::press}}},           // with Caps Lock
        {"\x1b[113u\x1b[116;1:3u", {{'Q', A::press}, {'T', A::release}}},
        {"\x1b[49u\x1b[57;1:2u\x1b[48;1:3u", {{'1', A::press}, {'9', A::repeat}, {'0', A::release}}},
        {"\x1b[57400u", {{97, A::press}}},            // keypad 1
        {"\x1b[57402;129:2u", {{99, A::repeat}}},     // keypad 3, Num Lock on
        {"\x1b[57404;1:3u", {{101, A::release}}},     // keypad 5
        {"\x1b[13u\x1b[32u\x1b[27u", {{13, A::press}, {32, A::press}, {27, A::press}}},
        {"\x1b[57414u", {{13, A::press}}},            // keypad Enter
        {"\x1b[57441u\x1b[57441;2:3u", {}},           // Shift alone is no key
        {"\x1b[1;1:3A\x1b[15~", {{key_other, A::release}, {key_other, A::press}}},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << c.bytes + 1;
}

TEST(KeyDecoder, LegacyBytesArePresses) {
    const Case cases[] = {
        {"d", {{'D', A::press}}},
        {"D", {{'D', A::press}}},
        {"ddd", {{'D', A::press}, {'D', A::press}, {'D', A::press}}},
        {"qtwsabcef", {{'Q', A::press}, {'T', A::press}, {'W', A::press}, {'S', A::press}, {'A', A::press},
                       {'B', A::press}, {'C', A::press}, {'E', A::press}, {'F', A::press}}},
        {"0159", {{'0', A::press}, {'1', A::press}, {'5', A::press}, {'9', A::press}}},
        {"\x1bOq\x1bOu", {{97, A::press}, {101, A::press}}},  // application keypad 1 and 5
        {"\r \x7f", {{13, A::press}, {32, A::press}, {8, A::press}}},
        {"\x1b", {{27, A::press}}},
        {"\x1b[A\x1bOP", {{key_other, A::press}, {key_other, A::press}}},
        {"地!", {{key_other, A::press}, {key_other, A::press}}},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << c.bytes;
}

TEST(KeyDecoder, CtrlCAndCtrlZInBothModes) {
    const Case cases[] = {
        {"\x03", {{key_interrupt, A::press}}},
        {"\x1b[99;5u", {{key_interrupt, A::press}}},
        {"\x1b[99;5:3u", {{key_interrupt, A::release}}},
        {"\x1b[99;69u", {{key_interrupt, A::press}}},  // with Caps Lock
        {"\x1a", {{key_suspend, A::press}}},
        {"\x1b[122;5u", {{key_suspend, A::press}}},
        {"\x1c\x1b[92;5u", {{key_quit, A::press}, {key_quit, A::press}}},
        {"\x1b[99u", {{'C', A::press}}},              // plain c is the C key
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << c.bytes;
}

TEST(KeyDecoder, RepliesToTheStartUpQuery) {
    KeyDecoder decoder;
    Decoded d;
    decoder.feed("\x1b[?11u\x1b[?62;22c", &d);
    EXPECT_EQ(d.kitty_flags, 11);
    EXPECT_TRUE(d.device_attributes);
    EXPECT_TRUE(d.keys.empty());

    Decoded legacy;
    decoder.feed("\x1b[?1;2c", &legacy);
    EXPECT_FALSE(legacy.kitty_flags);
    EXPECT_TRUE(legacy.device_attributes);
}

TEST(KeyDecoder, ASequenceSplitAcrossReadsWaitsForItsRest) {
    const std::string whole = "\x1b[100;1:3u";
    for (std::size_t cut = 1; cut < whole.size(); ++cut) {
        KeyDecoder decoder;
        Decoded d;
        decoder.feed(whole.substr(0, cut), &d);
        EXPECT_TRUE(d.keys.empty()) << cut;
        EXPECT_TRUE(decoder.pending());
        decoder.feed(whole.substr(cut) + "a", &d);
        EXPECT_EQ(d.keys, (std::vector<KeyEvent>{{'D', A::release}, {'A', A::press}})) << cut;
        EXPECT_FALSE(decoder.pending());
    }
    KeyDecoder decoder;
    Decoded d;
    decoder.feed("\xe5\x9c", &d);  // half of 地
    decoder.feed("\xb0", &d);
    EXPECT_EQ(d.keys, (std::vector<KeyEvent>{{key_other, A::press}}));
}

TEST(KeyDecoder, ALoneEscapeIsTheEscapeKeyOnlyWhenNothingFollows) {
    KeyDecoder decoder;
    Decoded d;
    decoder.feed("\x1b", &d);
    EXPECT_TRUE(d.keys.empty());
    decoder.flush(&d);
    EXPECT_EQ(d.keys, (std::vector<KeyEvent>{{27, A::press}}));

    Decoded garbage;
    decoder.feed("\x1b[" + std::string(100, '1'), &garbage);  // never ends: dropped
    EXPECT_FALSE(decoder.pending());
}

}  // namespace
}  // namespace gulu::term
