#include "x11_keys.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>

namespace gulu::term {

KeymapView::KeymapView(std::function<bool(Keymap&)> query, const std::vector<KeyCodes>& keys)
    : query_(std::move(query)) {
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
    if (!usable_ || now == read_at_) return;
    read_at_ = now;
    Keymap map{};
    if (!query_(map)) {
        usable_ = false;
        forget();
        return;
    }
    for (Key& k : keys_) {
        if (k.codes.empty()) continue;
        k.is_down = std::any_of(k.codes.begin(), k.codes.end(),
                                [&](int code) { return (map[static_cast<std::size_t>(code / 8)] >> (code % 8)) & 1; });
        if (k.is_down) k.seen_down = now;
        if (k.hold != Hold::pending) continue;
        if (k.is_down) {
            k.hold = Hold::down;
            confirmed(k);
        } else if (now - k.reported_at > confirm_within) {
            k.hold = Hold::unknown;
        }
    }
}

void KeymapView::reported(int vk, std::int64_t now) {
    Key* k = key(vk);
    if (!k || !usable_) return;
    refresh(now);
    if (!usable_) return;
    if (k->is_down) {
        k->hold = Hold::down;
        confirmed(*k);
        return;
    }
    if (now - k->seen_down <= seen_before) {
        k->hold = Hold::up;  // a tap, over before its byte was read
        confirmed(*k);
        return;
    }
    // Reported again while X never showed it: an auto-repeat (or a paste).
    // A lone unconfirmed report may be a tap quicker than the terminal.
    if (now - k->unconfirmed_at < repeat_within) {
        missed(now);
        if (!usable_) return;
    }
    k->unconfirmed_at = now;
    if (k->hold != Hold::pending) {
        k->hold = Hold::pending;
        k->reported_at = now;
    }
}

std::optional<bool> KeymapView::down(int vk, std::int64_t now) {
    Key* k = key(vk);
    if (!k || !usable_ || k->hold == Hold::unknown) return std::nullopt;
    if (k->hold == Hold::up) return false;
    refresh(now);
    if (!usable_ || k->hold != Hold::down) return std::nullopt;
    if (!k->is_down) k->hold = Hold::up;
    return k->is_down;
}

void KeymapView::forget() {
    for (Key& k : keys_) k.hold = Hold::unknown;
}

void KeymapView::confirmed(Key& k) {
    misses_ = 0;
    k.unconfirmed_at = never;
}

void KeymapView::missed(std::int64_t now) {
    if (now == last_miss_) return;  // read together: a paste counts once
    last_miss_ = now;
    if (++misses_ < misses_to_give_up) return;
    usable_ = false;
    forget();
}

namespace {

// The few libX11 entry points we need, looked up by name: the game does not
// depend on X11 at build time.
using Display = void;
using KeySym = unsigned long;
using OpenDisplay = Display* (*)(const char*);
using CloseDisplay = int (*)(Display*);
using KeysymToKeycode = unsigned char (*)(Display*, KeySym);
using QueryKeymap = int (*)(Display*, char*);

using IOErrorHandler = int (*)(Display*);
using SetIOErrorHandler = IOErrorHandler (*)(IOErrorHandler);
using IOErrorExitHandler = void (*)(Display*, void*);
using SetIOErrorExitHandler = void (*)(Display*, IOErrorExitHandler, void*);

struct Connection {
    Display* display = nullptr;
    CloseDisplay close = nullptr;
    QueryKeymap query = nullptr;
    bool lost = false;  // the X server went away: the game goes on without it
    ~Connection() {
        if (display && !lost) close(display);
    }
    bool read(Keymap& map) {
        if (lost) return false;
        const bool read = query(display, reinterpret_cast<char*>(map.data())) != 0;
        return read && !lost;
    }
};

// Where libX11 lets a program outlive its X server (1.7 and newer), a lost
// connection ends only the keymap, quietly; elsewhere libX11 ends the game as
// it always did, and the terminal is given back at exit.
void survive_lost_server(void* lib, Connection* connection) {
    auto set_exit = reinterpret_cast<SetIOErrorExitHandler>(dlsym(lib, "XSetIOErrorExitHandler"));
    auto set_error = reinterpret_cast<SetIOErrorHandler>(dlsym(lib, "XSetIOErrorHandler"));
    if (!set_exit || !set_error) return;
    set_exit(connection->display, [](Display*, void* c) { static_cast<Connection*>(c)->lost = true; }, connection);
    set_error([](Display*) { return 0; });
}

// The keysyms of the game's keys: letters, top-row digits, and the keypad
// digits with NumLock on and off.
std::vector<KeyCodes> game_keycodes(Display* display, KeysymToKeycode to_code) {
    constexpr KeySym keypad_digit = 0xffb0;
    constexpr KeySym keypad_without_numlock[10] = {0xff9e, 0xff9c, 0xff99, 0xff9b, 0xff96,
                                                   0xff9d, 0xff98, 0xff95, 0xff97, 0xff9a};
    std::vector<KeyCodes> keys;
    auto add = [&](int vk, std::initializer_list<KeySym> syms) {
        KeyCodes k{vk, {}};
        for (KeySym sym : syms)
            if (const int code = to_code(display, sym);
                code != 0 && std::find(k.codes.begin(), k.codes.end(), code) == k.codes.end())
                k.codes.push_back(code);
        if (!k.codes.empty()) keys.push_back(std::move(k));
    };
    for (int i = 0; i < 26; ++i) add('A' + i, {static_cast<KeySym>('a' + i)});
    for (int i = 0; i < 10; ++i) {
        add('0' + i, {static_cast<KeySym>('0' + i)});
        add(96 + i, {keypad_digit + i, keypad_without_numlock[i]});
    }
    return keys;
}

}  // namespace

std::unique_ptr<KeyboardView> open_x11_keyboard() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return nullptr;
    void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (!lib) return nullptr;
    auto open = reinterpret_cast<OpenDisplay>(dlsym(lib, "XOpenDisplay"));
    auto to_code = reinterpret_cast<KeysymToKeycode>(dlsym(lib, "XKeysymToKeycode"));
    auto connection = std::make_shared<Connection>();
    connection->close = reinterpret_cast<CloseDisplay>(dlsym(lib, "XCloseDisplay"));
    connection->query = reinterpret_cast<QueryKeymap>(dlsym(lib, "XQueryKeymap"));
    if (!open || !to_code || !connection->close || !connection->query) return nullptr;
    connection->display = open(nullptr);
    if (!connection->display) return nullptr;
    survive_lost_server(lib, connection.get());
    std::vector<KeyCodes> keys = game_keycodes(connection->display, to_code);
    if (keys.empty()) return nullptr;
    return std::make_unique<KeymapView>([connection](Keymap& map) { return connection->read(map); }, keys);
}

}  // namespace gulu::term
