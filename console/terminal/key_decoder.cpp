/*
 * Turns terminal bytes into key events, keeping an incomplete sequence in a buffer between calls.
 * feed sorts each item by its first byte and hands complete CSI sequences to decode_csi, which
 * separates replies to queries from keys. Since a lone ESC may be the Escape key or the start of a
 * sequence, feed leaves it waiting, and the caller settles it with flush once no more bytes are
 * expected.
 */
#include "key_decoder.h"

#include <cstdlib>

#include "console/text.h"

namespace gulu::term {

namespace {

constexpr std::size_t longest_sequence = 64;  // past this an unfinished CSI is noise

// Kitty's private-use key numbers.
constexpr int kitty_keypad_0 = 57399;
constexpr int kitty_keypad_9 = 57408;
constexpr int kitty_keypad_enter = 57414;
constexpr int kitty_first_modifier = 57441;  // shift, ctrl, alt, ... pressed alone
constexpr int kitty_last_modifier = 57454;
constexpr int kitty_first_lock = 57358;      // caps, scroll and num lock
constexpr int kitty_last_lock = 57360;
constexpr int ctrl_bit = 4;

// Both cases of a letter give the capital's code, so 'a' and 'A' are the same key, 65.
int key_of_character(int c) {
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
    if (c == '\r' || c == '\n') return key_enter;
    if (c == 0x7F || c == 0x08) return key_backspace;
    if (c == ' ') return key_space;
    if (c == 0x1B) return key_escape;
    return key_other;
}

// Keypad digits map by offset: 57404 is 5 past kitty_keypad_0 and gives 101. Other codes from 128
// up are key_other.
int key_of_kitty_code(int code) {
    if (code >= kitty_keypad_0 && code <= kitty_keypad_9) return 96 + (code - kitty_keypad_0);
    if (code == kitty_keypad_enter) return key_enter;
    if (code < 128) return key_of_character(code);
    return key_other;
}

KeyAction action_of(int event) {
    if (event == 2) return KeyAction::repeat;
    if (event == 3) return KeyAction::release;
    return KeyAction::press;
}

// "1;5:3" -> {{1}, {5, 3}}; an empty field is -1 (the default).
std::vector<std::vector<int>> parameters(std::string_view body) {
    // Starts with one open parameter, so an empty body gives {{-1}} and back() is valid
    // throughout.
    std::vector<std::vector<int>> params(1);
    std::string number;
    auto end_number = [&] {
        params.back().push_back(number.empty() ? -1 : std::atoi(number.c_str()));
        number.clear();
    };
    for (char c : body) {
        if (c == ';') {
            end_number();
            params.emplace_back();
        } else if (c == ':') {
            end_number();
        } else {
            number += c;
        }
    }
    end_number();
    return params;
}

// A missing parameter, a missing subfield and an empty field (-1) all give the fallback, so
// callers need not check sizes.
int parameter(const std::vector<std::vector<int>>& params, std::size_t i, std::size_t sub, int fallback) {
    if (i >= params.size() || sub >= params[i].size() || params[i][sub] < 0) return fallback;
    return params[i][sub];
}

void decode_csi(std::string_view body, char final, Decoded* into) {
    char leader = 0;
    if (!body.empty() && (body[0] == '?' || body[0] == '<' || body[0] == '>' || body[0] == '=')) {
        leader = body[0];
        body.remove_prefix(1);
    }
    const auto params = parameters(body);
    if (leader == '?') {
        if (final == 'u') into->kitty_flags = parameter(params, 0, 0, 0);
        if (final == 'c') into->device_attributes = true;
        return;
    }
    // Sequences with the other leaders are neither keys nor awaited replies, so they are consumed
    // without an event.
    if (leader) return;
    // The event type is the second subfield of the second parameter: "99;5:3" gives 3, a release.
    // Without it the key counts as pressed.
    const KeyAction action = action_of(parameter(params, 1, 1, 1));
    if (final != 'u') {  // arrows, F-keys, Home, ...: legacy forms, also under kitty
        into->keys.push_back({key_other, action});
        return;
    }
    const int code = parameter(params, 0, 0, 0);
    if ((code >= kitty_first_modifier && code <= kitty_last_modifier) ||
        (code >= kitty_first_lock && code <= kitty_last_lock))
        return;  // a modifier alone is no key press for the game
    // Modifiers arrive as 1 plus their bits, so 5 means 4, Ctrl alone, and an absent field means
    // none. "99;5:3u" thus becomes key_interrupt with a release.
    const int modifiers = parameter(params, 1, 0, 1) - 1;
    if (modifiers & ctrl_bit) {
        if (code == 'c') return into->keys.push_back({key_interrupt, action});
        if (code == 'z') return into->keys.push_back({key_suspend, action});
        if (code == '\\') return into->keys.push_back({key_quit, action});
    }
    into->keys.push_back({key_of_kitty_code(code), action});
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, Decoded* into) {
    buffer_.append(bytes);
    std::size_t pos = 0;
    const std::size_t size = buffer_.size();
    while (pos < size) {
        const auto b = static_cast<unsigned char>(buffer_[pos]);
        if (b == 0x1B) {
            if (pos + 1 == size) break;  // ESC alone: the rest may still come
            const char next = buffer_[pos + 1];
            if (next == '[') {
                // The sequence runs to its first byte in 0x40..0x7E, which is the final byte.
                std::size_t end = pos + 2;
                while (end < size && !(buffer_[end] >= 0x40 && buffer_[end] <= 0x7E)) ++end;
                if (end == size) {
                    // An unfinished CSI normally waits for more bytes; one over the limit is
                    // dropped whole, so the buffer cannot grow without end.
                    if (size - pos > longest_sequence) pos = size;
                    break;
                }
                decode_csi(std::string_view(buffer_).substr(pos + 2, end - pos - 2), buffer_[end], into);
                pos = end + 1;
            } else if (next == 'O') {  // SS3: keypad in application mode, F1-F4
                if (pos + 2 == size) break;
                const char c = buffer_[pos + 2];
                int key = key_other;
                // 'p' to 'y' are keypad 0 to 9, so 'u' gives 101.
                if (c >= 'p' && c <= 'y') key = 96 + (c - 'p');
                if (c == 'M') key = key_enter;
                into->keys.push_back({key, KeyAction::press});
                pos += 3;
            } else if (next == 0x1B) {
                into->keys.push_back({key_escape, KeyAction::press});
                // Only the first ESC is consumed; the second may begin a sequence of its own and
                // is looked at again in the next round.
                pos += 1;
            } else {  // Alt with a key
                // The whole character after ESC is consumed, so the later bytes of a multibyte one
                // do not turn up as extra keys.
                const std::size_t n = utf8_length(static_cast<unsigned char>(next));
                if (pos + 1 + n > size) break;
                into->keys.push_back({key_other, KeyAction::press});
                pos += 1 + n;
            }
        } else if (b == 0x03) {
            // In the legacy form Ctrl+C, Ctrl+Z and Ctrl+backslash come as single control bytes,
            // without a release.
            into->keys.push_back({key_interrupt, KeyAction::press});
            ++pos;
        } else if (b == 0x1A) {
            into->keys.push_back({key_suspend, KeyAction::press});
            ++pos;
        } else if (b == 0x1C) {
            into->keys.push_back({key_quit, KeyAction::press});
            ++pos;
        } else if (b >= 0xC0) {  // a UTF-8 character typed: some other key
            const std::size_t n = utf8_length(b);
            // A character split between two reads waits for its remaining bytes.
            if (pos + n > size) break;
            into->keys.push_back({key_other, KeyAction::press});
            pos += n;
        } else {
            into->keys.push_back({key_of_character(b), KeyAction::press});
            ++pos;
        }
    }
    // Removes what was decoded; an unfinished tail stays at the front for the next call.
    buffer_.erase(0, pos);
}

void KeyDecoder::flush(Decoded* into) {
    if (buffer_ == "\x1b") into->keys.push_back({key_escape, KeyAction::press});
    buffer_.clear();
}

}  // namespace gulu::term
