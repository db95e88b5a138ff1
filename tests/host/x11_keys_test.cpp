// Key holds from the terminal's reports and a keymap read from the X server,
// with a scripted keymap on a virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>

#include "console/terminal/x11_keys.h"

namespace gulu::term {
namespace {

constexpr int code_d = 40, code_a = 38, code_kp1 = 87, code_kp_end = 88;

// The X server's keyboard: keycode `code` is down from `from` to `to` (ms).
struct Span {
    int code;
    std::int64_t from, to;
};

// The X server's keyboard, `round_trip` ms away: a request sees the keymap
// half way and its reply is back after the whole round trip; replies come in
// the order asked.
struct Desk {
    std::vector<Span> keyboard;
    std::int64_t now = 0;
    std::int64_t round_trip = 0;
    int queries = 0;
    bool broken = false;
    bool silent = false;                                        // the server stopped answering
    std::vector<std::pair<std::int64_t, std::int64_t>> stalls;  // the link holds the replies due then
    std::deque<std::int64_t> asked;                             // the requests in flight
    std::int64_t longest_wait = 0;                              // a poll held up waiting for a reply

    bool ask() {
        ++queries;
        asked.push_back(now);
        return !broken;
    }
    std::int64_t back() const {
        std::int64_t at = asked.front() + round_trip;
        for (const auto& [from, to] : stalls)
            if (at >= from && at < to) at = to;
        return at;
    }
    bool reply_due() const { return !silent && !asked.empty() && back() <= now; }
    KeymapChannel::Reply reply(Keymap& map, int wait_ms) {
        if (broken) return KeymapChannel::Reply::lost;
        if (asked.empty()) return KeymapChannel::Reply::not_yet;
        const std::int64_t back = this->back();
        if (silent || back > now + wait_ms) {
            longest_wait = std::max<std::int64_t>(longest_wait, wait_ms);
            return KeymapChannel::Reply::not_yet;
        }
        longest_wait = std::max(longest_wait, back - now);
        map.fill(0);
        const std::int64_t seen = asked.front() + round_trip / 2;
        asked.pop_front();
        for (const Span& s : keyboard)
            if (seen >= s.from && seen < s.to) map[s.code / 8] |= static_cast<unsigned char>(1 << (s.code % 8));
        return KeymapChannel::Reply::here;
    }
};

struct DeskChannel final : KeymapChannel {
    explicit DeskChannel(Desk& d) : desk(d) {}
    bool ask() override { return desk.ask(); }
    Reply reply(Keymap& map, int wait_ms) override { return desk.reply(map, wait_ms); }
    int descriptor() const override { return 0; }  // stands for the connection; waited on by the Game
    Desk& desk;
};

// A game on an X desktop: the terminal's reports (time, key) arrive on the
// way, a track polls `vk` once per `frame` ms after its Sleep.
// A local server is waited for within the poll (as a blocking read would);
// a remote one is never waited for: the backend's waits take its replies as
// they come and ask on when a request is due (unless `between_frames` is
// off: then only the polls do).
struct Game {
    explicit Game(std::int64_t round_trip = 0)
        : view(std::make_unique<DeskChannel>(desk), {{'D', {code_d}}, {'A', {code_a}}, {97, {code_kp1, code_kp_end}}},
               round_trip <= KeymapView::local_round_trip ? KeymapView::local_round_trip : 0) {
        desk.round_trip = round_trip;
        keys.set_keyboard(&view);
    }
    Desk desk;
    KeymapView view;
    KeyState keys;
    bool between_frames = true;
    int wakes = 0;  // the backend's waits cut short for the keymap

    // The backend's wait at `t`: woken by a reply or a request due.
    void wait(std::int64_t t) {
        if (!between_frames || view.descriptor() < 0) return;
        if (desk.reply_due() || view.wait_limit(t, 1000) == 0) {
            ++wakes;
            view.serve(t);
        }
    }

