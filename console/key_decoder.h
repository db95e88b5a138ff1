// Bytes from the terminal to key events. Understands the kitty keyboard
// protocol (press, repeat and release as CSI ... u), win32-input-mode (every
// key down and up as CSI Vk;Sc;Uc;Kd;Cs;Rc _) and the legacy bytes every
// terminal sends (presses and auto-repeats only), plus the replies we ask for
// at start. Pure: no clock, no file descriptors.
//
// Decoding goes byte by byte, so how the bytes were split into reads never
// changes the result. Reports that are no keys (pastes, focus, mouse, string
// replies) are dropped; a non-ASCII character is some other key, read in the
// terminal's own charset so its bytes never count as letters.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gulu {

enum class KeyAction { press, repeat, release };

// Key codes: the game's virtual keys (letters 'A'..'Z', digits '0'..'9',
// keypad 0..9 as 96..105) and these.
constexpr int key_other = 0;  // any other key: arrows, F-keys, punctuation, ...
constexpr int key_backspace = 8;
constexpr int key_enter = 13;
constexpr int key_escape = 27;
constexpr int key_space = 32;
constexpr int key_interrupt = -1;  // Ctrl+C
constexpr int key_suspend = -2;    // Ctrl+Z
constexpr int key_quit = -3;       // Ctrl+backslash

struct KeyEvent {
    int key;
    KeyAction action;
    bool operator==(const KeyEvent&) const = default;
};

// "D press", "keypad 1 release", "Ctrl+C press": for the debug log.
std::string describe(const KeyEvent& event);

struct Decoded {
    std::vector<KeyEvent> keys;
    std::optional<int> kitty_flags;  // reply to CSI ? u
    bool win32_input = false;        // CSI ? 9001 $ p answered "set" or "reset": the mode is there
    int device_attributes = 0;       // replies to CSI c (the query's fence)
};

// How the terminal encodes characters beyond ASCII.
enum class KeyText {
    utf8,
    gb,  // GBK and GB18030: a lead byte 0x81-0xFE with one trail byte, or GB18030's four bytes
};

// Takes the key reports (kitty's CSI ... u and its CSI ... ~ and arrows,
// win32-input-mode's CSI ... _) out of a typed line: ones still on their way
// when the protocol was turned off are echoed into the answer, and with no
// fence reply to wait for nothing else can keep them out.
void remove_key_reports(std::string* line);

class KeyDecoder {
public:
    explicit KeyDecoder(KeyText text = KeyText::utf8) : text_(text) {}

    // Decodes what it can; an unfinished sequence waits for the next call.
    void feed(std::string_view bytes, Decoded* into);
    // Nothing more came: a lone ESC was the Escape key, an unfinished sequence
    // was Alt with a key followed by typed keys.
    void flush(Decoded* into);
    // An unfinished sequence waits for its rest.
    bool pending() const;
    void reset();

private:
    enum class State {
        ground,
        escape,         // ESC
        escape_escape,  // ESC ESC: Alt with a sequence, or two Escapes
        csi,            // ESC [ parameters
        csi_bracket,    // ESC [ [: the Linux console's F1-F5
        ss3,            // ESC O
        text,           // inside a multi-byte character
        string,         // OSC, DCS, APC, PM, SOS: up to BEL or ST
        string_escape,  // ESC inside a string: ST or a new sequence
        skip_csi,       // a CSI too long to be real: dropped up to its end
        skip_string,
        skip_string_escape,
        mouse,  // the three bytes of an X10 mouse report
        paste,  // bracketed paste: nothing is a key up to ESC [ 201 ~
    };

    void flush_own(Decoded* into);
    void byte(unsigned char b, Decoded* into);
    void ground(unsigned char b, Decoded* into);
    void after_escape(unsigned char b, Decoded* into);
    void start_text(unsigned char b);
    void continue_text(unsigned char b, Decoded* into);
    void end_csi(unsigned char final, Decoded* into);
    void win32_record(const std::vector<std::vector<int>>& params, Decoded* into);
    // The sequence so far was no report after all: Alt with its introducer,
    // then whatever was typed after it.
    void abandon(Decoded* into);
    void emit(Decoded* into, int key, KeyAction action = KeyAction::press);

    KeyText text_;
    State state_ = State::ground;
    std::string sequence_;  // the bytes of the unfinished sequence (bounded)
    int mouse_left_ = 0;
    std::size_t paste_matched_ = 0;
    std::bitset<256> win32_down_;        // virtual keys down, so that a key down again is a repeat
    std::unique_ptr<KeyDecoder> typed_;  // characters sent as win32 records without a key
};

}  // namespace gulu
