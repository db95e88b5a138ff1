/*
 * Decides whether a key the terminal reported is still held, by comparing the reports with X
 * keymaps. A report makes its key pending, later keymaps settle it as down, up or unknown, and a
 * poll answers true, false or nothing, which leaves the key to the estimate. Reports and polls
 * both go through refresh(), which sends requests and reads replies. The request times in the view
 * and the sequence numbers in the channel are two queues that must stay in step, oldest first. At
 * start the measured round trip decides whether replies are read within the poll, read later, or
 * not used at all.
 */
#include "x11_keys.h"

#include "debug_log.h"

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <type_traits>

namespace gulu::term {

// Values outside 1 to 255 are dropped, since vk indexes the key table and a code indexes the 256
// bits of a keymap. A key left without codes gets null from key(), so its reports are ignored and
// its polls give no answer.
KeymapView::KeymapView(std::unique_ptr<KeymapChannel> channel, const std::vector<KeyCodes>& keys, int wait_ms)
    : channel_(std::move(channel)), wait_ms_(wait_ms) {
    for (const KeyCodes& k : keys)
        if (k.vk > 0 && k.vk < static_cast<int>(keys_.size()))
            for (int code : k.codes)
                if (code > 0 && code < 256) keys_[static_cast<std::size_t>(k.vk)].codes.push_back(code);
}

KeymapView::Key* KeymapView::key(int vk) {
    if (vk <= 0 || vk >= static_cast<int>(keys_.size())) return nullptr;
    Key& k = keys_[static_cast<std::size_t>(vk)];
    return k.codes.empty() ? nullptr : &k;
}

void KeymapView::refresh(std::int64_t now) {
    // Polls of many keys in the same millisecond share one keymap instead of each asking and
    // waiting.
    if (!usable_ || now == read_at_) return;
    read_at_ = now;
    // A remote link keeps requests going at their pace. A local one asks only when nothing is in
    // flight, so a reply that missed its wait is picked up next time and no second request queues
    // behind it.
    if (remote())
        keep_asking(now);
    else if (in_flight_.empty() && !ask(now))
        return;
    while (usable_ && !in_flight_.empty()) {
        Keymap map{};
        switch (channel_->reply(map, wait_ms_)) {
            case KeymapChannel::Reply::lost: return give_up("the connection is lost");
            case KeymapChannel::Reply::not_yet:
                // Proof that the oldest request was still unanswered at this moment; the slowness
                // test below rests on it. Two slow round trips already counted and a request now
                // over 100 ms old make the three that end the view.
                looked_at_ = now;
                // A server that stopped answering must not leave a key held.
                if (now - in_flight_.front() > slowest_round_trip && slow_replies_ + 1 >= slow_replies_to_give_up)
                    give_up("the server stopped answering");
                return;
            case KeymapChannel::Reply::here: {
                // Asked at 1000, looked for in vain at 1120 and read at 1130, a reply is slow, and
                // late ones asked up to 1130 are then neither counted nor reset the run. Asked at
                // 1000, last looked for at 1050 and read at 1300, it is not slow.
                const std::int64_t asked_at = in_flight_.front();
                in_flight_.pop_front();
                // Slow only for certain: replies read late (a long frame) were
                // not slow to come. The requests in flight together when the
                // link stalls are one slow round trip, not many.
                if (looked_at_ - asked_at <= slowest_round_trip) {
                    slow_replies_ = 0;
                } else if (asked_at > slow_reply_at_) {
                    ++slow_replies_;
                    slow_reply_at_ = now;
                    if (debug_logging())
                        debug_log("X keymap: a reply not there yet " + std::to_string(looked_at_ - asked_at) +
                                  " ms after its request");
                }
                if (slow_replies_ >= slow_replies_to_give_up) return give_up("replies slower than 100 ms");
                // The keymap's age counts from its request, not its arrival, so a late reply
                // cannot pass for a fresh one or for one asked after a report.
                keymap_asked_at_ = asked_at;
                take(map, now);
                break;
            }
        }
    }
    // The replies just read may have made room for a request that the limit on those in flight
    // held back above.
    if (remote()) keep_asking(now);
}

bool KeymapView::watching() const {
    return std::any_of(keys_.begin(), keys_.end(),
                       [](const Key& k) { return k.hold == Hold::pending || k.hold == Hold::down; });
}

// With nothing in flight a request is due at once. At one every 4 ms a 100 ms link has about 25 in
// flight, so it stays below the limit of 40.
bool KeymapView::ask_due(std::int64_t now) const {
    if (!usable_ || !watching()) return false;
    return in_flight_.empty() || (now - in_flight_.back() >= ask_every && in_flight_.size() < most_in_flight);
}

void KeymapView::keep_asking(std::int64_t now) {
    if (ask_due(now)) ask(now);
}

bool KeymapView::ask(std::int64_t now) {
    if (!channel_->ask()) {
        give_up("the connection is lost");
        return false;
    }
    // Added only after the channel took the request, so the front entry belongs to the reply the
    // channel returns next.
    in_flight_.push_back(now);
    return true;
}

int KeymapView::descriptor() const { return usable_ && remote() ? channel_->descriptor() : -1; }

// With the last request at 1000, now 1001 and a limit of 50, the wait is 3 ms, and it is also 3
// with a limit of -1. With nothing in flight it is 0, so the caller does not sleep before a
// request that is due.
int KeymapView::wait_limit(std::int64_t now, int limit_ms) const {
    // With as many in flight as may be, the next reply wakes the wait.
    if (descriptor() < 0 || !watching() || in_flight_.size() >= most_in_flight) return limit_ms;
    const std::int64_t due = in_flight_.empty() ? 0 : std::max<std::int64_t>(0, in_flight_.back() + ask_every - now);
    return limit_ms < 0 ? static_cast<int>(due) : static_cast<int>(std::min<std::int64_t>(limit_ms, due));
}

// Updates the keys nobody reported too: seen_down has to be known before a report arrives for
// reported() to recognise a tap already over.
void KeymapView::take(const Keymap& map, std::int64_t now) {
    for (Key& k : keys_) {
        if (k.codes.empty()) continue;
        // Keycode 38 is bit 6 of byte 4. One keycode down is enough to hold the key.
        k.is_down = std::any_of(k.codes.begin(), k.codes.end(),
                                [&](int code) { return (map[static_cast<std::size_t>(code / 8)] >> (code % 8)) & 1; });
        if (k.is_down) k.seen_down = now;
        if (k.hold == Hold::down && !k.is_down) k.hold = Hold::up;  // released: nothing more to watch
        if (k.hold != Hold::pending) continue;
        if (k.is_down) {
            k.hold = Hold::down;
            confirmed();
        } else if (now - k.reported_at > confirm_within) {
            // Not counted as a miss, as the key may have been tapped and released between keymaps.
            // The next report makes it pending again.
            k.hold = Hold::unknown;
        }
    }
}

void KeymapView::reported(int vk, std::int64_t now) {
    Key* k = key(vk);
    if (!k || !usable_) return;
    // Refreshed first so the tests below use the newest keymap; this can end the view, hence the
    // second check of usable_.
    refresh(now);
    if (!usable_) return;
    // Reports at 1000, 1500 and 1530 start a new run at 1500, and 1530 continues it. The initial
    // value is half the lowest integer, so the subtraction does not overflow on a first report.
    if (now - k->last_report > repeat_gap) k->repeating_since = now;
    k->last_report = now;
    // is_down keeps its value from the latest keymap however old that is, so it counts only while
    // the keymap is fresh.
    if (k->is_down && fresh(now)) {
        k->hold = Hold::down;
        confirmed();
        return;
    }
    if (now - k->seen_down <= seen_before) {
        k->hold = Hold::up;  // a tap, over before its byte was read
        confirmed();
        return;
    }
    // Repeating (so down all the while), yet a keymap asked since it started
    // shows it up: X does not see this keyboard (or it is a paste).
    if (k->repeating_since < now && keymap_asked_at_ >= k->repeating_since && k->seen_down < k->repeating_since) {
        // In the run from 1500, the report at 1530 is a miss if a keymap was asked at 1500 or
        // later and the key was not seen down since. The report that starts a run cannot be one,
        // as repeating_since then equals now.
        missed(now);
        if (!usable_) return;
    }
    // A key already pending keeps its first report time, otherwise auto-repeats would push the 150
    // ms limit ahead of them.
    if (k->hold != Hold::pending) {
        k->hold = Hold::pending;
        k->reported_at = now;
    }
    // refresh() may have had no key to watch; now this one is pending, so its request need not
    // wait for the next poll.
    if (remote()) keep_asking(now);
}

std::optional<bool> KeymapView::down(int vk, std::int64_t now) {
    Key* k = key(vk);
    if (!k || !usable_ || k->hold == Hold::unknown) return std::nullopt;
    // Needs no keymap: a key that is up stays so until its next report.
    if (k->hold == Hold::up) return false;
    // Taken before polled_at is overwritten. After a report at 1000, polls at 1040 and 1100 give
    // 40 and 60, both under 70, while a first poll at 1075 gives 75 and no longer holds the key
    // unconfirmed.
    const std::int64_t since_poll = now - std::max(k->polled_at, k->reported_at);
    k->polled_at = now;
    refresh(now);
    if (!usable_) return std::nullopt;
    // Reported, and no keymap asked for since can tell otherwise yet.
    if (k->hold == Hold::pending && keymap_asked_at_ < k->reported_at && now - k->reported_at <= confirm_within &&
        since_poll < report_polls_apart)
        return true;
    if (k->hold != Hold::down || !fresh(now)) return std::nullopt;
    if (!k->is_down) k->hold = Hold::up;
    return k->is_down;
}

// Only the verdicts are dropped. The times and the latest keymap stay, so a key seen down shortly
// before can still settle its next report.
void KeymapView::forget() {
    for (Key& k : keys_) k.hold = Hold::unknown;
}

void KeymapView::confirmed() { misses_ = 0; }

void KeymapView::missed(std::int64_t now) {
    if (now == last_miss_) return;  // read together: a paste counts once
    last_miss_ = now;
    if (debug_logging()) debug_log("X keymap: a key repeating, yet shown up");
    if (++misses_ < misses_to_give_up) return;
    give_up("held keys it never shows down");
}

// Final, as nothing sets usable_ again. The connection itself stays open until the view is
// destroyed.
void KeymapView::give_up(const char* why) {
    if (debug_logging()) debug_log(std::string("X keymap: ") + why);
    usable_ = false;
    forget();
}

namespace {

// The few libxcb entry points and reply layouts we need (the X protocol's
// own), looked up by name: the game does not depend on X at build time.
struct XConnection;
struct Cookie {
    unsigned int sequence;
};
struct ReplyHeader {
    std::uint8_t response_type;
    std::uint8_t detail;  // the keyboard mapping's keysyms per keycode
    std::uint16_t sequence;
    std::uint32_t length;  // in 4-byte units after the 32-byte header
};
// The key bytes start right after the 8-byte header, inside the first 32 bytes of the reply,
// unlike the keyboard mapping's keysyms, which start after those 32.
struct KeymapReply {
    ReplyHeader header;
    std::uint8_t keys[32];
};
constexpr std::size_t reply_header_size = 32;
constexpr std::size_t setup_min_keycode = 34;  // offsets in the connection setup
constexpr std::size_t setup_max_keycode = 35;

struct Xcb {
    XConnection* (*connect)(const char*, int*);
    void (*disconnect)(XConnection*);
    int (*has_error)(XConnection*);
    int (*flush)(XConnection*);
    int (*file_descriptor)(XConnection*);
    const unsigned char* (*setup)(XConnection*);
    Cookie (*query_keymap)(XConnection*);
    Cookie (*get_keyboard_mapping)(XConnection*, std::uint8_t, std::uint8_t);
    void* (*wait_for_reply)(XConnection*, unsigned int, void**);
    int (*poll_for_reply)(XConnection*, unsigned int, void**, void**);
    void* (*poll_for_event)(XConnection*);

