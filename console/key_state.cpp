/*
 * Keeps one record per key: on_event writes it, held turns it into an answer. A poll changes state
 * too, since held uses up the unseen press and stores its answer, which repeated polls get until
 * new_frame raises the counter or busy_frame runs out. Changing the mode releases all keys,
 * because the two modes fill different fields.
 */
#include "key_state.h"

#include <algorithm>

namespace gulu {

void KeyState::set_exact(bool exact, const char* source) {
    exact_ = exact;
    exact_source_ = source;
    release_all();
}

void KeyState::on_event(const KeyEvent& event, std::int64_t now) {
    if (event.key <= 0 || event.key >= static_cast<int>(keys_.size())) return;
    Key& k = keys_[static_cast<std::size_t>(event.key)];
    if (exact_) {
        k.down = event.action != KeyAction::release;
        if (event.action == KeyAction::press) {
            k.unseen_press = true;
            k.pressed_at = now;
        }
        return;
    }
    // last_event starts at INT64_MIN / 2, so a key's first gap is huge without overflowing and
    // gets tap_hold.
    const std::int64_t gap = now - k.last_event;
    std::int64_t hold = tap_hold;
    // A gap of 33 ms holds for 66, 10 ms is raised to 50 and 140 ms is cut to 100.
    if (gap < repeat_gap)
        hold = std::clamp<std::int64_t>(2 * gap, min_repeat_hold, max_repeat_hold);
    else if (gap < burst_gap)
        hold = first_repeat_hold;
    k.last_event = now;
    k.hold_until = now + hold;
    k.unseen_press = true;
    k.pressed_at = now;
    if (view_) view_->reported(event.key, now);
}

bool KeyState::held(int vk, std::int64_t now) {
    if (vk <= 0 || vk >= static_cast<int>(keys_.size())) return false;
    Key& k = keys_[static_cast<std::size_t>(vk)];
    if (k.answered_in == frame_ && now - k.answered_at < busy_frame) return k.answer;
    const bool recent_press = k.unseen_press && now - k.pressed_at <= unseen_press_life;
    bool down = exact_ ? k.down : now < k.hold_until;
    if (!exact_ && view_) down = view_->down(vk, now).value_or(down);
    k.answer = recent_press || down;
    k.unseen_press = false;
    k.answered_in = frame_;
    k.answered_at = now;
    return k.answer;
}

void KeyState::new_frame() { ++frame_; }

void KeyState::release_all() {
    for (Key& k : keys_) k = Key{};
    if (view_) view_->forget();
}

const char* KeyState::source() const {
    if (exact_) return exact_source_;
    return view_ && view_->usable() ? "x11" : "estimate";
}

}  // namespace gulu
