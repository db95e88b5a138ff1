/*
 * Compares the screen with sent_, the copy of what the page was last given, and passes on the rows
 * that differ, then the caret. The draw call first resets that copy if the window's shape or blank
 * colour changed, since the row check and the row sender both index it by columns_. A sent row is
 * packed into text and runs, handed over, and then recorded in the copy.
 */
#include "page_grid.h"

#include <emscripten.h>

#include <algorithm>

// JavaScript inside: the C++ formatter would break its operators.
// clang-format off
// Row y: `length` UTF-16 units of text in `count` runs of (attribute, wide, length).
EM_JS(void, gulu_page_row, (int y, const char16_t* text, int length, const std::uint16_t* runs, int count), {
    const units = HEAPU16.subarray(text >> 1, (text >> 1) + length);
    let chars = "";
    for (let i = 0; i < length; i += 4096) chars += String.fromCharCode.apply(null, units.subarray(i, i + 4096));
    Module.page.drawRow(y, chars, HEAPU16.subarray(runs >> 1, (runs >> 1) + 3 * count));
});
EM_JS(void, gulu_page_caret, (int x, int y, int shown), { Module.page.caret(x, y, shown !== 0); });
// clang-format on

namespace gulu {

namespace web {

namespace {

void append_utf16(std::u16string& out, char32_t c) {
    // Control characters never reach the page as they are.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) c = '?';
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        // A surrogate pair: U+1F600 leaves 0xF600, which gives 0xD83D and 0xDE00.
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

}  // namespace

bool PageGrid::row_sent(const ScreenModel& shown, int y) const {
    const auto row = sent_.begin() + static_cast<std::ptrdiff_t>(y) * columns_;
    for (int x = 0; x < columns_; ++x)
        if (row[x] != shown.cell(x, y)) return false;
    return true;
}

void PageGrid::send_row(const ScreenModel& shown, int y) {
    text_.clear();
    runs_.clear();
    // Blanks at the end in the window's own colour are left to the grid's background.
    int end = columns_;
    while (end > 0 && shown.cell(end - 1, y) == Cell{U' ', blank_}) --end;
    for (int x = 0; x < end;) {
        const Cell& first = shown.cell(x, y);
        const auto wide = [&](int at) { return at + 1 < columns_ && shown.cell(at + 1, y).right_half(); };
        const bool run_wide = wide(x);
        const std::size_t from = text_.size();
        // A run ends where the colour or the width changes: "ab" and one wide character in
        // attribute 7 give (7, 0, 2) and (7, 1, 1).
        while (x < end) {
            const Cell& c = shown.cell(x, y);
            if (c.attribute != first.attribute || wide(x) != run_wide) break;
            if (!c.right_half()) append_utf16(text_, c.ch);
            x += run_wide ? 2 : 1;
        }
        runs_.insert(runs_.end(), {first.attribute, static_cast<std::uint16_t>(run_wide ? 1 : 0),
                                   static_cast<std::uint16_t>(text_.size() - from)});
    }
    gulu_page_row(y, text_.data(), static_cast<int>(text_.size()), runs_.data(), static_cast<int>(runs_.size() / 3));
    // The whole row is recorded, with the trailing blanks that were not sent, because row_sent
    // compares every column.
    std::copy_n(&shown.cell(0, y), columns_, sent_.begin() + static_cast<std::ptrdiff_t>(y) * columns_);
}

void PageGrid::draw(const ScreenModel& shown) {
    const std::size_t cells = static_cast<std::size_t>(shown.columns()) * static_cast<std::size_t>(shown.rows());
    // The cell count alone would miss 80x25 becoming 100x20. A new blank colour changes which
    // trailing cells may be left out, so every row must go again.
    if (sent_.size() != cells || columns_ != shown.columns() || blank_ != shown.blank_attribute()) {
        sent_.assign(cells, Cell{static_cast<char32_t>(0xFFFFFFFF), 0xFFFF});
        columns_ = shown.columns();
        blank_ = shown.blank_attribute();
    }
    for (int y = 0; y < shown.rows(); ++y)
        if (!row_sent(shown, y)) send_row(shown, y);
    // One number covers position and visibility, so a hidden caret that moves stays -1 and costs
    // no call.
    const int caret = shown.caret_visible() ? shown.cursor_y() * columns_ + shown.cursor_x() : -1;
    if (caret != caret_) {
        caret_ = caret;
        gulu_page_caret(shown.cursor_x(), shown.cursor_y(), caret >= 0 ? 1 : 0);
    }
}

}  // namespace web
}  // namespace gulu