    std::vector<std::int64_t> play(int vk, const std::vector<std::pair<std::int64_t, int>>& reports, std::int64_t from,
                                   std::int64_t until, std::int64_t frame = 10) {
        std::vector<std::int64_t> held;
        std::size_t next = 0;
        for (std::int64_t t = from; t < until; ++t) {
            desk.now = t;
            wait(t);
            for (; next < reports.size() && reports[next].first <= t; ++next)
                keys.on_event({reports[next].second, KeyAction::press}, t);
            if (t % frame) continue;
            if (keys.held(vk, t)) held.push_back(t);
            keys.new_frame();
        }
        return held;
    }
};

// What a terminal reports for a key held from `from` to `to` with X's default
// auto-repeat (660 ms delay, 25 Hz); the byte arrives `latency` ms later.
std::vector<std::pair<std::int64_t, int>> typed(int vk, std::int64_t from, std::int64_t to, std::int64_t latency = 2) {
    std::vector<std::pair<std::int64_t, int>> reports{{from + latency, vk}};
    for (std::int64_t t = from + 660; t < to; t += 40) reports.push_back({t + latency, vk});
    return reports;
}

TEST(X11Keys, AHoldLastsFromThePressReportToTheReleaseThroughTheRepeatDelay) {
    struct Case {
        std::int64_t hold;
        std::size_t min_frames, max_frames;
    };
    for (const Case c : {Case{300, 29, 31}, Case{1000, 99, 101}, Case{2500, 249, 251}}) {
        Game g;
        g.desk.keyboard = {{code_d, 1000, 1000 + c.hold}};
        const auto held = g.play('D', typed('D', 1000, 1000 + c.hold), 0, 5000);
        EXPECT_GE(held.size(), c.min_frames) << c.hold;
        EXPECT_LE(held.size(), c.max_frames) << c.hold;
        ASSERT_FALSE(held.empty());
        EXPECT_EQ(held.front(), 1010);  // the frame after the report
        for (std::size_t i = 1; i < held.size(); ++i) EXPECT_EQ(held[i] - held[i - 1], 10) << "a stall at " << held[i];
        EXPECT_LT(held.back(), 1000 + c.hold + 10);  // up in the first frame after the release
        EXPECT_STREQ(g.keys.source(), "x11");
    }
}

// A display across a network: the keymap comes one round trip late, a poll
// never waits for it, and a release shows up at most one and a half round
// trips later (the request in flight may have seen the key still down).
TEST(X11Keys, ARemoteKeymapIsReadWhenItComesAndNeverHoldsUpAFrame) {
    for (const std::int64_t round_trip : {30, 80}) {
        for (const std::int64_t hold : {300, 1000}) {
            Game g(round_trip);
            g.desk.keyboard = {{code_d, 1000, 1000 + hold}};
            const auto held = g.play('D', typed('D', 1000, 1000 + hold), 0, 3000);
            ASSERT_FALSE(held.empty()) << round_trip;
            EXPECT_EQ(held.front(), 1010) << round_trip;
            for (std::size_t i = 1; i < held.size(); ++i)
                EXPECT_EQ(held[i] - held[i - 1], 10) << round_trip << " ms: a stall at " << held[i];
            EXPECT_GE(held.back(), 1000 + hold - 10) << round_trip;
            EXPECT_LE(held.back(), 1000 + hold + round_trip * 3 / 2 + 10) << round_trip << " ms: released too late";
            EXPECT_EQ(g.desk.longest_wait, 0) << round_trip << " ms: a poll waited for the server";
            EXPECT_STREQ(g.keys.source(), "x11") << round_trip;
        }
    }
}

// Taps of `length` ms every 437 ms (so at every phase of the frame) and the
// reports of them `latency` ms later; how many frames of `frame` ms saw each.
std::vector<int> frames_per_tap(Game& g, std::int64_t length, std::int64_t latency, std::int64_t frame, int taps = 40) {
    std::vector<std::pair<std::int64_t, int>> reports;
    for (int i = 0; i < taps; ++i) {
        const std::int64_t at = 1000 + i * 437;
        g.desk.keyboard.push_back({code_d, at, at + length});
        reports.push_back({at + latency, 'D'});
    }
    const auto held = g.play('D', reports, 0, 1000 + taps * 437 + 500, frame);
    std::vector<int> seen(static_cast<std::size_t>(taps), 0);
    for (const std::int64_t t : held)
        if (t >= 1000) ++seen[std::min<std::size_t>(static_cast<std::size_t>((t - 1000) / 437), seen.size() - 1)];
    return seen;
}

// A display across a network as `ssh -X` makes one: the terminal's reports
// cross the link too, half a round trip late, as the keymap does. In the
// menu (75 ms frames) every tap, quicker than half the round trip or not,
// moves one box, and however many taps come the keymap stays the source; a
// 300 ms hold on a track (10 ms frames) lasts 300 ms.
TEST(X11Keys, AcrossANetworkATapMovesOneBoxAHoldStaysExactAndTheViewNeverGivesUp) {
    for (const std::int64_t round_trip : {20, 30, 50, 80}) {
        for (const std::int64_t length : {20, 60}) {
            Game g(round_trip);
            const std::vector<int> seen = frames_per_tap(g, length, round_trip / 2, 75);
            EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(seen.size()))
                << round_trip << " ms away, taps of " << length << " ms: " << testing::PrintToString(seen);
            EXPECT_STREQ(g.keys.source(), "x11") << round_trip;
            EXPECT_EQ(g.desk.longest_wait, 0);
        }
        Game g(round_trip);
        g.desk.keyboard = {{code_d, 1000, 1300}};
        const auto held = g.play('D', typed('D', 1000, 1300, round_trip / 2), 0, 2000);
        EXPECT_GE(held.size(), 29u) << round_trip;
        EXPECT_LE(held.size(), 31u) << round_trip;
        EXPECT_STREQ(g.keys.source(), "x11") << round_trip;
    }
}

// However the replies are read: polled only by a menu's frames (75 ms and a
// slow one of 150 ms), or the terminal's reports not delayed at all, a link
// under 0.1 s never makes the view give up, and no tap is lost.
TEST(X11Keys, RepliesReadLateAreNoSlowLink) {
    for (const std::int64_t round_trip : {30, 80}) {
        for (const std::int64_t frame : {75, 150}) {
            for (const bool between_frames : {false, true}) {
                Game g(round_trip);
                g.between_frames = between_frames;
                const std::vector<int> seen = frames_per_tap(g, 60, 2, frame);
                EXPECT_EQ(std::count(seen.begin(), seen.end(), 0), 0) << testing::PrintToString(seen);
                EXPECT_STREQ(g.keys.source(), "x11")
                    << round_trip << " ms away, " << frame << " ms frames, between frames " << between_frames;
            }
        }
    }
}

// The link stalls now and then while a key is held (80 ms away, the replies
// due held 60 ms more): each stall is one slow round trip however many
// replies it held, and a few far apart are no slow link.
TEST(X11Keys, AStallOfTheLinkIsOneSlowRoundTrip) {
    Game g(80);
    g.desk.keyboard = {{code_d, 1000, 3000}};
    g.desk.stalls = {{1200, 1260}, {1800, 1860}, {2400, 2460}};
    const auto held = g.play('D', typed('D', 1000, 3000, 40), 0, 3500);
    EXPECT_STREQ(g.keys.source(), "x11");
    ASSERT_FALSE(held.empty());
    EXPECT_LE(held.back(), 3000 + 80 + 10);
}

// Across a network the keymap is asked for only while a reported key may be
// down, and the waits are cut short only then.
TEST(X11Keys, ARemoteKeymapIsAskedForOnlyWhileAKeyMayBeDown) {
    Game g(30);
    g.desk.keyboard = {{code_d, 1000, 1300}};
    g.play('D', typed('D', 1000, 1300, 15), 0, 3000);
    const int queries = g.desk.queries, wakes = g.wakes;
    EXPECT_GT(queries, 0);
    EXPECT_LE(queries, (300 + 2 * 30) / KeymapView::ask_every + 5);
    g.play('D', {}, 3000, 6000);
    EXPECT_EQ(g.desk.queries, queries) << "asked with no key down";
    EXPECT_EQ(g.wakes, wakes);
    EXPECT_EQ(g.view.wait_limit(6000, -1), -1);
}

TEST(X11Keys, ASlowOrSilentServerLeavesTheEstimateAndNoKeyStuck) {
    Game slow(150);
    slow.desk.keyboard = {{code_d, 1000, 2000}};
    EXPECT_FALSE(slow.play('D', typed('D', 1000, 2000), 0, 2500).empty());
    EXPECT_STREQ(slow.keys.source(), "estimate");

    // Answering at first, then silent while D is held: the estimate takes
    // over, and the key is up soon after its repeats stop.
    Game silent(30);
    silent.desk.keyboard = {{code_d, 1000, 3000}};
    auto reports = typed('D', 1000, 3000);
    auto held = silent.play('D', reports, 0, 1500);
    silent.desk.silent = true;
    const auto later = silent.play('D', reports, 1500, 4000);
    held.insert(held.end(), later.begin(), later.end());
    ASSERT_FALSE(held.empty());
    EXPECT_GT(held.back(), 2900);
    EXPECT_LE(held.back(), 3000 + KeyState::max_repeat_hold + 10);
    EXPECT_EQ(silent.desk.longest_wait, 0);
}

TEST(X11Keys, KeysTypedIntoAnotherWindowNeverCount) {
    Game g;
    g.desk.keyboard = {{code_d, 100, 1500}};  // down in X, but the terminal reports nothing
    EXPECT_TRUE(g.play('D', {}, 0, 2000).empty());
    // Held here and then again in the other window: only the first hold counts.
    g.desk.keyboard = {{code_d, 2100, 2400}, {code_d, 2600, 3000}};
    const auto held = g.play('D', typed('D', 2100, 2400), 2000, 3500);
    ASSERT_FALSE(held.empty());
    EXPECT_LT(held.back(), 2410);
}

TEST(X11Keys, TapsCountOnceAndDoNotMakeTheViewGiveUp) {
    Game g;
    // Quick taps, some over before their report is read, while A is held (so
    // the keymap is being read).
    g.desk.keyboard = {{code_a, 0, 3000}};
    auto reports = typed('A', 0, 3000);
    for (std::int64_t t : {500, 900, 1300, 1700, 2100}) {
        g.desk.keyboard.push_back({code_d, t, t + 3});
        reports.push_back({t + 5, 'D'});
    }
    std::sort(reports.begin(), reports.end());
    std::size_t d_frames = 0;
    std::size_t next = 0;
    for (std::int64_t t = 0; t < 3000; ++t) {
        g.desk.now = t;
        for (; next < reports.size() && reports[next].first <= t; ++next)
            g.keys.on_event({reports[next].second, KeyAction::press}, t);
        if (t % 10) continue;
        g.keys.held('A', t);
        d_frames += g.keys.held('D', t);
        g.keys.new_frame();
    }
    EXPECT_EQ(d_frames, 5u);  // each tap seen by exactly one frame
    EXPECT_STREQ(g.keys.source(), "x11");
}

TEST(X11Keys, AHoldTheKeymapNeverShowsEndsInTheEstimate) {
    for (const std::int64_t round_trip : {0, 30, 80}) {
        SCOPED_TRACE(round_trip);
        Game g(round_trip);  // an X server that is not this keyboard's: nothing is ever down
        // Quick taps X never saw are answered by the estimate, and are no proof.
        std::vector<std::pair<std::int64_t, int>> taps;
        for (std::int64_t t : {100, 1200, 2300, 3400}) taps.push_back({t, 'D'});
        const auto tapped = g.play('D', taps, 0, 4000);
        for (const auto& [t, vk] : taps) EXPECT_TRUE(std::count(tapped.begin(), tapped.end(), t + 10)) << t;
        EXPECT_STREQ(g.keys.source(), "x11");
        // A held key auto-repeats and X still shows nothing: the view gives up
        // within the first repeats, and the hold goes on as the estimate has it.
        const auto held = g.play('D', typed('D', 4000, 5000), 4000, 5500);
        EXPECT_STREQ(g.keys.source(), "estimate");
        ASSERT_FALSE(held.empty());
        EXPECT_EQ(std::count_if(held.begin(), held.end(), [](std::int64_t t) { return t > 4100 && t < 4600; }), 0)
            << "the estimate stalls through the repeat delay";
        EXPECT_GT(held.back(), 4900);
        const int queries = g.desk.queries;
        g.desk.keyboard = {{code_d, 6000, 7000}};
        g.play('D', typed('D', 6000, 7000), 6000, 7500);
        EXPECT_EQ(g.desk.queries, queries) << "a view that gave up is not asked again";
    }
}

TEST(X11Keys, APasteCountsAsOneMiss) {
    Game g;
    for (std::int64_t t : {100, 2000}) {
        g.play('D', {{t, 'D'}, {t, 'A'}, {t, 'D'}, {t, 'A'}, {t, 'D'}}, t, t + 500);
    }
    EXPECT_STREQ(g.keys.source(), "x11");
    g.desk.keyboard = {{code_d, 3000, 3300}};
    EXPECT_GE(g.play('D', typed('D', 3000, 3300), 3000, 3600).size(), 29u);
}

TEST(X11Keys, EitherKeycodeOfAKeyCounts) {
    for (const int code : {code_kp1, code_kp_end}) {  // NumLock on and off
        Game g;
        g.desk.keyboard = {{code, 100, 500}};
        EXPECT_GE(g.play(97, typed(97, 100, 500), 0, 800).size(), 39u) << code;
    }
}

TEST(X11Keys, ReleaseAllForgetsHeldKeysUntilTheirNextReport) {
    Game g;
    g.desk.keyboard = {{code_d, 0, 3000}};
    g.keys.on_event({'D', KeyAction::press}, 1);
    g.desk.now = 10;
    EXPECT_TRUE(g.keys.held('D', 10));
    g.keys.new_frame();
    g.keys.release_all();
    EXPECT_TRUE(g.play('D', {}, 20, 600).empty());
    EXPECT_FALSE(g.play('D', {{700, 'D'}}, 600, 800).empty());
}

TEST(X11Keys, TheKeymapIsReadAtMostOncePerMillisecondAndOnlyForHeldKeys) {
    Game g;
    g.desk.keyboard = {{code_d, 0, 1000}, {code_a, 0, 1000}};
    for (std::int64_t t = 0; t < 100; ++t) {  // a busy wait: no Sleep, many polls
        g.desk.now = t;
        for (int i = 0; i < 5; ++i) {
            g.keys.held('D', t);
            g.keys.held('A', t);
            g.keys.held(97, t);
        }
    }
    EXPECT_EQ(g.desk.queries, 0) << "nothing reported: nothing to ask";
    g.keys.on_event({'D', KeyAction::press}, 100);
    g.keys.on_event({'A', KeyAction::press}, 100);
    for (std::int64_t t = 100; t < 200; ++t) {
        g.desk.now = t;
        for (int i = 0; i < 5; ++i) {
            g.keys.held('D', t);
            g.keys.held('A', t);
        }
        g.keys.new_frame();
    }
    EXPECT_LE(g.desk.queries, 100);
}

TEST(X11Keys, AKeymapThatCannotBeReadEndsInTheEstimate) {
    Game g;
    g.desk.broken = true;
    g.desk.keyboard = {{code_d, 0, 1000}};
    const auto held = g.play('D', typed('D', 0, 1000), 0, 1500);
    EXPECT_STREQ(g.keys.source(), "estimate");
    EXPECT_FALSE(held.empty());
}

}  // namespace
}  // namespace gulu::term
