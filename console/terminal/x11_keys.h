// The keyboard as the X server sees it: for the keys the terminal reported,
// whether they are still down. The terminal tells when a key goes down (and
// only keys typed into it), the X keymap tells when it comes up.
//
// Before trusting the keymap it checks that X sees this keyboard at all: a
// report is confirmed when the keymap shows the key down at the report, at a
// poll shortly before it (a quick tap may be over when its byte arrives) or at
// a poll shortly after. Until then that key keeps the estimate. A key that is
// reported again (auto-repeat) while X still never showed it down is a miss;
// after a few misses in a row (a Wayland-native terminal, a display forwarded
// from another machine, another seat) the view gives up for good.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "console/key_state.h"

namespace gulu::term {

// One bit per X keycode, set while the key is down.
using Keymap = std::array<unsigned char, 32>;

// The X keycodes of one of the game's keys (a keyboard layout may give more).
struct KeyCodes {
    int vk;
    std::vector<int> codes;
};

class KeymapView final : public KeyboardView {
public:
    // `query` reads the keymap; false when it could not.
    KeymapView(std::function<bool(Keymap&)> query, const std::vector<KeyCodes>& keys);

    void reported(int vk, std::int64_t now) override;
    std::optional<bool> down(int vk, std::int64_t now) override;
    void forget() override;
    bool usable() const override { return usable_; }

    // A key seen down this long before its report was a tap already over.
    static constexpr std::int64_t seen_before = 250;
    // How long after a report the key may still show up in the keymap.
    static constexpr std::int64_t confirm_within = 150;
    // A second unconfirmed report this soon after the first is a miss.
    static constexpr std::int64_t repeat_within = 1000;
    // Misses in a row (reports read together count once) that make the view
    // give up.
    static constexpr int misses_to_give_up = 3;

private:
    static constexpr std::int64_t never = INT64_MIN / 2;
    enum class Hold { unknown, pending, down, up };
    struct Key {
        std::vector<int> codes;
        Hold hold = Hold::unknown;
        std::int64_t reported_at = never;
        std::int64_t seen_down = never;
        std::int64_t unconfirmed_at = never;  // the last report X did not confirm
        bool is_down = false;  // in the latest keymap
    };

    // Reads the keymap at most once per millisecond and settles the pending
    // reports it confirms or times out.
    void refresh(std::int64_t now);
    void confirmed(Key& k);
    void missed(std::int64_t now);
    Key* key(int vk);

    std::function<bool(Keymap&)> query_;
    std::array<Key, 256> keys_{};
    std::int64_t read_at_ = never;
    int misses_ = 0;
    std::int64_t last_miss_ = never;
    bool usable_ = true;
};

// The view of the X server named by DISPLAY, through libX11 loaded at run
// time; null when there is no display or no libX11.
std::unique_ptr<KeyboardView> open_x11_keyboard();

}  // namespace gulu::term
