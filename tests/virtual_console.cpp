/*
 * Runs a game against a scripted terminal: waits move a virtual clock, holds and typed lines
 * answer input, and desktop actions are logged. Output takes two paths. The shared screen model is
 * rendered to VT bytes and fed to libvterm, which the row, colour and cursor queries read; the
 * output record builds a plain transcript, which counts and text triggers search. Waits that call
 * on_wait_ flush first, so the callback sees the current picture, and queries flush as well. A
 * console replaces the installed backend for its lifetime, so nested consoles must end in reverse
 * order.
 */
#include "virtual_console.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

extern "C" {
#include <vterm.h>
}

#include "console/text.h"

namespace gulu {

namespace {

// ANSI colour index back to the console's bit order (blue 1, green 2, red 4).
int console_colour(int ansi) {
    // Red and blue trade places, bits 0 and 2, while green and the bright bit stay. ANSI 3 becomes
    // 6, and 12 becomes 9. Only the low four bits are read, so the index must be 0 to 15.
    const int base = ansi & 7;
    const int colour = ((base & 1) << 2) | (base & 2) | ((base & 4) >> 2);
    return colour | (ansi & 8);
}

// SGR that sets a colour as libvterm holds it.
std::string colour_sgr(const VTermColor& c, bool background) {
    if (background ? VTERM_COLOR_IS_DEFAULT_BG(&c) : VTERM_COLOR_IS_DEFAULT_FG(&c)) return background ? "49" : "39";
    const std::string lead = background ? "48;" : "38;";
    if (VTERM_COLOR_IS_INDEXED(&c)) return lead + "5;" + std::to_string(c.indexed.idx);
    return lead + "2;" + std::to_string(c.rgb.red) + ';' + std::to_string(c.rgb.green) + ';' +
           std::to_string(c.rgb.blue);
}

// Console colour of a colour libvterm holds; `fallback` for the default one.
int console_colour_of(const VTermColor& c, bool is_default, int fallback) {
    // The default is settled first because libvterm keeps it as a flag beside an ordinary colour
    // value, which could otherwise match a palette entry.
    if (is_default) return fallback;
    if (VTERM_COLOR_IS_INDEXED(&c)) return console_colour(c.indexed.idx);
    // The position in the palette already is the console colour, so no bits are swapped here. An
    // RGB value that is not in the palette reads as the fallback.
    for (std::size_t i = 0; i < console_palette.size(); ++i) {
        const Rgb& p = console_palette[i];
        if (p.r == c.rgb.red && p.g == c.rgb.green && p.b == c.rgb.blue) return static_cast<int>(i);
    }
    return fallback;
}

}  // namespace

VirtualConsole::VirtualConsole(int columns, int rows, TerminalTraits traits)
    : writer_(traits), columns_(columns), rows_(rows) {
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    vt_screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(vt_screen_, 1);
    // From here on a flush can write to vt_, so libvterm has to be set up before this. The
    // replaced backend is kept for the destructor.
    previous_ = install_backend(this, columns, rows);
    record_output(&transcript_record_);
}

VirtualConsole::~VirtualConsole() {
    // The record and the backend are detached before vterm_free, so that no later output reaches
    // this object.
    record_output(nullptr);
    install_backend(previous_, columns_, rows_);
    vterm_free(vt_);
}

void VirtualConsole::hold(int vk, std::int64_t from, std::int64_t to) { holds_.push_back({vk, from, to}); }

void VirtualConsole::hold_when(const std::string& text, int vk, std::int64_t ms, std::int64_t after) {
    // The current transcript length is stored so that text already written cannot set the trigger
    // off.
    triggers_.push_back({text, vk, ms, after, transcript_.size()});
}

void VirtualConsole::terminal_keys(bool exact, std::int64_t repeat_delay, std::int64_t repeat_interval) {
    terminal_keys_.emplace(TerminalKeys{{}, repeat_delay, repeat_interval});
    terminal_keys_->state.set_exact(exact);
}

// Hands the key state every report due by now, in time order.
void VirtualConsole::report_keys() {
    TerminalKeys& keys = *terminal_keys_;
    const bool exact = keys.state.exact();
    for (;;) {
        // Each round picks the earliest report due over all holds, so events of different keys
        // reach the key state in time order. On a tie the hold added first goes first.
        Hold* due = nullptr;
        for (Hold& h : holds_)
            if (!h.reported && h.next_report <= now_ && (!due || h.next_report < due->next_report)) due = &h;
        if (!due) return;
        const std::int64_t at = due->next_report;
        if (due->to <= due->from) {  // held for no time: nothing to report
            due->reported = true;
            continue;
        }
        if (at >= due->to && at > due->from) {
            // A legacy terminal sends nothing on release; its reports just stop.
            if (exact) keys.state.on_event({due->vk, KeyAction::release}, at);
            due->reported = true;
            continue;
        }
        const bool first = at == due->from;
        // Legacy terminals cannot tell a repeat from a press, so their repeats go in as presses.
        keys.state.on_event({due->vk, first || !exact ? KeyAction::press : KeyAction::repeat}, at);
        // Capping at the end of the hold puts the release exactly there. A hold from 0 to 600 with
        // the default timing reports at 0, 500, 533, 566 and 599, then ends at 600.
        due->next_report = std::min(due->to, at + (first ? keys.repeat_delay : keys.repeat_interval));
    }
}

void VirtualConsole::type(const std::string& line) { typed_.push_back(line); }

int VirtualConsole::count(const std::string& text) const {
    int n = 0;
    // Matches do not overlap: "aa" is found once in "aaa". The text must not be empty, because its
    // length is the step forward.
    for (std::size_t pos = transcript_.find(text); pos != std::string::npos;
         pos = transcript_.find(text, pos + text.size()))
        ++n;
    return n;
}

void VirtualConsole::flush() const {
    // The screen model is shared, so a console that is not the installed backend must not draw it:
    // the picture belongs to another one.
    if (current_backend() == this) feed(writer_.render(screen_model()));
}

void VirtualConsole::feed(const std::string& bytes) const {
    // A flush that changes nothing does not count as a write.
    if (bytes.empty()) return;
    ++writes_;
    bytes_sent_ += bytes.size();
    if (writer_.traits().back_colour_erase) {
        vterm_input_write(vt_, bytes.data(), bytes.size());
        return;
    }
    // Without back-colour erase the terminal blanks in its own colours: each
    // erase goes to libvterm between a reset and a restore of the pen.
    VTermState* state = vterm_obtain_state(vt_);
    std::size_t done = 0;
    for (std::size_t pos = bytes.find("\x1b["); pos != std::string::npos; pos = bytes.find("\x1b[", pos + 2)) {
        std::size_t end = pos + 2;
        while (end < bytes.size() &&
               (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == ';' || bytes[end] == '?'))
            ++end;
        // Only J, K and X erase. Other sequences, and one cut off at the end, stay in the pending
        // bytes and are sent on unchanged.
        if (end >= bytes.size() || (bytes[end] != 'J' && bytes[end] != 'K' && bytes[end] != 'X')) continue;
        // Everything before the erase goes in first, so that the pen read next is the one in force
        // at this point.
        vterm_input_write(vt_, bytes.data() + done, pos - done);
        VTermValue fg, bg;
        vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &fg);
        vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &bg);
        // With a default foreground and background index 4, an erase to the line end becomes
        // reset, erase, then 39;48;5;4 to bring the pen back.
        const std::string erase = "\x1b[39;49m" + bytes.substr(pos, end + 1 - pos) + "\x1b[" +
                                  colour_sgr(fg.color, false) + ';' + colour_sgr(bg.color, true) + 'm';
        vterm_input_write(vt_, erase.data(), erase.size());
        done = end + 1;
    }
    vterm_input_write(vt_, bytes.data() + done, bytes.size() - done);
}

