// "Is this key held now?" from the key events a platform sees (a terminal's
// key reports, the browser's keydown/keyup and touch), on an injected clock
// (milliseconds) so it is testable.
//
// Exact mode (the kitty keyboard protocol, win32-input-mode, the browser):
// press, repeat and release arrive, so a key is held from its press to its
// release.
//
// Legacy mode: only presses and auto-repeats arrive, every one alike. The hold
// is estimated from their timing:
//   - a press no poll has seen yet is seen by the next poll: a tap is never lost
//     (unless that poll comes more than half a second later: a key struck
//     during a pause is not held when the pause ends);
//   - a first event (none for a second) holds the key for 25 ms: at 10 ms
//     frames a tap moves a track player one to three cells;
//   - an event 150 ms to 1 s after the previous one is the first auto-repeat
//     (typical delay 250-600 ms) or a second tap: 50 ms, enough to reach the
//     next repeat at 25-33 Hz, so the hold is continuous from there on;
//   - an event within 150 ms of the previous one is auto-repeat: the key stays
//     held for twice the gap, at least 50 ms and at most 100 ms, so it counts
//     as released at most 100 ms after the last repeat.
//   Between the press and the first auto-repeat the key reads as released:
//   the terminal tells nothing in that time.
//
// Where the keyboard itself can be read (a KeyboardView: the X server's
// keymap), a reported key is held from its report until the view shows it
// released; keys the view cannot tell about keep the estimate.
//
// In both modes an answer stands for the frame (until the next Sleep, or 20 ms
// of polling without one, which is a busy wait), so two polls of one key in
// one frame agree.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "key_decoder.h"

namespace gulu {

// The keyboard itself, seen from outside the terminal.
class KeyboardView {
public:
    virtual ~KeyboardView() = default;
    // The terminal reported a press or an auto-repeat of `vk`.
    virtual void reported(int vk, std::int64_t now) = 0;
    // Whether `vk` is still down since its report; nothing when the view
    // cannot tell.
    virtual std::optional<bool> down(int vk, std::int64_t now) = 0;
    // Every key counts as released until its next report.
    virtual void forget() = 0;
    // False once it turned out not to see the terminal's keyboard.
    virtual bool usable() const = 0;
};

class KeyState {
public:
    // `source` names the protocol that makes it exact.
    void set_exact(bool exact, const char* source = "kitty");
    bool exact() const { return exact_; }
    void on_event(const KeyEvent& event, std::int64_t now);
    bool held(int vk, std::int64_t now);
    void new_frame();
    // Every key counts as released until its next event (after the kitty
    // flags were popped, or when input was thrown away).
    void release_all();
    // The keyboard view for legacy mode, or null; not owned.
    void set_keyboard(KeyboardView* view) { view_ = view; }
    // Where the answers come from: "kitty", "win32-input-mode", "x11" or
    // "estimate".
    const char* source() const;

    static constexpr std::int64_t tap_hold = 25;
    static constexpr std::int64_t first_repeat_hold = 50;
    static constexpr std::int64_t repeat_gap = 150;
    static constexpr std::int64_t burst_gap = 1000;
    static constexpr std::int64_t min_repeat_hold = 50;
    static constexpr std::int64_t max_repeat_hold = 100;
    static constexpr std::int64_t busy_frame = 20;
    // The slowest screen polls its key every 400 ms (level 15's blinking
    // cable end); a press right after one poll must still count at the next,
    // with room for the frame's own work and a busy machine.
    static constexpr std::int64_t slowest_poll = 400;
    static constexpr std::int64_t unseen_press_life = slowest_poll + 100;

private:
    static constexpr std::int64_t never = INT64_MIN / 2;
    struct Key {
        bool down = false;  // exact mode
        bool unseen_press = false;
        std::int64_t pressed_at = never;
        std::int64_t last_event = never;
        std::int64_t hold_until = never;  // legacy mode
        std::int64_t answered_in = -1;    // the frame of the last answer
        bool answer = false;
        std::int64_t answered_at = never;
    };
    std::array<Key, 256> keys_{};
    std::int64_t frame_ = 0;  // frames begun: a new one forgets every answer at once
    bool exact_ = false;
    const char* exact_source_ = "kitty";
    KeyboardView* view_ = nullptr;
};

}  // namespace gulu
