// The console layer: the game's primitives and platform stand-ins, carried out
// by the installed backend. Text waits in the stream until the next other
// operation, so attribute changes always apply to the text after them.
#include "console.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <bitset>
#include <streambuf>
#include <utility>

#include "backend.h"
#include "null_backend.h"
#include "output_record.h"
#include "text.h"

namespace gulu {

namespace {

struct Layer {
    NullBackend null_backend;
    Backend* backend = &null_backend;
    OutputRecord* record = nullptr;
    ScreenModel model;
    std::string pending;                  // bytes written to `out` not yet shown
    std::bitset<256> polled_since_sleep;  // by key code; other codes share slot 0
    std::string input_line;               // the rest of the last typed line
    std::size_t input_pos = 0;
    bool input_ended = false;
    bool number_wanted = false;  // what the next typed line answers
    std::uint32_t rand_state = 1;
    std::string game_dir = ".";
};

Layer& made_layer() {
    static Layer instance;
    return instance;
}

// Set at the first use. A plain pointer is null before any code runs, so the
// layer's calls (dozens a frame) reach it with no guard of a static to check.
Layer* the_layer = nullptr;

Layer& layer() {
    if (!the_layer) the_layer = &made_layer();
    return *the_layer;
}

// Only its address matters: it gives a non-null handle that the calls below can compare against.
int handle_tag;
HANDLE const stdout_handle = &handle_tag;

// The text waiting, into the screen model (and the record).
void show_text(Layer& l) {
    const std::string_view bytes = l.pending;
    OutputRecord* const record = l.record;
    std::size_t pos = 0;
    std::size_t run = 0;  // where the text not yet told to the record starts
    // The record hears of the text [run, end); the next run starts at `next`.
    auto send_run = [&](std::size_t end, std::size_t next) {
        if (record && end > run) record->text(bytes.substr(run, end - run), l.model.attribute());
        run = next;
    };
    auto line_end = [&](std::size_t end, std::size_t next) {
        send_run(end, next);
        l.model.new_line();
        if (record) record->line_end();
    };
    while (pos < bytes.size()) {
        pos += l.model.put_in_line(bytes.substr(pos));
        if (pos == bytes.size()) break;
        // What ends a run: a line end, a return, the last column, a sequence not all here.
        const auto lead = static_cast<unsigned char>(bytes[pos]);
        const std::size_t need = utf8_length(lead);
        if (lead >= 0xC0 && pos + need > bytes.size()) break;  // rest of it comes later
        const std::size_t start = pos;
        std::size_t n = 0;
        const char32_t c = utf8_decode(bytes, pos, &n);
        pos += n;
        if (c == '\n') {
            line_end(start, pos);
            continue;
        }
        if (c == '\r') {
            send_run(start, pos);
            l.model.move_cursor(0, l.model.cursor_y());
            if (record) record->cursor(0, l.model.cursor_y());
            continue;
        }
        const int width = console_columns(c);
        if (!l.model.fits(width)) line_end(start, start);
        l.model.put(c, width);
        // The console moves on to the next line as soon as the last column is written.
        if (l.model.cursor_x() == 0) {
            send_run(pos, pos);
            if (record) record->line_end();
        }
    }
    send_run(pos, pos);
    l.pending.erase(0, pos);
}

void show_pending() {
    Layer& l = layer();
    if (!l.pending.empty()) show_text(l);
}

// Has no buffer of its own: single characters arrive through overflow() and blocks through
// xsputn(), both just appending to pending.
class LayerStreambuf : public std::streambuf {
protected:
    int_type overflow(int_type ch) override {
        if (ch != traits_type::eof()) layer().pending += static_cast<char>(ch);
        // Returning eof would mean failure to the stream, so an eof argument is answered with
        // another value.
        return ch == traits_type::eof() ? traits_type::not_eof(ch) : ch;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        layer().pending.append(s, static_cast<std::size_t>(n));
        return n;
    }
    int sync() override {
        // std::flush and std::endl end up here. They update the model and the record, but do not
        // call the backend.
        show_pending();
        return 0;
    }
};

LayerStreambuf layer_streambuf;

// Before any other operation, whatever text is waiting goes out first.
Backend& act() {
    Layer& l = layer();
    if (!l.pending.empty()) show_text(l);
    return *l.backend;
}

bool next_token(std::string* token) {
    Layer& l = layer();
    for (;;) {
        while (l.input_pos < l.input_line.size() && std::isspace(static_cast<unsigned char>(l.input_line[l.input_pos])))
            ++l.input_pos;
        if (l.input_pos < l.input_line.size()) break;
        if (l.input_ended) return false;
        std::optional<std::string> line = act().read_line();
        if (!line) {
            l.input_ended = true;
            return false;
        }
        // The typed line was echoed where the cursor stood, then Enter.
        const std::string shown = shown_as_typed(*line);
        for (std::size_t pos = 0, n = 0; pos < shown.size(); pos += n) {
            const char32_t c = utf8_decode(shown, pos, &n);
            l.model.put(c, console_columns(c));
        }
        l.model.new_line();
        l.input_line = *line;
        l.input_pos = 0;
    }
    if (token) {
        const std::size_t start = l.input_pos;
        while (l.input_pos < l.input_line.size() &&
               !std::isspace(static_cast<unsigned char>(l.input_line[l.input_pos])))
            ++l.input_pos;
        *token = l.input_line.substr(start, l.input_pos - start);
    }
    return true;
}

}  // namespace

// The core carries out the stand-ins and builds on them; nothing else of it
// calls a C or POSIX function by one of their names.
using namespace stand_ins;

LayerStream out(&layer_streambuf);

namespace {

// The standard insertion would do nothing but append the text: no width to
// pad to, no error state, no tie, no unit buffering.
bool takes_text_as_is(const std::ios& state) {
    return state.rdstate() == std::ios_base::goodbit && state.width() == 0 && !state.tie() &&
           !(state.flags() & std::ios_base::unitbuf) && state.rdbuf() == &layer_streambuf;
}

}  // namespace

LayerStream& operator<<(LayerStream& stream, const char* text) {
    if (text && takes_text_as_is(stream)) {
        // Most texts are a glyph of a few bytes: taken as they come, unmeasured.
        std::string& pending = layer().pending;
        for (const char* p = text; *p != '\0'; ++p) pending.push_back(*p);
    } else {
        static_cast<std::ostream&>(stream) << text;
    }
    return stream;
}

LayerStream& operator<<(LayerStream& stream, std::ostream& (*manipulator)(std::ostream&)) {
    using Manipulator = std::ostream& (*)(std::ostream&);
    const Manipulator line_end = std::endl<char, std::char_traits<char>>;
    const Manipulator flush = std::flush<char, std::char_traits<char>>;
    const bool plain = manipulator == line_end || manipulator == flush;
    if (plain && takes_text_as_is(stream)) {
        Layer& l = layer();
        if (manipulator == line_end) l.pending.push_back('\n');
        show_text(l);
    } else {
        manipulator(stream);
    }
    return stream;
}

LayerStream& operator<<(LayerStream& stream, const std::string& text) {
    if (takes_text_as_is(stream))
        layer().pending += text;
    else
        static_cast<std::ostream&>(stream) << text;
    return stream;
}

ScreenModel& screen_model() { return layer().model; }

bool number_wanted() { return layer().number_wanted; }

Backend* install_backend(Backend* backend, int columns, int rows, std::string game_dir) {
    Layer& l = layer();
    show_pending();
    Backend* previous = l.backend;
    l.backend = backend ? backend : &l.null_backend;
    l.model = ScreenModel(columns, rows);
    l.pending.clear();
    l.polled_since_sleep.reset();
    l.input_line.clear();
    l.input_pos = 0;
    l.input_ended = false;
    l.rand_state = 1;
    l.game_dir = std::move(game_dir);
    out.clear();
    return previous == &l.null_backend ? nullptr : previous;
}

void record_output(OutputRecord* record) { layer().record = record; }

Backend* current_backend() {
    Layer& l = layer();
    return l.backend == &l.null_backend ? nullptr : l.backend;
}

// ---- platform stand-ins ----

HANDLE stand_ins::GetStdHandle(DWORD which) { return which == STD_OUTPUT_HANDLE ? stdout_handle : nullptr; }

BOOL stand_ins::SetConsoleTextAttribute(HANDLE handle, WORD attribute) {
    if (handle != stdout_handle) return 0;
    // The same colour again (a row of coloured cells): the text waiting
    // shows in it either way.
    ScreenModel& m = layer().model;
    if (attribute == m.attribute()) return 1;
    show_pending();
    m.set_attribute(attribute);
    return 1;
}

BOOL stand_ins::SetConsoleCursorPosition(HANDLE handle, COORD position) {
    if (handle != stdout_handle) return 0;
    show_pending();
    ScreenModel& m = layer().model;
    m.move_cursor(position.X, position.Y);
    if (OutputRecord* r = layer().record) r->cursor(m.cursor_x(), m.cursor_y());
    return 1;
}

BOOL stand_ins::SetConsoleCursorInfo(HANDLE handle, const CONSOLE_CURSOR_INFO* info) {
    if (handle != stdout_handle || !info) return 0;
    show_pending();
    layer().model.set_caret(info->bVisible != 0);
    if (OutputRecord* r = layer().record) r->caret(info->bVisible != 0);
    return 1;
}

BOOL stand_ins::GetConsoleScreenBufferInfo(HANDLE handle, CONSOLE_SCREEN_BUFFER_INFO* info) {
    if (handle != stdout_handle || !info) return 0;
    show_pending();
    const ScreenModel& m = layer().model;
    const auto cols = static_cast<SHORT>(m.columns());
    const auto rows = static_cast<SHORT>(m.rows());
    info->dwSize = {cols, rows};
    info->dwCursorPosition = {static_cast<SHORT>(m.cursor_x()), static_cast<SHORT>(m.cursor_y())};
    info->wAttributes = m.attribute();
    info->srWindow = {0, 0, static_cast<SHORT>(cols - 1), static_cast<SHORT>(rows - 1)};
    info->dwMaximumWindowSize = {cols, rows};
    return 1;
}

void stand_ins::Sleep(DWORD ms) {
    Backend& b = act();
    layer().polled_since_sleep.reset();
    b.sleep(ms);
}

SHORT stand_ins::GetAsyncKeyState(int vk) {
    Backend& b = act();
    // A key polled again with no sleep in between is a busy wait: give it a
    // moment instead of spinning.
    const std::size_t slot = vk > 0 && vk < 256 ? static_cast<std::size_t>(vk) : 0;
    std::bitset<256>& polled = layer().polled_since_sleep;
    if (polled.test(slot)) b.idle_poll();
    polled.set(slot);
    return b.key_held(vk) ? static_cast<SHORT>(0x8000) : 0;
}

BOOL stand_ins::SetCursorPos(int x, int y) {
    act().move_pointer(x, y);
    return 1;
}

int stand_ins::MessageBoxA(HWND, const char* text, const char* caption, UINT type) {
    act().message_box(text ? text : "", caption ? caption : "", type);
    return IDOK;
}

int stand_ins::system(const char* command) {
    if (!command) return 0;
    const std::string cmd = command;
    if (cmd == "cls") {
        cls();
    } else if (cmd == "pause") {
        pause();
    } else if (cmd.rfind("color ", 0) == 0 && cmd.size() == 8) {
        const unsigned long pair = std::strtoul(cmd.substr(6).c_str(), nullptr, 16);
        Backend& b = act();
        layer().model.recolour(static_cast<std::uint16_t>(pair));
        b.recolour_window(static_cast<std::uint16_t>(pair));
    } else if (cmd.rfind("start ", 0) == 0) {
        // A path, never a command line: nothing in it can change what runs.
        act().launch(cmd.substr(6));
    } else {
        return 1;
    }
    return 0;
}

void stand_ins::srand(unsigned int seed) { layer().rand_state = seed; }

int stand_ins::rand() {
    std::uint32_t& s = layer().rand_state;
    s = s * 214013u + 2531011u;
    return static_cast<int>((s >> 16) & 0x7FFF);
}

std::int64_t stand_ins::time(std::int64_t* out_seconds) {
    const std::int64_t now = layer().backend->epoch_seconds();
    if (out_seconds) *out_seconds = now;
    return now;
}

// ---- the game's primitives ----

void cls() {
    // Text still waiting belongs to the old screen, so it goes out before the clear.
    Backend& b = act();
    ScreenModel& m = layer().model;
    // A window resized since the last screen: the next one is laid out for it.
    int columns = 0, rows = 0;
    if (b.window_size(&columns, &rows)) m.resize(columns, rows);
    m.clear();
    // Backend and record hear of the clear once the model is resized and empty.
    b.clear(m.attribute());
    if (OutputRecord* r = layer().record) r->cleared(m.attribute());
}

void stand_ins::pause() {
    out << "请按任意键继续. . ." << std::flush;
    act().wait_any_key();
    out << std::endl;
}

void colorclear(HANDLE hOut) { SetConsoleTextAttribute(hOut, 7); }

void lose() { Sleep(2000); }

void MouseMaster(int x, int y) { SetCursorPos(x, y); }

void stand_ins::open(int n) {
    static const char* const scripts[] = {"/window-code/remain.vbs", "/window-code/boss1.bat",
                                          "/window-code/boss2.bat"};
    if (n < 1 || n > 3) return;
    act().launch(GameDir() + scripts[n - 1]);
}

const std::string& GameDir() { return layer().game_dir; }

void Setpos(SHORT x, SHORT y) { SetConsoleCursorPosition(GetStdHandle(STD_OUTPUT_HANDLE), {x, y}); }

void cSetpos(COORD position) { SetConsoleCursorPosition(GetStdHandle(STD_OUTPUT_HANDLE), position); }

void HideCursor() {
    // Only the visibility has an effect; SetConsoleCursorInfo() ignores the first value.
    const CONSOLE_CURSOR_INFO info{8, 0};
    SetConsoleCursorInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info);
}

