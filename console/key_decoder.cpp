#include "key_decoder.h"

namespace gulu {

namespace {

// Past these an unfinished sequence is no key: it is dropped up to its end.
constexpr std::size_t longest_sequence = 64;
constexpr std::size_t longest_string = 1024;

constexpr unsigned char esc = 0x1B;
constexpr std::string_view paste_end = "\x1b[201~";

// Kitty's private-use key numbers.
constexpr int kitty_keypad_0 = 57399;
constexpr int kitty_keypad_9 = 57408;
constexpr int kitty_keypad_enter = 57414;
constexpr int kitty_first_modifier = 57441;  // shift, ctrl, alt, ... pressed alone
constexpr int kitty_last_modifier = 57454;
constexpr int kitty_first_lock = 57358;  // caps, scroll and num lock
constexpr int kitty_last_lock = 57360;
constexpr int private_use_first = 57344;
constexpr int private_use_last = 63743;
constexpr int ctrl_bit = 4;
constexpr int modify_other_keys = 27;  // CSI 27 ; modifiers ; code ~
constexpr int paste_start = 200;
constexpr int win32_input_mode = 9001;
constexpr int largest_parameter = 10'000'000;

bool is_final(unsigned char b) { return b >= 0x40 && b <= 0x7E; }
bool is_parameter(unsigned char b) { return b >= 0x30 && b <= 0x3F; }
bool is_intermediate(unsigned char b) { return b >= 0x20 && b <= 0x2F; }
bool is_digit(unsigned char b) { return b >= '0' && b <= '9'; }
bool is_leader(unsigned char b) { return b >= 0x3C && b <= 0x3F; }  // < = > ?

int key_of_character(int c) {
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
    if (c == '\r' || c == '\n') return key_enter;
    if (c == 0x7F || c == 0x08) return key_backspace;
    if (c == ' ') return key_space;
    if (c == esc) return key_escape;
    return key_other;
}

int key_of_kitty_code(int code) {
    if (code >= kitty_keypad_0 && code <= kitty_keypad_9) return 96 + (code - kitty_keypad_0);
    if (code == kitty_keypad_enter) return key_enter;
    if (code >= 0 && code < 128) return key_of_character(code);
    return key_other;
}

KeyAction action_of(int event) {
    if (event == 2) return KeyAction::repeat;
    if (event == 3) return KeyAction::release;
    return KeyAction::press;
}

// "1;5:3" -> {{1}, {5, 3}}; an empty field is -1 (the default).
std::vector<std::vector<int>> parameters(std::string_view body) {
    std::vector<std::vector<int>> params(1);
    int number = -1;
    auto end_number = [&] {
        params.back().push_back(number);
        number = -1;
    };
    for (const char c : body) {
        if (c == ';') {
            end_number();
            params.emplace_back();
        } else if (c == ':') {
            end_number();
        } else if (is_digit(static_cast<unsigned char>(c))) {
            number = number < 0 ? 0 : number;
            if (number < largest_parameter) number = number * 10 + (c - '0');
        }
    }
    end_number();
    return params;
}

int parameter(const std::vector<std::vector<int>>& params, std::size_t i, std::size_t sub, int fallback) {
    if (i >= params.size() || sub >= params[i].size() || params[i][sub] < 0) return fallback;
    return params[i][sub];
}

// A key by its Unicode code (kitty, modifyOtherKeys), with Ctrl+C, Ctrl+Z and
// Ctrl+backslash as the signals they are.
int key_of_code(int code, int modifiers) {
    if (modifiers & ctrl_bit) {
        if (code == 'c' || code == 'C') return key_interrupt;
        if (code == 'z' || code == 'Z') return key_suspend;
        if (code == '\\') return key_quit;
    }
    return key_of_kitty_code(code);
}

// win32-input-mode: Windows virtual-key codes. Letters, digits and the keypad
// digits are the game's own codes already.
constexpr int vk_backspace = 0x08, vk_return = 0x0D, vk_escape = 0x1B, vk_space = 0x20;
constexpr int vk_oem_5 = 0xDC;  // backslash on a US keyboard
constexpr int right_ctrl_pressed = 0x04, left_ctrl_pressed = 0x08;
constexpr int no_key = -100;

bool is_modifier_or_lock(int vk) {
    return vk == 0x10 || vk == 0x11 || vk == 0x12 ||  // shift, ctrl, alt
           (vk >= 0xA0 && vk <= 0xA5) ||              // their left and right forms
           vk == 0x5B || vk == 0x5C ||                // the Windows keys
           vk == 0x14 || vk == 0x90 || vk == 0x91;    // caps, num and scroll lock
}

int key_of_virtual_key(int vk, int control_state) {
    if (control_state & (right_ctrl_pressed | left_ctrl_pressed)) {
        if (vk == 'C') return key_interrupt;
        if (vk == 'Z') return key_suspend;
        if (vk == vk_oem_5) return key_quit;
    }
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9') || (vk >= 96 && vk <= 105)) return vk;
    if (vk == vk_return) return key_enter;
    if (vk == vk_backspace) return key_backspace;
    if (vk == vk_escape) return key_escape;
    if (vk == vk_space) return key_space;
    if (is_modifier_or_lock(vk)) return no_key;
    return key_other;
}

}  // namespace

std::string describe(const KeyEvent& event) {
    std::string name;
    if ((event.key >= 'A' && event.key <= 'Z') || (event.key >= '0' && event.key <= '9'))
        name = std::string(1, static_cast<char>(event.key));
    else if (event.key >= 96 && event.key <= 105)
        name = "keypad " + std::to_string(event.key - 96);
    else if (event.key == key_backspace)
        name = "Backspace";
    else if (event.key == key_enter)
        name = "Enter";
    else if (event.key == key_escape)
        name = "Escape";
    else if (event.key == key_space)
        name = "Space";
    else if (event.key == key_interrupt)
        name = "Ctrl+C";
    else if (event.key == key_suspend)
        name = "Ctrl+Z";
    else if (event.key == key_quit)
        name = "Ctrl+\\";
    else
        name = "other key";
    switch (event.action) {
        case KeyAction::press: return name + " press";
        case KeyAction::repeat: return name + " repeat";
        case KeyAction::release: return name + " release";
    }
    return name;
}

void KeyDecoder::emit(Decoded* into, int key, KeyAction action) { into->keys.push_back({key, action}); }

void KeyDecoder::feed(std::string_view bytes, Decoded* into) {
    for (const char c : bytes) byte(static_cast<unsigned char>(c), into);
}

bool KeyDecoder::pending() const {
    return (state_ != State::ground && state_ != State::paste) || (typed_ && typed_->pending());
}

void KeyDecoder::reset() {
    win32_down_.reset();
    if (typed_) typed_->reset();
    state_ = State::ground;
    sequence_.clear();
    mouse_left_ = 0;
    paste_matched_ = 0;
}

void KeyDecoder::flush(Decoded* into) {
    flush_own(into);
    // Last: what this decoder's flush decodes may still feed characters in.
    if (typed_) typed_->flush(into);
}

void KeyDecoder::flush_own(Decoded* into) {
    for (;;) {
        switch (state_) {
            case State::ground:
            case State::paste:  // a paste may take a while; its end is sure to come
                return;
            case State::escape:
                emit(into, key_escape);
                reset();
                break;
            case State::escape_escape:
                emit(into, key_escape);
                state_ = State::escape;
                break;
            case State::csi:
            case State::csi_bracket:
            case State::ss3:
            case State::string:
            case State::string_escape:
                abandon(into);  // always shorter than before: the loop ends
                break;
            case State::text: emit(into, key_other); [[fallthrough]];
            case State::skip_csi:
            case State::skip_string:
            case State::skip_string_escape:
            case State::mouse: reset(); break;
        }
    }
}

void KeyDecoder::abandon(Decoded* into) {
    const std::string sequence = std::move(sequence_);
    sequence_.clear();
    state_ = State::ground;
    std::size_t rest = 2;  // after ESC and its introducer
    if (sequence.size() >= 2 && sequence[1] == static_cast<char>(esc)) {
        emit(into, key_escape);  // ESC ESC [ ... : the first was the Escape key
        rest = 1;
    } else {
        emit(into, key_other);  // Alt with '[', 'O', ']', ...
    }
    for (std::size_t i = rest; i < sequence.size(); ++i) byte(static_cast<unsigned char>(sequence[i]), into);
}

void KeyDecoder::byte(unsigned char b, Decoded* into) {
    switch (state_) {
        case State::ground: ground(b, into); return;
        case State::escape: after_escape(b, into); return;
        case State::escape_escape:
            if (b == '[' || b == 'O') {  // Alt with a key that sends a sequence (rxvt)
                sequence_ = {static_cast<char>(esc), static_cast<char>(esc), static_cast<char>(b)};
                state_ = b == '[' ? State::csi : State::ss3;
                return;
            }
            emit(into, key_escape);
            after_escape(b, into);
            return;
        case State::csi: {
            const std::size_t body = sequence_.find('[') + 1;
            if (b == '[' && sequence_.size() == body) {
                sequence_ += static_cast<char>(b);
                state_ = State::csi_bracket;
                return;
            }
            // rxvt ends Shift+key with '$': ESC [ 3 $, ESC [ 23 $.
            const bool leader = sequence_.size() > body && is_leader(static_cast<unsigned char>(sequence_[body]));
            if (is_final(b) || (b == '$' && !leader && is_digit(static_cast<unsigned char>(sequence_.back())))) {
                end_csi(b, into);
                return;
            }
            if (is_parameter(b) || is_intermediate(b)) {
                sequence_ += static_cast<char>(b);
                if (sequence_.size() > longest_sequence) {
                    sequence_.clear();
                    state_ = State::skip_csi;
                }
                return;
            }
            abandon(into);
            byte(b, into);
            return;
        }
        case State::csi_bracket:
            if (is_final(b)) {
                sequence_.clear();
                state_ = State::ground;
                emit(into, key_other);  // F1-F5
                return;
            }
            abandon(into);
            byte(b, into);
            return;
        case State::ss3:
            if (is_final(b)) {
                sequence_.clear();
                state_ = State::ground;
                int key = key_other;
                if (b >= 'p' && b <= 'y') key = 96 + (b - 'p');  // application keypad
                if (b == 'M') key = key_enter;
                emit(into, key);
                return;
            }
            if (is_parameter(b) && sequence_.size() < longest_sequence) {  // old modified F1-F4: ESC O 2 P
                sequence_ += static_cast<char>(b);
                return;
            }
            abandon(into);
            byte(b, into);
            return;
        case State::text: continue_text(b, into); return;
        case State::string:
            if (b == 0x07) {
                reset();
                return;
            }
            sequence_ += static_cast<char>(b);
            if (b == esc) state_ = State::string_escape;
            if (sequence_.size() > longest_string) {
                sequence_.clear();
                state_ = b == esc ? State::skip_string_escape : State::skip_string;
            }
            return;
        case State::string_escape:
            if (b == '\\') {
                reset();
                return;
            }
            abandon(into);
            byte(b, into);
            return;
        case State::skip_csi:
            if (is_parameter(b) || is_intermediate(b)) return;
            state_ = State::ground;
            if (!is_final(b)) ground(b, into);
            return;
        case State::skip_string:
            if (b == 0x07) state_ = State::ground;
            if (b == esc) state_ = State::skip_string_escape;
            return;
        case State::skip_string_escape:
            state_ = State::ground;
            if (b == '\\') return;
            state_ = State::escape;
            after_escape(b, into);
            return;
        case State::mouse:
            if (--mouse_left_ <= 0) state_ = State::ground;
            return;
        case State::paste:
            if (b == static_cast<unsigned char>(paste_end[paste_matched_]))
                ++paste_matched_;
            else
                paste_matched_ = b == esc ? 1 : 0;
            if (paste_matched_ == paste_end.size()) reset();
            return;
    }
}

void KeyDecoder::ground(unsigned char b, Decoded* into) {
    if (b == esc) {
        state_ = State::escape;
        sequence_.assign(1, static_cast<char>(esc));
    } else if (b == 0x03) {
        emit(into, key_interrupt);
    } else if (b == 0x1A) {
        emit(into, key_suspend);
    } else if (b == 0x1C) {
        emit(into, key_quit);
    } else if (b >= 0x80) {
        start_text(b);
        if (state_ == State::ground) emit(into, key_other);  // a byte no character starts with
    } else {
        emit(into, key_of_character(b));
    }
}

void KeyDecoder::after_escape(unsigned char b, Decoded* into) {
    state_ = State::ground;
    sequence_ = {static_cast<char>(esc), static_cast<char>(b)};
    if (b == '[') {
        state_ = State::csi;
    } else if (b == 'O') {
        state_ = State::ss3;
    } else if (b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X') {
        state_ = State::string;  // OSC, DCS, APC, PM, SOS
    } else if (b == esc) {
        state_ = State::escape_escape;
    } else if (b < 0x20) {  // Escape, then a control key on its own
        sequence_.clear();
        emit(into, key_escape);
        ground(b, into);
    } else if (b >= 0x80) {  // Alt with a character
        sequence_.clear();
        start_text(b);
        if (state_ == State::ground) emit(into, key_other);
    } else {  // Alt with a key
        sequence_.clear();
        emit(into, key_other);
    }
}

void KeyDecoder::start_text(unsigned char b) {
    bool lead = false;
    if (text_ == KeyText::gb)
        lead = b >= 0x81 && b <= 0xFE;
    else
        lead = b >= 0xC2 && b <= 0xF4;
    sequence_.clear();
    if (!lead) return;
    sequence_.assign(1, static_cast<char>(b));
    state_ = State::text;
}

// One character of the terminal's charset is some other key; a broken one
// too, and the byte that broke it is decoded afresh.
void KeyDecoder::continue_text(unsigned char b, Decoded* into) {
    const std::size_t have = sequence_.size();
    const auto lead = static_cast<unsigned char>(sequence_[0]);
    bool fits = false, complete = false;
    if (text_ == KeyText::utf8) {
        const std::size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        fits = b >= 0x80 && b <= 0xBF;
        complete = have + 1 == length;
    } else if (have == 1) {  // second byte: a trail, or a digit of a four-byte form
        const bool trail = (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE);
        fits = trail || is_digit(b);
        complete = trail;
    } else if (have == 2) {
        fits = b >= 0x81 && b <= 0xFE;
    } else {
        fits = is_digit(b);
        complete = true;
    }
    if (fits && !complete) {
        sequence_ += static_cast<char>(b);
        return;
    }
    sequence_.clear();
    state_ = State::ground;
    emit(into, key_other);
    if (!fits) byte(b, into);
}

void KeyDecoder::end_csi(unsigned char final, Decoded* into) {
    std::string_view body(sequence_);
    body.remove_prefix(body.find('[') + 1);
    char leader = 0;
    if (!body.empty() && is_leader(static_cast<unsigned char>(body[0]))) {
        leader = body[0];
        body.remove_prefix(1);
    }
    const auto params = parameters(body);
    const bool bare = body.empty();
    sequence_.clear();
    state_ = State::ground;

    if (leader == '?') {  // replies: kitty flags, device attributes, modes; others are no keys
        if (final == 'u') into->kitty_flags = parameter(params, 0, 0, 0);
        if (final == 'c') ++into->device_attributes;
        if (final == 'y' && body.find('$') != std::string_view::npos &&
            parameter(params, 0, 0, 0) == win32_input_mode) {
            const int state = parameter(params, 1, 0, 0);
            into->win32_input |= state == 1 || state == 2;
        }
        return;
    }
    if (leader) return;  // SGR mouse, secondary attributes, ...
    if (final == '_') return win32_record(params, into);
    const KeyAction action = action_of(parameter(params, 1, 1, 1));
    const int modifiers = parameter(params, 1, 0, 1) - 1;
    switch (final) {
        case 'u': {
            int code = parameter(params, 0, 0, 0);
            if ((code >= kitty_first_modifier && code <= kitty_last_modifier) ||
                (code >= kitty_first_lock && code <= kitty_last_lock))
                return;  // a modifier alone is no key press for the game
            // A non-Latin layout: the key on the standard layout, as the console names it.
            const int base = parameter(params, 0, 2, 0);
            if (code >= 128 && (code < private_use_first || code > private_use_last) && base > 0 && base < 128)
                code = base;
            return emit(into, key_of_code(code, modifiers), action);
        }
        case '~': {
            const int number = parameter(params, 0, 0, 0);
            if (number == modify_other_keys)
                return emit(into, key_of_code(parameter(params, 2, 0, 0), modifiers), KeyAction::press);
            if (number == paste_start) {
                state_ = State::paste;
                paste_matched_ = 0;
                return;
            }
            if (number == paste_start + 1) return;  // the end of a paste we did not see start
            return emit(into, key_other, action);
        }
        case 'I':
        case 'O':
            if (bare) return;  // focus in and out
            break;
        case 'M':
            if (bare) {  // X10 mouse: three raw bytes follow
                state_ = State::mouse;
                mouse_left_ = 3;
            }
            return;  // with parameters: an urxvt mouse report
        default: break;
    }
    // Arrows, F-keys, Home, ...: legacy forms, also under kitty.
    emit(into, key_other, action);
}

// CSI Vk ; Sc ; Uc ; Kd ; Cs ; Rc _ : virtual key, scan code, character,
// down (1) or up (0), control key state, repeat count; empty fields are 0,
// the repeat count 1.
void KeyDecoder::win32_record(const std::vector<std::vector<int>>& params, Decoded* into) {
    const int vk = parameter(params, 0, 0, 0);
    const int character = parameter(params, 2, 0, 0);
    const bool down = parameter(params, 3, 0, 0) == 1;
    const int control_state = parameter(params, 4, 0, 0);
    const int repeat_count = parameter(params, 5, 0, 1);
    if (vk <= 0 || vk > 255) {
        // No key behind it (a paste, an input method, a reply sent as
        // input): the characters are decoded on their own, each a tap.
        if (!down || character <= 0) return;
        if (!typed_) typed_ = std::make_unique<KeyDecoder>(text_);
        const std::size_t from = into->keys.size();
        if (character < 0x80)
            typed_->byte(static_cast<unsigned char>(character), into);
        else
            emit(into, key_other);
        const std::size_t to = into->keys.size();
        for (std::size_t i = from; i < to; ++i)
            if (into->keys[i].key > 0 && into->keys[i].action == KeyAction::press)
                emit(into, into->keys[i].key, KeyAction::release);
        return;
    }
    const int key = key_of_virtual_key(vk, control_state);
    const bool was_down = win32_down_[static_cast<std::size_t>(vk)];
    win32_down_[static_cast<std::size_t>(vk)] = down;
    if (key == no_key) return;  // a modifier alone is no key press for the game
    KeyAction action = KeyAction::release;
    if (down) action = was_down || repeat_count > 1 ? KeyAction::repeat : KeyAction::press;
    emit(into, key, action);
}

void remove_key_reports(std::string* line) {
    constexpr std::string_view report_finals = "u~_ABCDEFHPQS";
    for (std::size_t at = 0; (at = line->find("\x1b[", at)) != std::string::npos;) {
        std::size_t end = at + 2;
        while (end < line->size() && (is_digit((*line)[end]) || (*line)[end] == ';' || (*line)[end] == ':')) ++end;
        if (end < line->size() && report_finals.find((*line)[end]) != std::string_view::npos)
            line->erase(at, end + 1 - at);
        else
            ++at;
    }
}

}  // namespace gulu