    // One missing symbol fails the load, so a loaded table has no null pointers. The library is
    // left open because the pointers are used as long as the connection.
    bool load() {
        void* lib = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
        if (!lib) return false;
        // The cast takes its type from the member, so nothing checks it against the library: each
        // declaration above must match the C prototype.
        auto find = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            return fn != nullptr;
        };
        return find(connect, "xcb_connect") && find(disconnect, "xcb_disconnect") &&
               find(has_error, "xcb_connection_has_error") && find(flush, "xcb_flush") &&
               find(file_descriptor, "xcb_get_file_descriptor") && find(setup, "xcb_get_setup") &&
               find(query_keymap, "xcb_query_keymap") && find(get_keyboard_mapping, "xcb_get_keyboard_mapping") &&
               find(wait_for_reply, "xcb_wait_for_reply") && find(poll_for_reply, "xcb_poll_for_reply") &&
               find(poll_for_event, "xcb_poll_for_event");
    }
};

class XcbChannel final : public KeymapChannel {
public:
    XcbChannel(const Xcb& xcb, XConnection* connection) : xcb_(xcb), connection_(connection) {}
    ~XcbChannel() override { xcb_.disconnect(connection_); }

    bool ask() override {
        if (xcb_.has_error(connection_)) return false;
        sequences_.push_back(xcb_.query_keymap(connection_).sequence);
        // libxcb buffers requests; without the flush this one could stay unsent while reply()
        // waits for it.
        return xcb_.flush(connection_) > 0;
    }

