// The keyboard as the X server sees it: for the keys the terminal reported,
// whether they are still down. The terminal tells when a key goes down (and
// only keys typed into it), the X keymap tells when it comes up.
//
// Before trusting the keymap it checks that X sees this keyboard at all: a
// report is confirmed when the keymap shows the key down at the report, at a
// poll shortly before it (a quick tap may be over when its byte arrives) or at
// a poll shortly after. Until then that key keeps the estimate. A key held
// long enough to auto-repeat that a keymap asked while it repeated still
// shows up is a miss (a tap proves nothing: it may be over before any keymap
// asked after its report is taken); after a few misses in a row (a
// Wayland-native terminal, another seat) the view gives up for good.
//
// The keymap is never waited for inside a frame beyond a local round trip.
// Across a network, while a reported key may be down, a request goes every
// few milliseconds without waiting for the replies before it, and the backend
// takes each reply as it comes (between frames too): the keymap is then half
// a round trip old, as old as the terminal's own reports of the keys on such
// a display, so a release shows as late as the press did. A link slower than
// the estimate's own release lag (100 ms), or a server that stops answering,
// leaves the keys to the estimate.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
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
    // Sends a keymap request; false when the connection is gone. Several may
    // be in flight; their replies come in order.
    virtual bool ask() = 0;
    // The reply to the oldest request in flight, waiting for it up to `wait_ms`.
    virtual Reply reply(Keymap& map, int wait_ms) = 0;
    // What to wait on for replies, or -1.
    virtual int descriptor() const { return -1; }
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

    // For the backend's waits across a network: the descriptor to wait on
    // for replies (-1: none, or a local server, read within the polls), how
    // long a wait may last before the next request is due (`limit_ms`, -1
    // for none, when nothing is due), and taking what came and asking on.
    int descriptor() const;
    int wait_limit(std::int64_t now, int limit_ms) const;
    void serve(std::int64_t now) { refresh(now); }

    // A key seen down this long before its report was a tap already over.
    static constexpr std::int64_t seen_before = 250;
    // How long after a report the key may still show up in the keymap.
    static constexpr std::int64_t confirm_within = 150;
    // A report holds its key until a keymap asked after it can tell, through
    // polls less than this apart: across a network a screen that polls once
    // a 75 ms step (the menu) never sees one tap in two steps, and a track's
    // hold is never cut.
    static constexpr std::int64_t report_polls_apart = 70;
    // Reports of a key at most this far apart are its auto-repeats (10 Hz or
    // faster): it is down all the while. Nobody taps one key that fast.
    static constexpr std::int64_t repeat_gap = 100;
    // Misses in a row (reports read together count once) that make the view
    // give up.
    static constexpr int misses_to_give_up = 3;
    // Round trips certainly slower than this (a reply not there yet when a
    // poll looked that long after its request) several times in a row make
    // the view give up; a keymap older than two of them is too old to tell a
    // release.
    static constexpr std::int64_t slowest_round_trip = 100;
    static constexpr std::int64_t stale_after = 2 * slowest_round_trip + 50;
    static constexpr int slow_replies_to_give_up = 3;
    // Round trips up to this are a local server's: polls wait for them.
    static constexpr int local_round_trip = 2;
    // Across a network, requests go this often while a key may be down, at
    // most this many in flight.
    static constexpr std::int64_t ask_every = 4;
    static constexpr std::size_t most_in_flight = 40;

private:
    static constexpr std::int64_t never = INT64_MIN / 2;
    enum class Hold { unknown, pending, down, up };
    struct Key {
        std::vector<int> codes;
        Hold hold = Hold::unknown;
        std::int64_t reported_at = never;
        std::int64_t last_report = never;
        std::int64_t repeating_since = never;  // the first of its reports now repeating
        std::int64_t seen_down = never;
        std::int64_t polled_at = never;
        bool is_down = false;  // in the latest keymap
    };

    // Takes the keymaps that arrived (and asks for the next) at most once per
    // millisecond, and settles the pending reports they confirm or time out.
    void refresh(std::int64_t now);
    void take(const Keymap& map, std::int64_t now);
    bool fresh(std::int64_t now) const { return now - keymap_asked_at_ <= stale_after; }
    bool remote() const { return wait_ms_ == 0; }
    // Across a network: whether a key may be down, and so a request is due.
    bool watching() const;
    bool ask_due(std::int64_t now) const;
    void keep_asking(std::int64_t now);
    bool ask(std::int64_t now);
    void confirmed();
    void missed(std::int64_t now);
    void give_up(const char* why);
    Key* key(int vk);

    std::unique_ptr<KeymapChannel> channel_;
    int wait_ms_;
    std::array<Key, 256> keys_{};
    std::int64_t read_at_ = never;
    std::deque<std::int64_t> in_flight_;    // when each request in flight was asked
    std::int64_t looked_at_ = never;        // the last poll that found no reply waiting
    std::int64_t keymap_asked_at_ = never;  // the newest keymap's request
    int slow_replies_ = 0;                  // slow round trips in a row
    std::int64_t slow_reply_at_ = never;    // when the last one counted came
    int misses_ = 0;
    std::int64_t last_miss_ = never;
    bool usable_ = true;
};

// The view of the X server named by DISPLAY, through libxcb loaded at run
// time; null when there is no display or no libxcb.
std::unique_ptr<KeymapView> open_x11_keyboard();

}  // namespace gulu::term