void stand_ins::ShowCursor() {
    const CONSOLE_CURSOR_INFO info{8, 1};
    SetConsoleCursorInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info);
}

COORD GetConsoleCursorPosition(HANDLE hOut) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(hOut, &info)) return {-1, -1};
    return info.dwCursorPosition;
}

// Shows text one character at a time, paced by its length in GBK bytes. At 50 ms per byte a
// two-byte character waits 50 ms before it appears and 50 ms after.
void type_out(const std::string& text, DWORD ms_per_byte) {
    for (std::size_t pos = 0, n = 0; pos < text.size(); pos += n) {
        const char32_t c = utf8_decode(text, pos, &n);
        // A space in the text stands for a line break and is not printed.
        if (c == ' ') {
            out << std::endl;
            Sleep(ms_per_byte);
            continue;
        }
        // A two-byte character shows once its second byte is out.
        for (int extra = gbk_bytes(c) - 1; extra > 0; --extra) Sleep(ms_per_byte);
        out << text.substr(pos, n) << std::flush;
        Sleep(ms_per_byte);
    }
}

// ---- typed answers ----

namespace {

// Reads the next token, telling a backend that shows a keyboard whether a
// number is wanted.
bool next_token_of(std::string* token, bool number) {
    // Set only for the duration of the read, so a backend sees it from inside read_line(); other
    // reads find it false.
    layer().number_wanted = number;
    const bool read = next_token(token);
    layer().number_wanted = false;
    return read;
}

}  // namespace

// Returns 0 at end of input or when no digit follows the optional sign. Digits count up to the
// first other character, so "12abc" gives 12, and the whole token is used up.
int read_int() {
    std::string token;
    if (!next_token_of(&token, true)) return 0;
    const char* s = token.c_str();
    std::size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return 0;
    const long long value = std::strtoll(s, nullptr, 10);
    // strtoll() stops at its own limits, so even longer numbers end up clamped here: "3000000000"
    // gives 2147483647.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// Takes one byte and leaves the rest: "ab" answers two calls. A space means the input has ended,
// since blanks are skipped.
char read_char() {
    if (!next_token(nullptr)) return ' ';
    Layer& l = layer();
    return l.input_line[l.input_pos++];
}

// An empty result means the input has ended, as a token has at least one byte.
std::string read_word() {
    std::string token;
    return next_token(&token) ? token : std::string();
}

bool read_bool() {
    std::string token;
    // Only the exact token "1" is true; "01", "true" and the end of input are false.
    return next_token_of(&token, true) && token == "1";
}

}  // namespace gulu
