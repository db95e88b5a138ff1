// Bytes from the terminal to key events. Understands both the kitty keyboard
// protocol (press, repeat and release as CSI ... u) and the legacy bytes every
// terminal sends (presses and auto-repeats only), plus the two replies we ask
// for at start. Pure: no clock, no file descriptors.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gulu::term {

enum class KeyAction { press, repeat, release };

// Key codes: the game's virtual keys (letters 'A'..'Z', digits '0'..'9',
// keypad 0..9 as 96..105) and these.
constexpr int key_other = 0;       // any other key: arrows, F-keys, punctuation, ...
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

struct Decoded {
    std::vector<KeyEvent> keys;
    std::optional<int> kitty_flags;   // reply to CSI ? u
    bool device_attributes = false;   // reply to CSI c (the query's fence)
};

class KeyDecoder {
public:
    // Decodes what it can; an unfinished sequence waits for the next call.
    void feed(std::string_view bytes, Decoded* into);
    // Nothing more came: a lone ESC was the Escape key, other leftovers are dropped.
    void flush(Decoded* into);
    bool pending() const { return !buffer_.empty(); }
    void reset() { buffer_.clear(); }

private:
    std::string buffer_;
};

}  // namespace gulu::term
