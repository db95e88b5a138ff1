/*
 * Collects text and escape sequences in one byte buffer, which take() hands over and leaves empty.
 * Coloured output goes through use(), which sends a colour sequence only when the attribute
 * differs from the last one it sent, and characters go through glyph(), which keeps the columns
 * aligned. Bytes added raw are not tracked, so forget_attribute() must follow any that change the
 * colours.
 */
#include "vt_writer.h"

#include "text.h"

namespace gulu {

namespace {

// Console colour bits are blue 1, green 2, red 4; ANSI's are red 1, green 2, blue 4.
int ansi_colour(int console_colour) {
    // Bits 1 and 4 trade places and 2 stays: 4 gives 1, 6 gives 3. Bit 8 is dropped; sgr_for uses
    // it to pick the bright codes.
    return ((console_colour & 1) << 2) | (console_colour & 2) | ((console_colour & 4) >> 2);
}

}  // namespace

std::string sgr_for(std::uint16_t attribute) {
    const int fg = attribute & 0x0F;
    const int bg = (attribute >> 4) & 0x0F;
    // The leading 0 resets earlier colours, so default parts can be left out: 0x07 gives ESC[0m,
    // 0x1C gives ESC[0;91;44m.
    std::string s = "\x1b[0";
    if (!(fg == 7 && bg == 0)) {
        const int fg_code = (fg & 8) ? 90 + ansi_colour(fg) : 30 + ansi_colour(fg);
        s += ';' + std::to_string(fg_code);
    }
    if (bg != 0) {
        const int bg_code = (bg & 8) ? 100 + ansi_colour(bg) : 40 + ansi_colour(bg);
        s += ';' + std::to_string(bg_code);
    }
    return s + 'm';
}

void VtWriter::use(std::uint16_t attribute) {
    if (attribute_ == attribute) return;
    bytes_ += sgr_for(attribute);
    attribute_ = attribute;
}

// The game lays out GBK text, where × and √ take two columns; a Unicode
// terminal gives them one, so a blank keeps the columns where the game expects.
void VtWriter::glyph(std::string_view utf8) {
    bytes_ += utf8;
    std::size_t n = 0;
    const char32_t c = utf8_decode(utf8, 0, &n);
    if (console_columns(c) > terminal_columns(c)) bytes_ += ' ';
}

void VtWriter::text(std::string_view utf8, std::uint16_t attribute) {
    use(attribute);
    for (std::size_t pos = 0, n = 0; pos < utf8.size(); pos += n) {
        utf8_decode(utf8, pos, &n);
        glyph(utf8.substr(pos, n));
    }
}

void VtWriter::new_line() { bytes_ += "\r\n"; }

void VtWriter::clear(std::uint16_t attribute) {
    use(attribute);
    bytes_ += "\x1b[2J\x1b[H";
}

void VtWriter::move_cursor(int x, int y) {
    // The model counts from 0, the terminal from 1.
    bytes_ += "\x1b[" + std::to_string(y + 1) + ';' + std::to_string(x + 1) + 'H';
}

void VtWriter::caret(bool visible) { bytes_ += visible ? "\x1b[?25h" : "\x1b[?25l"; }

void VtWriter::repaint(const ScreenModel& model) {
    for (int y = 0; y < model.rows(); ++y) {
        move_cursor(0, y);
        for (int x = 0; x < model.columns(); ++x) {
            const Cell& c = model.cell(x, y);
            // Nothing is sent for an empty glyph and the cursor stays put, so the glyph before it
            // must already have covered this column.
            if (c.glyph.empty()) continue;
            use(c.attribute);
            glyph(c.glyph);
        }
    }
    move_cursor(model.cursor_x(), model.cursor_y());
    use(model.attribute());
}

std::string VtWriter::take() {
    std::string out;
    out.swap(bytes_);
    return out;
}

}  // namespace gulu