void VirtualConsole::note_output(std::string_view text) {
    transcript_ += text;
    // Searching the stored transcript rather than the new piece finds text that arrived over
    // several writes. A trigger is removed once it fires, so it starts one hold at most.
    for (auto it = triggers_.begin(); it != triggers_.end();) {
        if (transcript_.find(it->text, it->search_from) != std::string::npos) {
            holds_.push_back({it->vk, now_ + it->after, now_ + it->after + it->ms});
            it = triggers_.erase(it);
        } else {
            ++it;
        }
    }
}

void VirtualConsole::advance(std::int64_t ms) {
    now_ += ms;
    // Reaching the limit exactly is allowed. The clock has already moved when this throws: a 30 ms
    // sleep at 90 with a limit of 100 leaves it at 120.
    if (now_ > time_limit_) throw std::runtime_error("virtual clock passed its limit");
}

// The screen model holds the picture; the record keeps the transcript.
void VirtualConsole::Transcript::text(std::string_view utf8, std::uint16_t) { console.note_output(utf8); }

void VirtualConsole::Transcript::line_end() { console.note_output("\n"); }

void VirtualConsole::Transcript::cleared(std::uint16_t) { console.note_output("\f"); }

void VirtualConsole::recolour_window(std::uint16_t attribute) { window_colours_.push_back(attribute); }

