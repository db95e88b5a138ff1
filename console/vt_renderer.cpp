#include "vt_renderer.h"

#include "text.h"

namespace gulu {

// The classic console's sixteen colours.
const std::array<Rgb, 16> console_palette = {{
    {0, 0, 0},
    {0, 0, 128},
    {0, 128, 0},
    {0, 128, 128},
    {128, 0, 0},
    {128, 0, 128},
    {128, 128, 0},
    {192, 192, 192},
    {128, 128, 128},
    {0, 0, 255},
    {0, 255, 0},
    {0, 255, 255},
    {255, 0, 0},
    {255, 0, 255},
    {255, 255, 0},
    {255, 255, 255},
}};

namespace {

// A cell the terminal may show anything in: it differs from every model cell.
constexpr Cell unknown_cell{static_cast<char32_t>(0xFFFFFFFF), 0xFFFF};
// Equal cells between two changed ones: sent again rather than skipped.
constexpr int join_gap = 3;
// About what a colour and an erase cost, in cells.
constexpr int erase_cost = 16;
// A frame this small reaches the terminal in one piece anyway; a larger one
// goes in synchronized-update mode so it never tears.
constexpr std::size_t unsynchronized_frame = 64;
constexpr std::string_view sync_begin = "\x1b[?2026h";
constexpr std::string_view sync_end = "\x1b[?2026l";

// Console colour bits are blue 1, green 2, red 4; ANSI's are red 1, green 2, blue 4.
int ansi_colour(int console_colour) {
    return ((console_colour & 1) << 2) | (console_colour & 2) | ((console_colour & 4) >> 2);
}

// "30" ... "97" for a foreground, "40" ... "107" for a background, or the RGB form.
std::string colour_code(int colour, bool background, bool true_colour) {
    if (true_colour) {
        const Rgb& c = console_palette[static_cast<std::size_t>(colour)];
        return std::string(background ? "48;2;" : "38;2;") + std::to_string(c.r) + ';' + std::to_string(c.g) + ';' +
               std::to_string(c.b);
    }
    const int base = (colour & 8) ? (background ? 100 : 90) : (background ? 40 : 30);
    return std::to_string(base + ansi_colour(colour & 7));
}

void csi(std::string& out, int n, char final) {
    out += "\x1b[";
    if (n != 1) out += std::to_string(n);
    out += final;
}

// Control characters never reach the terminal as they are.
void glyph(std::string& out, char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0))
        out += '?';
    else
        utf8_append(out, c);
}

}  // namespace

std::string sgr_for(std::uint16_t attribute, bool true_colour) {
    return "\x1b[0;" + colour_code(attribute & 0x0F, false, true_colour) + ';' +
           colour_code((attribute >> 4) & 0x0F, true, true_colour) + 'm';
}

std::string VtRenderer::take_raw() {
    std::string bytes;
    bytes.swap(raw_);
    return bytes;
}

std::string VtRenderer::render(ScreenModel& model) {
    out_ = take_raw();
    const bool all = !valid_ || model.columns() != columns_ || model.rows() != rows_;
    if (all) forget_terminal(model);
    if (!model.caret_visible() && caret_ != 0) {
        out_ += "\x1b[?25l";
        caret_ = 0;
    }
    bool every_row = all;
    int to_draw = -1;  // not counted
    // Where an erase takes the colour, wiping the window in its blank colour
    // and drawing what is not blank costs the same at any window size.
    if (traits_.back_colour_erase) {
        to_draw = cells_to_draw(model, all);
        if (to_draw > erase_cost && cells_not_blank(model) + erase_cost < to_draw) {
            erase(model.blank_attribute());
            every_row = true;
        }
    }
    // A frame that drew what the terminal shows already: no row to look at again.
    const ScreenModel::Span rows = every_row      ? ScreenModel::Span{0, rows_}
                                   : to_draw == 0 ? ScreenModel::Span{}
                                                  : model.changed_rows();
    for (int y = rows.from; y < rows.to; ++y) {
        const ScreenModel::Span span = every_row ? ScreenModel::Span{0, columns_} : model.changed(y);
        if (!span.empty()) draw_row(model, y, span.from, span.to);
    }
    model.forget_changes();
    valid_ = true;
    // The cursor and the colour in force are the model's: a typed answer is
    // echoed there in that colour.
    move_to(model.cursor_x(), model.cursor_y());
    use(model.attribute());
    if (model.caret_visible() && caret_ != 1) {
        out_ += "\x1b[?25h";
        caret_ = 1;
    }
    std::string bytes;
    if (out_.size() > unsynchronized_frame) bytes = sync_begin;
    bytes += out_;
    if (out_.size() > unsynchronized_frame) bytes += sync_end;
    out_.clear();
    return bytes;
}

