/*
 * Converts the screen model to console cells and finds the part of the window that has to be
 * written again. Frame keeps a copy of what the console shows; update() compares the model with
 * it, returns one rectangle and at once takes the new cells as shown. The caller therefore has to
 * write each update it gets, or call forget() if the console may hold something else. cleared()
 * and recoloured() bring the copy in line with changes made without an update.
 */
#include "frame.h"

#include <algorithm>

#include "console/text.h"

namespace gulu::win {

namespace {

CHAR_INFO make_cell(wchar_t c, WORD attribute) {
    CHAR_INFO cell{};
    cell.Char.UnicodeChar = c;
    cell.Attributes = attribute;
    return cell;
}

bool same(const CHAR_INFO& a, const CHAR_INFO& b) {
    // The attributes include the half flags, so a cell that only changes from narrow to half of a
    // wide character also counts as different.
    return a.Char.UnicodeChar == b.Char.UnicodeChar && a.Attributes == b.Attributes;
}

constexpr WORD halves = COMMON_LVB_LEADING_BYTE | COMMON_LVB_TRAILING_BYTE;

}  // namespace

std::vector<CHAR_INFO> row_cells(const ScreenModel& model, int y) {
    const int columns = model.columns();
    std::vector<CHAR_INFO> row(static_cast<std::size_t>(columns));
    for (int x = 0; x < columns; ++x) {
        const Cell& cell = model.cell(x, y);
        // Only the colour byte is kept, leaving the higher bits free for the half flags.
        const WORD attribute = cell.attribute & 0xFF;
        if (cell.right_half()) {
            // Left over from a wide character that was partly overwritten.
            row[x] = make_cell(L' ', attribute);
            continue;
        }
        char32_t c = cell.ch;
        // A character such as U+1F600 becomes U+FFFD, and the width test further down sees the
        // replacement.
        if (c > 0xFFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;  // one cell holds one UTF-16 unit
        const wchar_t ch = static_cast<wchar_t>(c);
        const bool two_columns = x + 1 < columns && model.cell(x + 1, y).right_half();
        if (!two_columns) {
            row[x] = make_cell(ch, attribute);
            continue;
        }
        const WORD right_attribute = model.cell(x + 1, y).attribute & 0xFF;
        if (terminal_columns(c) == 2) {
            row[x] = make_cell(ch, attribute | COMMON_LVB_LEADING_BYTE);
            // The trailing half holds a blank: consoles that know the halves skip
            // it, and one that draws every cell alone does not draw the glyph twice.
            row[x + 1] = make_cell(L' ', right_attribute | COMMON_LVB_TRAILING_BYTE);
        } else {
            row[x] = make_cell(ch, attribute);
            row[x + 1] = make_cell(L' ', right_attribute);
        }
        // The right half was written together with the left one, so it is skipped.
        ++x;
    }
    return row;
}

Frame::Frame(int columns, int rows)
    : columns_(columns), rows_(rows), shown_(static_cast<std::size_t>(columns * rows)) {}

std::optional<Frame::Update> Frame::update(const ScreenModel& model) {
    // A new Frame knows nothing of the console, so after a size change the whole window is sent.
    if (model.columns() != columns_ || model.rows() != rows_) *this = Frame(model.columns(), model.rows());
    // The bounds start inside out, so the first differing cell sets all four and bottom stays -1
    // when none differs.
    int top = rows_, bottom = -1, left = columns_, right = -1;
    std::vector<std::vector<CHAR_INFO>> rows(static_cast<std::size_t>(rows_));
    for (int y = 0; y < rows_; ++y) {
        rows[y] = row_cells(model, y);
        for (int x = 0; x < columns_; ++x) {
            if (known_ && same(rows[y][x], shown(x, y))) continue;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    known_ = true;
    if (bottom < 0) return std::nullopt;
    // Never cut a wide character in half at the region's edges.
    for (int y = top; y <= bottom; ++y) {
        if (left > 0 && (rows[y][left].Attributes & COMMON_LVB_TRAILING_BYTE)) --left;
        if (right + 1 < columns_ && (rows[y][right].Attributes & COMMON_LVB_LEADING_BYTE)) ++right;
    }
    Update u;
    u.region = {static_cast<SHORT>(left), static_cast<SHORT>(top), static_cast<SHORT>(right),
                static_cast<SHORT>(bottom)};
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) u.cells.push_back(rows[y][x]);
    // Whole rows can be copied, since cells outside the region already matched.
    for (int y = 0; y < rows_; ++y) std::copy(rows[y].begin(), rows[y].end(), shown_.begin() + y * columns_);
    return u;
}

void Frame::cleared(WORD attribute) {
    std::fill(shown_.begin(), shown_.end(), make_cell(L' ', attribute & 0xFF));
    known_ = true;
}

void Frame::recoloured(WORD attribute) {
    // Characters and half flags stay, as only the colours changed; losing the flags would make
    // each wide character look different at the next update.
    for (CHAR_INFO& c : shown_) c.Attributes = static_cast<WORD>((attribute & 0xFF) | (c.Attributes & halves));
}

}  // namespace gulu::win