void VirtualConsole::sleep(std::uint32_t ms) {
    flush();
    if (on_wait_) on_wait_(ms);
    if (terminal_keys_) terminal_keys_->state.new_frame();
    // Logged before the clock moves, so a sleep that runs into the time limit is still listed.
    sleeps_.push_back(ms);
    advance(ms);
}

void VirtualConsole::idle_poll() {
    flush();
    // Each poll costs 1 ms, so a loop waiting for a key gets to the scripted hold or to the time
    // limit instead of spinning forever.
    advance(1);
}

bool VirtualConsole::key_held(int vk) {
    if (on_key_ && on_key_(vk)) return true;
    if (terminal_keys_) {
        report_keys();
        return terminal_keys_->state.held(vk, now_);
    }
    // The end is exclusive: a hold from 20 to 1000 answers true at 20 and 999, but not at 1000.
    for (const Hold& h : holds_)
        if (h.vk == vk && h.from <= now_ && now_ < h.to) return true;
    return false;
}

std::optional<std::string> VirtualConsole::read_line() {
    flush();
    if (on_wait_) on_wait_(0);
    // When the script has run out the caller gets nullopt, after on_wait_ has had its look.
    if (typed_.empty()) return std::nullopt;
    std::string line = typed_.front();
    typed_.pop_front();
    // The terminal echoes the line as the player types, then Enter; the
    // window is drawn anew at the next flush.
    const std::string echo = line + "\r\n";
    vterm_input_write(vt_, echo.data(), echo.size());
    // The echo went to libvterm behind the renderer's back, so what the renderer believes is on
    // screen no longer holds.
    writer_.invalidate();
    // Typed lines enter the transcript too, so they count in count() and can set off triggers.
    note_output(line + "\n");
    return line;
}

void VirtualConsole::wait_any_key() {
    flush();
    if (on_wait_) on_wait_(0);
    ++key_waits_;
}

void VirtualConsole::message_box(std::string_view text, std::string_view caption, unsigned type) {
    flush();
    if (on_wait_) on_wait_(0);
    // Added after the callback, so on_wait_ does not yet find this box in boxes().
    boxes_.push_back({std::string(text), std::string(caption), type, now_});
    // The box was over the window: it is drawn anew.
    writer_.invalidate();
    flush();
}

void VirtualConsole::move_pointer(int x, int y) { pointer_moves_.emplace_back(x, y); }

void VirtualConsole::launch(const std::string& path) { launches_.push_back(path); }

std::string VirtualConsole::row(int y) const {
    flush();
    std::string text;
    for (int x = 0; x < columns_; ++x) {
        VTermScreenCell cell;
        vterm_screen_get_cell(vt_screen_, VTermPos{y, x}, &cell);
        if (cell.chars[0] == 0) {
            if (cell.width == 1 || x == 0) text += ' ';
            continue;
        }
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i) utf8_append(text, cell.chars[i]);
        // A wide glyph covers two cells but appears once in the text, so the second cell is
        // skipped. Positions in the string are therefore not screen columns; column_of converts
        // them.
        x += cell.width - 1;
    }
    const std::size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

std::string VirtualConsole::screen() const {
    std::string all;
    for (int y = 0; y < rows_; ++y) all += row(y) + '\n';
    // Only trailing empty rows are dropped. Empty rows above the text stay as line ends, and a
    // blank screen gives an empty string.
    const std::size_t end = all.find_last_not_of('\n');
    return end == std::string::npos ? std::string() : all.substr(0, end + 1);
}

std::uint16_t VirtualConsole::attribute_at(int x, int y) const {
    flush();
    VTermScreenCell cell;
    vterm_screen_get_cell(vt_screen_, VTermPos{y, x}, &cell);
    const int fg = console_colour_of(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg), 7);
    const int bg = console_colour_of(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg), 0);
    // The background sits in bits 4 to 7: grey 7 on blue 1 gives 7 + 16 = 23.
    return static_cast<std::uint16_t>(fg | (bg << 4));
}

int VirtualConsole::cursor_x() const {
    flush();
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col;
}

int VirtualConsole::cursor_y() const {
    flush();
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row;
}

int VirtualConsole::column_of(int y, const std::string& text) const {
    const std::string line = row(y);
    const std::size_t at = line.find(text);
    if (at == std::string::npos) return -1;
    int cells = 0;
    // Adds up the width of each character before the match. In " 门奶" the last glyph starts at byte
    // 4 but at column 1 + 2 = 3.
    for (std::size_t pos = 0, n = 0; pos < at; pos += n) cells += terminal_columns(utf8_decode(line, pos, &n));
    return cells;
}

}  // namespace gulu
