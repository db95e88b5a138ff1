// The key hold: exact under the kitty protocol, estimated from presses and
// auto-repeats elsewhere. Time is injected: every test runs in virtual ms.
#include <gtest/gtest.h>

#include "console/key_state.h"

namespace gulu::term {
namespace {

using A = KeyAction;

// A track-like game: a Sleep every `frame` ms and one poll of `vk` after it.
// Feeds `events` (time, action) on the way; returns the times of held polls.
std::vector<std::int64_t> play(KeyState& keys, int vk, const std::vector<std::pair<std::int64_t, A>>& events,
                               std::int64_t until, std::int64_t frame = 10, std::int64_t first_poll = 0) {
    std::vector<std::int64_t> held;
    std::size_t next = 0;
    for (std::int64_t t = first_poll; t < until; t += frame) {
        while (next < events.size() && events[next].first <= t) {
            keys.on_event({vk, events[next].second}, events[next].first);
            ++next;
        }
        if (keys.held(vk, t)) held.push_back(t);
        keys.new_frame();
    }
    return held;
}

// Legacy auto-repeat: a press at `at`, repeats after `delay` every `interval` until `end`.
std::vector<std::pair<std::int64_t, A>> typed_hold(std::int64_t at, std::int64_t delay, std::int64_t interval,
                                                   std::int64_t end) {
    std::vector<std::pair<std::int64_t, A>> events{{at, A::press}};
    for (std::int64_t t = at + delay; t < end; t += interval) events.push_back({t, A::press});
    return events;
}

TEST(KeyStateExact, HeldFromPressToRelease) {
    KeyState keys;
    keys.set_exact(true);
    const auto held = play(keys, 'D', {{100, A::press}, {400, A::repeat}, {430, A::repeat}, {505, A::release}}, 700);
    ASSERT_FALSE(held.empty());
    EXPECT_EQ(held.front(), 100);
    EXPECT_EQ(held.back(), 500);
    EXPECT_EQ(held.size(), 41u);  // every frame of the span
}

TEST(KeyStateExact, AQuickTapBetweenTwoPollsIsSeenOnce) {
    KeyState keys;
    keys.set_exact(true);
    EXPECT_EQ(play(keys, 'A', {{102, A::press}, {105, A::release}}, 200), (std::vector<std::int64_t>{110}));
}

TEST(KeyStateExact, AKeyHeldAcrossAFlagsPopCountsAsReleasedUntilItsNextEvent) {
    KeyState keys;
    keys.set_exact(true);
    keys.on_event({'W', A::press}, 0);
    EXPECT_TRUE(keys.held('W', 0));
    keys.new_frame();
    keys.release_all();
    EXPECT_FALSE(keys.held('W', 10));
    keys.new_frame();
    keys.on_event({'W', A::repeat}, 15);
    EXPECT_TRUE(keys.held('W', 20));
}

// A key struck during a long pause (a story line, a level's ending) does not
// act when the next real-time screen starts polling, in either mode.
TEST(KeyState, APressDuringALongPauseIsNotHeldAfterIt) {
    for (const bool exact : {false, true}) {
        SCOPED_TRACE(exact ? "exact" : "legacy");
        KeyState keys;
        keys.set_exact(exact);
        keys.on_event({'D', A::press}, 1000);
        if (exact) keys.on_event({'D', A::release}, 1050);
        EXPECT_FALSE(keys.held('D', 3000));
        keys.new_frame();
        keys.on_event({'D', A::press}, 3100);
        if (exact) keys.on_event({'D', A::release}, 3110);
        EXPECT_TRUE(keys.held('D', 3350));  // a slow screen's next poll still sees it
    }
}

// Every screen's poll interval, up to the slowest (a blink every 400 ms):
// a tap or a short hold that starts right after one poll counts at the next,
// in both modes. Legacy holds shorter than the auto-repeat delay send one press.
TEST(KeyState, APressRightAfterAPollCountsAtTheNextPollOfEveryScreen) {
    for (const bool exact : {false, true}) {
        for (const std::int64_t interval : {std::int64_t{10}, std::int64_t{50}, std::int64_t{75}, std::int64_t{100},
                                            std::int64_t{250}, KeyState::slowest_poll}) {
            for (const std::int64_t length : {5, 30, 500}) {
                for (const std::int64_t after : {std::int64_t{1}, interval / 2, interval - 1}) {
                    SCOPED_TRACE(testing::Message()
                                 << (exact ? "exact" : "legacy") << " every " << interval << " ms, held " << length
                                 << " ms, " << after << " ms after a poll");
                    KeyState keys;
                    keys.set_exact(exact);
                    const std::int64_t press = 10 * interval + after;
                    std::vector<std::pair<std::int64_t, A>> events{{press, A::press}};
                    if (exact) events.push_back({press + length, A::release});
                    const auto held = play(keys, 'B', events, press + 3 * interval, interval);
                    ASSERT_FALSE(held.empty());
                    EXPECT_EQ(held.front(), 11 * interval);
                }
            }
        }
    }
}

TEST(KeyStateLegacy, ATapMovesATrackPlayerOneToThreeCells) {
    for (std::int64_t phase = 0; phase < 10; ++phase) {
        KeyState keys;
        const auto held = play(keys, 'D', {{500 + phase, A::press}}, 2000, 10);
        EXPECT_GE(held.size(), 1u) << phase;
        EXPECT_LE(held.size(), 3u) << phase;
    }
}

TEST(KeyStateLegacy, ATapBetweenTwoSlowPollsIsNotLost) {
    KeyState keys;  // the menu polls every 75 ms; the tap's hold is long over by then
    EXPECT_EQ(play(keys, 'D', {{160, A::press}}, 1000, 75), (std::vector<std::int64_t>{225}));
}

TEST(KeyStateLegacy, AHeldKeyActsContinuouslyOnceAutoRepeatStarts) {
    struct Rate {
        std::int64_t delay, interval;
    };
    for (const Rate r : {Rate{250, 30}, Rate{500, 33}, Rate{600, 40}, Rate{250, 40}, Rate{600, 30}}) {
        KeyState keys;
        const std::int64_t press = 100, end = 2000;
        const auto events = typed_hold(press, r.delay, r.interval, end);
        const auto held = play(keys, 'D', events, 2500);
        const std::int64_t first_repeat = press + r.delay;
        const std::int64_t last_repeat = events.back().first;
        // Every frame from the first repeat to the last is held...
        for (std::int64_t t = first_repeat; t <= last_repeat; t += 10) {
            if (t % 10) continue;
            EXPECT_TRUE(std::count(held.begin(), held.end(), (t + 9) / 10 * 10))
                << r.delay << "/" << r.interval << " at " << t;
        }
        // ...and it counts as released within about 100 ms of the last repeat.
        EXPECT_LE(held.back(), last_repeat + KeyState::max_repeat_hold) << r.delay << "/" << r.interval;
        EXPECT_GE(held.back(), last_repeat);
    }
}

TEST(KeyStateLegacy, TwoPollsInOneFrameAgree) {
    KeyState keys;
    keys.on_event({'D', A::press}, 0);
    keys.on_event({'D', A::press}, 400);  // first repeat
    // A poll just before the hold ends, and a second one just after, same frame.
    const bool first = keys.held('D', 449);
    EXPECT_EQ(keys.held('D', 451), first);
    EXPECT_EQ(keys.held('D', 455), first);
    keys.new_frame();
    EXPECT_FALSE(keys.held('D', 460));
}

TEST(KeyStateLegacy, ABusyWaitSeesAPressWithoutASleep) {
    KeyState keys;
    std::int64_t t = 0;
    for (; t < 200; ++t) {  // polls 1 ms apart, no Sleep: the answer is not frozen
        if (t == 57) keys.on_event({'W', A::press}, t);
        if (keys.held('W', t)) break;
    }
    EXPECT_GE(t, 57);
    EXPECT_LE(t, 57 + KeyState::busy_frame);
}

TEST(KeyStateLegacy, KeysAreIndependentAndOthersAreIgnored) {
    KeyState keys;
    keys.on_event({'D', A::press}, 0);
    keys.on_event({key_interrupt, A::press}, 0);
    EXPECT_TRUE(keys.held('D', 1));
    EXPECT_FALSE(keys.held('A', 1));
    EXPECT_FALSE(keys.held(0, 1));
    EXPECT_FALSE(keys.held(-1, 1));
    EXPECT_FALSE(keys.held(1000, 1));
}

}  // namespace
}  // namespace gulu::term
