// Terminal bytes to key events: the kitty keyboard protocol, win32-input-mode, legacy bytes,
// Ctrl+C in both, the replies to the start-up query, the forms of every
// common terminal, characters in UTF-8 and GBK, and sequences split across
// reads.
#include <gtest/gtest.h>

#include <random>

#include "console/key_decoder.h"

namespace gulu::term {
namespace {

using A = KeyAction;

std::vector<KeyEvent> decode(std::string_view bytes, KeyText text = KeyText::utf8) {
    KeyDecoder decoder(text);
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
        {"\x1b[100;2u", {{'D', A::press}}},  // with Shift
        {"\x1b[97;65u", {{'A', A::press}}},  // with Caps Lock
        {"\x1b[113u\x1b[116;1:3u", {{'Q', A::press}, {'T', A::release}}},
        {"\x1b[49u\x1b[57;1:2u\x1b[48;1:3u", {{'1', A::press}, {'9', A::repeat}, {'0', A::release}}},
        {"\x1b[57400u", {{97, A::press}}},         // keypad 1
        {"\x1b[57402;129:2u", {{99, A::repeat}}},  // keypad 3, Num Lock on
        {"\x1b[57404;1:3u", {{101, A::release}}},  // keypad 5
        {"\x1b[13u\x1b[32u\x1b[27u", {{13, A::press}, {32, A::press}, {27, A::press}}},
        {"\x1b[57414u", {{13, A::press}}},   // keypad Enter
        {"\x1b[57441u\x1b[57441;2:3u", {}},  // Shift alone is no key
        {"\x1b[1;1:3A\x1b[15~", {{key_other, A::release}, {key_other, A::press}}},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << c.bytes + 1;
}

TEST(KeyDecoder, LegacyBytesArePresses) {
    const Case cases[] = {
        {"d", {{'D', A::press}}},
        {"D", {{'D', A::press}}},
        {"ddd", {{'D', A::press}, {'D', A::press}, {'D', A::press}}},
        {"qtwsabcef",
         {{'Q', A::press},
          {'T', A::press},
          {'W', A::press},
          {'S', A::press},
          {'A', A::press},
          {'B', A::press},
          {'C', A::press},
          {'E', A::press},
          {'F', A::press}}},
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
        {"\x1b[99u", {{'C', A::press}}},  // plain c is the C key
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

// win32-input-mode records, CSI Vk;Sc;Uc;Kd;Cs;Rc _, as a terminal sends
// them for the keys the game polls: down and up, down again while held, the
// keypad by its own virtual keys, modifiers alone ignored.
TEST(KeyDecoder, Win32InputModeRecordsAreExactKeys) {
    const Case cases[] = {
        {"\x1b[68;32;100;1;0;1_", {{'D', A::press}}},
        {"\x1b[68;32;100;0;0;1_", {{'D', A::release}}},
        {"\x1b[68;32;100;1;0;1_\x1b[68;32;100;1;0;1_\x1b[68;32;100;0;0;1_",
         {{'D', A::press}, {'D', A::repeat}, {'D', A::release}}},
        {"\x1b[68;32;68;1;16;1_", {{'D', A::press}}},   // with Shift
        {"\x1b[65;30;97;1;128;1_", {{'A', A::press}}},  // Caps Lock on
        {"\x1b[68;32;100;1;0;3_", {{'D', A::repeat}}},  // repeats folded into one record
        {"\x1b[49;2;49;1;0;1_\x1b[57;10;57;0;0;1_", {{'1', A::press}, {'9', A::release}}},
        {"\x1b[97;79;49;1;32;1_\x1b[97;79;49;0;32;1_", {{97, A::press}, {97, A::release}}},  // keypad 1
        {"\x1b[101;76;53;1;32;1_", {{101, A::press}}},                                       // keypad 5
        {"\x1b[13;28;13;1;0;1_\x1b[32;57;32;1;0;1_\x1b[27;1;27;1;0;1_\x1b[8;14;8;1;0;1_",
         {{13, A::press}, {32, A::press}, {27, A::press}, {8, A::press}}},
        {"\x1b[13;28;13;1;256;1_", {{13, A::press}}},                           // keypad Enter
        {"\x1b[16;42;0;1;16;1_\x1b[16;42;0;0;0;1_", {}},                        // Shift alone is no key
        {"\x1b[17;29;0;1;8;1_\x1b[20;58;0;1;128;1_\x1b[144;69;0;1;32;1_", {}},  // Ctrl, Caps Lock, Num Lock
        {"\x1b[37;75;0;1;256;1_\x1b[112;59;0;0;0;1_", {{key_other, A::press}, {key_other, A::release}}},
        {"\x1b[68;;;1_\x1b[68_", {{'D', A::press}, {'D', A::release}}},  // empty fields: 0, the count 1
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << c.bytes + 1;
}

// Ctrl+C, Ctrl+Z and Ctrl+backslash come as key records with a Ctrl bit in
// the control key state; characters without a key are taps of their key.
TEST(KeyDecoder, Win32InputModeControlKeysAndCharactersWithoutAKey) {
    const Case cases[] = {
        {"\x1b[67;46;3;1;8;1_", {{key_interrupt, A::press}}},  // left Ctrl
        {"\x1b[67;46;3;1;4;1_", {{key_interrupt, A::press}}},  // right Ctrl
        {"\x1b[67;46;3;0;8;1_", {{key_interrupt, A::release}}},
        {"\x1b[90;44;26;1;8;1_", {{key_suspend, A::press}}},
        {"\x1b[220;43;28;1;8;1_", {{key_quit, A::press}}},
        {"\x1b[67;46;99;1;0;1_", {{'C', A::press}}},  // plain c is the C key
        {"\x1b[0;0;100;1;0;1_\x1b[0;0;100;0;0;1_", {{'D', A::press}, {'D', A::release}}},
        {"\x1b[0;0;22320;1;0;1_", {{key_other, A::press}}},  // 地 from an input method
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << c.bytes + 1;

    // A reply sent as records, one character each, is still the reply.
    std::string reply;
    for (const char c : std::string("\x1b[?62;22c"))
        reply += "\x1b[0;0;" + std::to_string(static_cast<int>(c)) + ";1;0;1_\x1b[0;0;" +
                 std::to_string(static_cast<int>(c)) + ";0;0;1_";
    KeyDecoder decoder;
    Decoded d;
    decoder.feed(reply, &d);
    EXPECT_TRUE(d.device_attributes);
    EXPECT_TRUE(d.keys.empty());
}

TEST(KeyDecoder, TheWin32InputModeReplySaysWhetherTheModeIsThere) {
    struct Reply {
        const char* bytes;
        bool there;
    };
    for (const Reply r :
         {Reply{"\x1b[?9001;1$y", true}, Reply{"\x1b[?9001;2$y", true}, Reply{"\x1b[?9001;0$y", false},
          Reply{"\x1b[?9001;4$y", false}, Reply{"\x1b[?2026;2$y", false}, Reply{"\x1b[?9001;1y", false}}) {
        KeyDecoder decoder;
        Decoded d;
        decoder.feed(std::string(r.bytes) + "\x1b[?62;22c", &d);
        EXPECT_EQ(d.win32_input, r.there) << r.bytes + 1;
        EXPECT_TRUE(d.device_attributes);
        EXPECT_TRUE(d.keys.empty());
    }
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
    decoder.flush(&garbage);
    EXPECT_FALSE(decoder.pending());
    decoder.feed("d", &garbage);
    EXPECT_EQ(garbage.keys, (std::vector<KeyEvent>{{'D', A::press}}));
    // Too long to be a key, whole or in pieces: no digit of it is a key press.
    EXPECT_EQ(decode("\x1b[" + std::string(100, '1') + "~d"), (std::vector<KeyEvent>{{'D', A::press}}));
}

const KeyEvent other{key_other, A::press};
const KeyEvent d{'D', A::press};

// What xterm, VTE, Konsole, rxvt, screen, tmux, the Linux console and kitty
// send for keys the game does not poll, and reports that are no keys at all:
// never a letter, and the key after them (d) is never lost.
TEST(KeyDecoder, EveryTerminalsFormsAreTheKeysTheyAre) {
    const Case cases[] = {
        // Linux console F1-F5
        {"\x1b[[Ad\x1b[[B\x1b[[C\x1b[[Dd\x1b[[E", {other, d, other, other, other, d, other}},
        // rxvt: Shift ($), Ctrl (^), Ctrl+Shift (@) on the tilde keys; Shift and Ctrl arrows
        {"\x1b[3$d", {other, d}},
        {"\x1b[23$d", {other, d}},
        {"\x1b[2^d\x1b[11@d", {other, d, other, d}},
        {"\x1b[ad\x1bOad\x1bOcd", {other, d, other, d, other, d}},
        {"\x1b\x1b[Ad\x1b\x1bOBd", {other, d, other, d}},  // Alt+arrow
        // xterm, VTE, Konsole, screen, tmux: cursor and editing keys, F-keys, modified forms
        {"\x1b[A\x1bOB\x1b[1;5Cd", {other, other, other, d}},
        {"\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~d",
         {other, other, other, other, other, other, other, other, d}},
        {"\x1bOP\x1bOQ\x1b[15~\x1b[24~\x1b[15;2~\x1b[1;2P\x1bO2Q\x1b[Z\x1b[29~d",
         {other, other, other, other, other, other, other, other, other, d}},
        {"\x1bOj\x1bOk\x1bOX\x1bOM", {other, other, other, {key_enter, A::press}}},  // keypad *, +, =, Enter
        {"\x1b[2~\x1b[3;5~\x1b[5~\x1b[6~d", {other, other, other, other, d}},
        // Alt with a key, with a character, Alt+Backspace
        {"\x1b"
         "d\x1b"
         "D\x1b"
         "1\x1b\x7f\x1b地d",
         {other, other, other, other, other, d}},
        // Escape then a control key: both count
        {"\x1b\x03", {{key_escape, A::press}, {key_interrupt, A::press}}},
        {"\x1b\x1b", {{key_escape, A::press}, {key_escape, A::press}}},
        // kitty: functional keys with event types, shifted and base-layout keys, text
        {"\x1b[1;1:2A\x1b[3;1:3~\x1b[P", {{key_other, A::repeat}, {key_other, A::release}, other}},
        {"\x1b[97:65;2u\x1b[100;1;100u", {{'A', A::press}, d}},
        {"\x1b[1092::97u\x1b[1092::97;1:3u", {{'A', A::press}, {'A', A::release}}},
        {"\x1b[1092u", {other}},
        {"\x1b[57400::49u", {{97, A::press}}},  // keypad 1 stays keypad 1
        // xterm modifyOtherKeys
        {"\x1b[27;5;100~\x1b[27;2;65~\x1b[27;5;99~\x1b[27;2;33~d",
         {d, {'A', A::press}, {key_interrupt, A::press}, other, d}},
        // bracketed paste: its contents are no keys
        {"\x1b[200~dd\x03\x1b[A\x1b[20\x1b[201\x1b[201~d", {d}},
        {"\x1b[201~d", {d}},
        // focus in and out
        {"\x1b[I\x1b[Od", {d}},
        // mouse: X10 (three raw bytes), SGR, urxvt
        {"\x1b[M !!d\x1b[Ma1dd", {d, d}},
        {"\x1b[<0;10;5Md\x1b[<0;10;5m\x1b[32;10;5Md", {d, d}},
        // replies: OSC ended by BEL or ST, DCS, APC, secondary attributes, mode reports
        {"\x1b]11;rgb:0000/0000/0000\x07"
         "d\x1b]10;rgb:ffff/ffff/ffff\x1b\\d",
         {d, d}},
        {"\x1bP1+r544e=787465726d\x1b\\d\x1b_Gi=1;OK\x1b\\d", {d, d}},
        {"\x1b[>1;4000;0cd\x1b[?2026;2$yd\x1b[=0c", {d, d}},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << testing::PrintToString(std::string(c.bytes));
}

// An unfinished sequence after a pause was typed: Alt with its introducer,
// then the keys after it.
TEST(KeyDecoder, AnUnfinishedSequenceWasAltWithAKey) {
    const Case cases[] = {
        {"\x1b[", {other}},
        {"\x1bO", {other}},
        {"\x1b]", {other}},
        {"\x1bP", {other}},
        {"\x1b]ad", {other, {'A', A::press}, d}},
        {"\x1b[1", {other, {'1', A::press}}},
        {"\x1b[[", {other, other}},
        {"\x1b\x1b[", {{key_escape, A::press}, other}},
        {"\x1b]a\x1b", {other, {'A', A::press}, {key_escape, A::press}}},
    };
    for (const Case& c : cases) {
        KeyDecoder decoder;
        Decoded decoded;
        decoder.feed(c.bytes, &decoded);
        EXPECT_TRUE(decoder.pending());
        decoder.flush(&decoded);
        EXPECT_FALSE(decoder.pending());
        decoder.feed("d", &decoded);
        std::vector<KeyEvent> expected = c.keys;
        expected.push_back(d);
        EXPECT_EQ(decoded.keys, expected) << testing::PrintToString(std::string(c.bytes));
    }
    // A control key inside breaks the sequence at once: it was typed.
    EXPECT_EQ(decode("\x1b[1\x03"), (std::vector<KeyEvent>{other, {'1', A::press}, {key_interrupt, A::press}}));
    EXPECT_EQ(decode("\x1b]a\x1b"
                     "d"),
              (std::vector<KeyEvent>{other, {'A', A::press}, other}));
}

// A character of the terminal's charset is some other key, whatever its
// bytes look like in ASCII; a broken one never takes the key after it.
TEST(KeyDecoder, CharactersInTheTerminalsCharsetAreNoGameKeys) {
    struct CharsetCase {
        KeyText text;
        const char* bytes;
        std::vector<KeyEvent> keys;
    };
    const CharsetCase cases[] = {
        {KeyText::gb, "\x81\x41", {other}},  // 丄
        {KeyText::gb,
         "\xe0\x41"
         "d",
         {other, d}},  // 郃
        {KeyText::gb,
         "a\xd6\xd0"
         "b",
         {{'A', A::press}, other, {'B', A::press}}},  // 中
        {KeyText::gb,
         "\x81\x30\x81\x30"
         "d",
         {other, d}},  // a four-byte GB18030 character
        {KeyText::gb,
         "\x95\x32\x82\x36"
         "d",
         {other, d}},
        {KeyText::gb,
         "\x80"
         "d\xff"
         "d",
         {other, d, other, d}},
        {KeyText::gb, "\x81\x0d", {other, {key_enter, A::press}}},  // broken: Enter still counts
        {KeyText::gb, "\x81\x30\x41", {other, {'A', A::press}}},
        {KeyText::gb,
         "\x1b\xd6\xd0"
         "d",
         {other, d}},  // Alt+中
        {KeyText::gb, "\x1b[100u\x1b[2~", {d, other}},
        {KeyText::utf8,
         "\xe4\xb8\x84"
         "d",
         {other, d}},  // 丄 in UTF-8
        {KeyText::utf8,
         "\xf0\x9f\x98\x80"
         "d",
         {other, d}},
        {KeyText::utf8,
         "\xe5\x9c"
         "d",
         {other, d}},  // cut off: d is not lost
        {KeyText::utf8,
         "\xe0\x41"
         "d",
         {other, {'A', A::press}, d}},
        {KeyText::utf8,
         "\x81\xc0"
         "d",
         {other, other, d}},
    };
    for (const CharsetCase& c : cases)
        EXPECT_EQ(decode(c.bytes, c.text), c.keys) << testing::PrintToString(std::string(c.bytes));
}

// However the bytes are split into reads, they decode to the same events.
TEST(KeyDecoder, AnySplitOfAStreamDecodesAsTheWholeStream) {
    const std::vector<std::string> pieces = {
        "d",
        "A",
        "7",
        " ",
        "\r",
        "\x7f",
        "\x03",
        "\x1a",
        "\x1c",
        "\x1b",
        "\x1b\x1b",
        "[",
        "O",
        "]",
        "\\",
        "$",
        "\x1b[100u",
        "\x1b[100;1:3u",
        "\x1b[57400;129:2u",
        "\x1b[99;5u",
        "\x1b[?11u",
        "\x1b[?62;22c",
        "\x1b[[A",
        "\x1b[3$",
        "\x1b[23$",
        "\x1b[2^",
        "\x1b[11@",
        "\x1bOq",
        "\x1bO2P",
        "\x1b[1;5C",
        "\x1b[15;2~",
        "\x1b[27;5;99~",
        "\x1b[200~",
        "\x1b[201~",
        "\x1b[I",
        "\x1b[M !!",
        "\x1b[<0;1;1M",
        "\x1b]11;x\x07",
        "\x1bPq\x1b\\",
        "\x1b_G\x1b\\",
        "\x1b\x1b[A",
        "\x1b[" + std::string(70, '1') + "~",
        "\x1b]" + std::string(1100, 'x'),
        "\xe5\x9c\xb0",
        "\xd6\xd0",
        "\x81\x30\x81\x30",
        "\xe0",
        "\x81",
        "\x30",
        "\xff",
        "\x07",
        "\x1b[68;32;100;1;0;1_",
        "\x1b[68;32;100;0;0;1_",
        "\x1b[0;0;27;1;0;1_",
        "\x1b[0;0;91;1;0;1_",
        "\x1b[?9001;1$y",
    };
    std::mt19937 random(12);
    for (const KeyText text : {KeyText::utf8, KeyText::gb}) {
        for (int round = 0; round < 3000; ++round) {
            std::string stream;
            const int count = std::uniform_int_distribution<int>(1, 12)(random);
            for (int i = 0; i < count; ++i) {
                if (random() % 8 == 0)
                    stream += static_cast<char>(random() % 256);
                else
                    stream += pieces[random() % pieces.size()];
            }
            KeyDecoder whole(text), split(text);
            Decoded all, parts;
            whole.feed(stream, &all);
            whole.flush(&all);
            for (std::size_t at = 0; at < stream.size();) {
                const std::size_t n = std::min<std::size_t>(stream.size() - at, 1 + random() % 5);
                split.feed(std::string_view(stream).substr(at, n), &parts);
                at += n;
            }
            split.flush(&parts);
            ASSERT_EQ(parts.keys, all.keys) << testing::PrintToString(stream);
            ASSERT_EQ(parts.kitty_flags, all.kitty_flags);
            ASSERT_EQ(parts.device_attributes, all.device_attributes);
            ASSERT_EQ(parts.win32_input, all.win32_input);
        }
    }
}

TEST(KeyDecoder, DescribesKeysForTheLog) {
    EXPECT_EQ(describe({'D', A::press}), "D press");
    EXPECT_EQ(describe({97, A::release}), "keypad 1 release");
    EXPECT_EQ(describe({key_interrupt, A::repeat}), "Ctrl+C repeat");
    EXPECT_EQ(describe({key_other, A::press}), "other key press");
}

// Key reports that came after the protocol was turned off leave a typed
// line as typed; anything else, escapes that are no report included, stays.
TEST(KeyDecoder, KeyReportsAreTakenOutOfATypedLine) {
    const struct {
        std::string line, typed;
    } cases[] = {
        {"\x1b[13;1:3ubaafaaa", "baafaaa"},                            // Enter's release, late
        {"ba\x1b[97;1:3uaf\x1b[13u", "baaf"},                          // inside, and at the end
        {"\x1b[1;1:3A\x1b[3;1:3~2", "2"},                              // an arrow's and Delete's release
        {"\x1b[65;0;97;0;0;1_-1", "-1"},                               // a win32-input-mode record
        {"\x1b[13;1:3u\x1b[13;1:3u", ""},                              // nothing typed
        {"\x1b[99;5u\x1b[", "\x1b["},                                  // an unfinished sequence stays
        {"a\x1b[?1;2cb\x1bXc\x1b[2Jd", "a\x1b[?1;2cb\x1bXc\x1b[2Jd"},  // no key report
        {"第\x1b[22269u一", "第一"},
    };
    for (const auto& c : cases) {
        std::string line = c.line;
        remove_key_reports(&line);
        EXPECT_EQ(line, c.typed) << testing::PrintToString(c.line);
    }
}

}  // namespace
}  // namespace gulu::term