void VtRenderer::forget_terminal(const ScreenModel& model) {
    columns_ = model.columns();
    rows_ = model.rows();
    sent_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), unknown_cell);
    x_ = y_ = attribute_ = caret_ = -1;
}

int VtRenderer::cells_to_draw(const ScreenModel& model, bool all) const {
    if (all) return columns_ * rows_;
    int n = 0;
    const ScreenModel::Span rows = model.changed_rows();
    for (int y = rows.from; y < rows.to; ++y) {
        const ScreenModel::Span span = model.changed(y);
        for (int x = span.from; x < span.to; ++x) n += model.cell(x, y) == sent(x, y) ? 0 : 1;
    }
    return n;
}

int VtRenderer::cells_not_blank(const ScreenModel& model) const {
    const Cell blank{U' ', model.blank_attribute()};
    int n = 0;
    for (int y = 0; y < model.used_rows(); ++y)
        for (int x = 0; x < model.used(y); ++x) n += model.cell(x, y) == blank ? 0 : 1;
    return n;
}

void VtRenderer::erase(std::uint16_t attribute) {
    use(attribute);
    out_ += "\x1b[2J";
    sent_.assign(sent_.size(), Cell{U' ', attribute});
}

void VtRenderer::draw_row(const ScreenModel& model, int y, int from, int to) {
    for (int x = from; x < to;) {
        while (x < to && model.cell(x, y) == sent(x, y)) ++x;
        if (x >= to) break;
        int start = x;
        int end = x + 1;
        for (int i = end, gap = 0; i < to && gap <= join_gap; ++i) {
            if (model.cell(i, y) == sent(i, y)) {
                ++gap;
            } else {
                gap = 0;
                end = i + 1;
            }
        }
        // A wide character is drawn whole, here and on the terminal.
        while (start > 0 && (model.cell(start, y).right_half() || sent(start, y).right_half())) --start;
        while (end < columns_ && (model.cell(end, y).right_half() || sent(end, y).right_half())) ++end;
        draw_run(model, y, start, end);
        x = end;
    }
}

// The game lays out GBK text, where × and √ take two columns; a Unicode
// terminal gives them one, so a blank keeps the columns where the game expects.
void VtRenderer::draw_run(const ScreenModel& model, int y, int from, int to) {
    move_to(from, y);
    for (int x = from; x < to;) {
        const Cell& c = model.cell(x, y);
        use(c.attribute);
        int width = 1;
        if (!c.right_half() && console_columns(c.ch) == 2 && x + 1 < columns_ && model.cell(x + 1, y).right_half()) {
            glyph(out_, c.ch);
            if (terminal_columns(c.ch) < 2) out_ += ' ';
            width = 2;
        } else if (c.right_half() || terminal_columns(c.ch) == 2) {
            out_ += ' ';  // the other half of a wide character was written over
        } else {
            glyph(out_, c.ch);
        }
        x += width;
        x_ += width;
    }
    // Past the last column the terminal waits to wrap: place the cursor anew.
    if (x_ >= columns_) x_ = -1;
    for (int x = from; x < to; ++x) sent(x, y) = model.cell(x, y);
}

void VtRenderer::move_to(int x, int y) {
    if (x_ == x && y_ == y) return;
    if (x_ >= 0 && y_ == y) {
        if (x == 0)
            out_ += '\r';
        else if (x > x_)
            csi(out_, x - x_, 'C');
        else
            csi(out_, x_ - x, 'D');
    } else if (x_ >= 0 && y == y_ + 1 && x == 0) {
        out_ += "\r\n";
    } else {
        out_ += "\x1b[" + std::to_string(y + 1);
        if (x > 0) out_ += ';' + std::to_string(x + 1);
        out_ += 'H';
    }
    x_ = x;
    y_ = y;
}

void VtRenderer::use(std::uint16_t attribute) {
    if (attribute_ == attribute) return;
    if (attribute_ < 0) {
        out_ += sgr_for(attribute, traits_.true_colour);
    } else {
        const int fg = attribute & 0x0F, bg = (attribute >> 4) & 0x0F;
        const bool fg_changes = fg != (attribute_ & 0x0F), bg_changes = bg != ((attribute_ >> 4) & 0x0F);
        out_ += "\x1b[";
        if (fg_changes) out_ += colour_code(fg, false, traits_.true_colour);
        if (fg_changes && bg_changes) out_ += ';';
        if (bg_changes) out_ += colour_code(bg, true, traits_.true_colour);
        out_ += 'm';
    }
    attribute_ = attribute;
}

}  // namespace gulu
