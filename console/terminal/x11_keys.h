// The keyboard as the X server sees it: for the keys the terminal reported,
// whether they are still down. The terminal tells when a key goes down (and
// only keys typed into it), the X keymap tells when it comes up.
//
// Before trusting the keymap it checks that X sees this keyboard at all: a
// report is confirmed when the keymap shows the key down at the report, at a
// poll shortly before it (a quick tap may be over when its byte arrives) or at
// a poll shortly after. Until then that key keeps the estimate. A key that is
// reported again (auto-repeat) while X still never showed it down is a miss;
// after a few misses in a row (a Wayland-native terminal, another seat) the
// view gives up for good.
//
// The keymap is never waited for inside a frame beyond a local round trip:
// one request is in flight at a time and its reply is used when it comes. On
// a display across a network a release then shows half a round trip to one
// and a half late, and a report holds its key until a keymap asked after it
// can tell. A link slower than the estimate's own release lag (100 ms), or a
// server that stops answering, leaves the keys to the estimate.
#pragma once

#include <array>
#include <cstdint>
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

// The X connection, asked for the keymap without blocking.
class KeymapChannel {
public:
    virtual ~KeymapChannel() = default;
    enum class Reply { not_yet, here, lost };
    // Sends a keymap request; false when the connection is gone.
    virtual bool ask() = 0;
    // The reply to the last request, waiting for it up to `wait_ms`.
    virtual Reply reply(Keymap& map, int wait_ms) = 0;
};

class KeymapView final : public KeyboardView {
public:
    // `wait_ms`: how long a poll may wait for a reply; a local server answers
    // within it, so its keymap is as fresh as a blocking read's.
    KeymapView(std::unique_ptr<KeymapChannel> channel, const std::vector<KeyCodes>& keys, int wait_ms);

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
    // Replies slower than this several times in a row make the view give up;
    // a keymap older than two of them is too old to tell a release.
    static constexpr std::int64_t slowest_round_trip = 100;
    static constexpr std::int64_t stale_after = 2 * slowest_round_trip + 50;
    static constexpr int slow_replies_to_give_up = 3;
    // Round trips up to this are a local server's: polls wait for them.
    static constexpr int local_round_trip = 2;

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

    // Takes a keymap that arrived (and asks for the next) at most once per
    // millisecond, and settles the pending reports it confirms or times out.
    void refresh(std::int64_t now);
    void take(const Keymap& map, std::int64_t now);
    bool fresh(std::int64_t now) const { return now - keymap_asked_at_ <= stale_after; }
    bool ask(std::int64_t now);
    void confirmed(Key& k);
    void missed(std::int64_t now);
    void give_up();
    Key* key(int vk);

    std::unique_ptr<KeymapChannel> channel_;
    int wait_ms_;
    std::array<Key, 256> keys_{};
    std::int64_t read_at_ = never;
    bool in_flight_ = false;
    std::int64_t asked_at_ = never;         // the request in flight
    std::int64_t keymap_asked_at_ = never;  // the newest keymap's request
    int slow_replies_ = 0;
    int misses_ = 0;
    std::int64_t last_miss_ = never;
    bool usable_ = true;
};

// The view of the X server named by DISPLAY, through libxcb loaded at run
// time; null when there is no display or no libxcb.
std::unique_ptr<KeyboardView> open_x11_keyboard();

}  // namespace gulu::term