    int descriptor() const override { return xcb_.file_descriptor(connection_); }

    Reply reply(Keymap& map, int wait_ms) override {
        if (sequences_.empty()) return Reply::not_yet;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
        for (;;) {
            void* reply = nullptr;
            void* error = nullptr;
            const bool came = xcb_.poll_for_reply(connection_, sequences_.front(), &reply, &error) != 0;
            drop_events();
            std::free(error);
            if (xcb_.has_error(connection_)) {
                std::free(reply);
                return Reply::lost;
            }
            if (came) {
                // An error uses up its request just as a reply does, so the sequence number goes
                // before the reply is looked at.
                sequences_.pop_front();
                if (!reply) return Reply::lost;  // an error in reply to a keymap request: no use going on
                std::memcpy(map.data(), static_cast<KeymapReply*>(reply)->keys, map.size());
                std::free(reply);
                return Reply::here;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count();
            // Fractions are cut off: 1.9 ms left waits 1, and 0.9 ends the wait. A wait of 0 looks
            // once and never sleeps.
            if (left <= 0) return Reply::not_yet;
            pollfd p{xcb_.file_descriptor(connection_), POLLIN, 0};
            // The result is not needed: after input, a timeout or a signal the loop looks again,
            // and the deadline decides.
            poll(&p, 1, static_cast<int>(left));
        }
    }

private:
    // Nothing is selected, but every client gets mapping notices: they must
    // not pile up.
    void drop_events() {
        while (void* event = xcb_.poll_for_event(connection_)) std::free(event);
    }

    Xcb xcb_;
    XConnection* connection_;
    std::deque<unsigned int> sequences_;  // the requests in flight
};

// The keycodes of the game's keys: letters, top-row digits, and the keypad
// digits with NumLock on and off; for each keysym the first keycode that has
// it, in the keyboard mapping's column order.
std::vector<KeyCodes> game_keycodes(const Xcb& xcb, XConnection* connection) {
    const unsigned char* setup = xcb.setup(connection);
    if (!setup) return {};
    const int first = setup[setup_min_keycode], last = setup[setup_max_keycode];
    // X keycodes start at 8, so the count is at most 248 and fits the request's single byte.
    if (first < 8 || last < first) return {};
    void* error = nullptr;
    const Cookie cookie = xcb.get_keyboard_mapping(connection, static_cast<std::uint8_t>(first),
                                                   static_cast<std::uint8_t>(last - first + 1));
    auto* reply = static_cast<unsigned char*>(xcb.wait_for_reply(connection, cookie.sequence, &error));
    std::free(error);
    if (!reply) return {};
    ReplyHeader header;
    std::memcpy(&header, reply, sizeof header);
    const int per_code = header.detail;
    // A keysym is one 4-byte unit, so the length is also the number of keysyms.
    const std::size_t count = header.length;
    // With first 8 and 7 keysyms per keycode, keycode 38 in column 0 is entry 210, at byte 872.
    // Past the end it gives 0, which is none of the keysyms looked for.
    auto keysym = [&](int code, int column) -> std::uint32_t {
        const std::size_t i = static_cast<std::size_t>(code - first) * static_cast<std::size_t>(per_code) +
                              static_cast<std::size_t>(column);
        if (i >= count) return 0;
        std::uint32_t sym;
        std::memcpy(&sym, reply + reply_header_size + 4 * i, sizeof sym);
        return sym;
    };
    // Columns are the outer loop, so a keycode with the symbol in an earlier column wins over a
    // lower keycode that has it in a later one. 0 means the layout lacks it.
    auto code_of = [&](std::uint32_t sym) {
        for (int column = 0; column < per_code; ++column)
            for (int code = first; code <= last; ++code)
                if (keysym(code, column) == sym) return code;
        return 0;
    };

    constexpr std::uint32_t keypad_digit = 0xffb0;
    // Indexed by digit: what that digit's key gives with NumLock off.
    constexpr std::uint32_t keypad_without_numlock[10] = {0xff9e, 0xff9c, 0xff99, 0xff9b, 0xff96,
                                                          0xff9d, 0xff98, 0xff95, 0xff97, 0xff9a};
    std::vector<KeyCodes> keys;
    // Both keypad symbols may sit on one keycode, which is then kept once. A key without any
    // keycode is left out of the list.
    auto add = [&](int vk, std::initializer_list<std::uint32_t> syms) {
        KeyCodes k{vk, {}};
        for (std::uint32_t sym : syms)
            if (const int code = code_of(sym);
                code != 0 && std::find(k.codes.begin(), k.codes.end(), code) == k.codes.end())
                k.codes.push_back(code);
        if (!k.codes.empty()) keys.push_back(std::move(k));
    };
    for (int i = 0; i < 26; ++i) add('A' + i, {static_cast<std::uint32_t>('a' + i)});
    for (int i = 0; i < 10; ++i) {
        add('0' + i, {static_cast<std::uint32_t>('0' + i)});
        add(96 + i, {keypad_digit + static_cast<std::uint32_t>(i), keypad_without_numlock[i]});
    }
    // Freed only here, because each add() above still reads keysyms from the reply.
    std::free(reply);
    return keys;
}

// The quickest of a few keymap round trips, in milliseconds (blocking: once,
// at start); a large number when the server does not answer.
double quickest_round_trip(KeymapChannel& channel) {
    double quickest = 1e9;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        Keymap map;
        // A failure on the first trip leaves 1e9, far over the limit, and so no view is opened.
        if (!channel.ask() || channel.reply(map, 1000) != KeymapChannel::Reply::here) break;
        quickest = std::min(
            quickest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return quickest;
}

}  // namespace

std::unique_ptr<KeymapView> open_x11_keyboard() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return nullptr;
    Xcb xcb{};
    if (!xcb.load()) return nullptr;
    XConnection* connection = xcb.connect(nullptr, nullptr);
    if (!connection) return nullptr;
    // Wrapped before the error check because libxcb returns a connection object even on failure,
    // and that must be disconnected too; the channel's destructor does so on each return below.
    auto channel = std::make_unique<XcbChannel>(xcb, connection);
    if (xcb.has_error(connection)) return nullptr;
    std::vector<KeyCodes> keys = game_keycodes(xcb, connection);
    if (keys.empty()) return nullptr;
    const double round_trip = quickest_round_trip(*channel);
    const bool local = round_trip <= KeymapView::local_round_trip;
    if (debug_logging()) {
        char line[128];
        std::snprintf(line, sizeof line, "X keymap round trip %.2f ms: %s", round_trip,
                      round_trip > KeymapView::slowest_round_trip ? "too slow, keys estimated"
                      : local                                     ? "local, read in the frame"
                                                                  : "remote, read when it comes");
        debug_log(line);
    }
    if (round_trip > KeymapView::slowest_round_trip) return nullptr;
    // The wait also selects the mode, as 0 means remote: a 0.3 ms round trip gives 2, a 20 ms one
    // gives 0.
    const int wait_ms = local ? KeymapView::local_round_trip : 0;
    return std::make_unique<KeymapView>(std::move(channel), keys, wait_ms);
}

}  // namespace gulu::term
