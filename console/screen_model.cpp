/*
 * Writes characters into a grid of cells while keeping, per row, how far it is used and which
 * columns changed. put_in_line takes the text that stays short of the last column, put_at_line_end
 * the character that wraps or fills the line, and new_line scrolls at the bottom. Clearing and
 * scrolling rely on the used counts to skip blank cells, so code that writes cells must keep them
 * true.
 */
#include "screen_model.h"

#include <algorithm>
#include <utility>

#include "text.h"

namespace gulu {

ScreenModel::ScreenModel(int columns, int rows)
    : columns_(std::clamp(columns, 1, max_columns)),
      rows_(std::clamp(rows, 1, max_rows)),
      cells_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_)),
      used_(static_cast<std::size_t>(rows_), 0),
      changed_(static_cast<std::size_t>(rows_), Span{0, columns_}),
      changed_rows_{0, rows_} {}

void ScreenModel::move_cursor(int x, int y) {
    x_ = std::clamp(x, 0, columns_ - 1);
    y_ = std::clamp(y, 0, rows_ - 1);
}

void ScreenModel::put_at_line_end(char32_t c, int width) {
    if (!fits(width)) new_line();
    at(x_, y_) = Cell{c, attribute_};
    // The cut matters only in a window one column wide, where a wide character has no cell for its
    // right half.
    const int end = std::min(x_ + width, columns_);
    if (end > x_ + 1) at(x_ + 1, y_) = Cell{0, attribute_};
    touch(y_, x_, end);
    x_ += width;
    // The console moves to the next line as soon as the last column is written.
    if (x_ >= columns_) new_line();
}

std::size_t ScreenModel::put_in_line(std::string_view utf8) {
    const int from = x_;
    Cell* const row = &cells_[index(0, y_)];
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[pos]);
        if (lead == '\n' || lead == '\r' || (lead >= 0xC0 && pos + utf8_length(lead) > utf8.size())) break;
        std::size_t n = 0;
        const char32_t c = utf8_decode(utf8, pos, &n);
        const int width = console_columns(c);
        // With 120 columns a narrow character at 118 is taken and one at 119 is not: filling the
        // last column moves the cursor to a new line and may scroll.
        if (x_ + width >= columns_) break;
        row[x_] = Cell{c, attribute_};
        if (width > 1) row[x_ + 1] = Cell{0, attribute_};
        x_ += width;
        pos += n;
    }
    if (x_ > from) touch(y_, from, x_);
    return pos;
}

void ScreenModel::new_line() {
    x_ = 0;
    if (y_ + 1 < rows_)
        ++y_;
    else
        scroll_up();
}

void ScreenModel::blank_row(int y, int to) {
    if (to <= 0) return;
    std::fill_n(cells_.begin() + static_cast<std::ptrdiff_t>(index(0, y)), to, Cell{U' ', blank_attribute_});
    mark(y, 0, to);
    // True only because callers pass at least used(y) as `to`.
    used_[static_cast<std::size_t>(y)] = 0;
}

void ScreenModel::scroll_up() {
    for (int y = 0; y + 1 < rows_; ++y) {
        // The longer of the two rows is copied, so a short row's blanks also wipe the end of a
        // longer one above it: with 40 used above 10, 40 cells move.
        const int n = std::max(used(y), used(y + 1));
        if (n == 0) continue;
        const auto from = cells_.begin() + static_cast<std::ptrdiff_t>(index(0, y + 1));
        std::copy(from, from + n, cells_.begin() + static_cast<std::ptrdiff_t>(index(0, y)));
        mark(y, 0, n);
        used_[static_cast<std::size_t>(y)] = used(y + 1);
    }
    const int last = rows_ - 1;
    blank_row(last, used(last));
    // The new line takes the current attribute, which may not be the blank one.
    if (attribute_ != blank_attribute_) {
        std::fill_n(cells_.begin() + static_cast<std::ptrdiff_t>(index(0, last)), columns_, Cell{U' ', attribute_});
        touch(last, 0, columns_);
    }
}

void ScreenModel::clear() {
    if (attribute_ != blank_attribute_) {
        blank_attribute_ = attribute_;
        // Whole rows, because even the unused cells still carry the old blank attribute.
        for (int y = 0; y < rows_; ++y) blank_row(y, columns_);
    } else {
        for (int y = 0; y < used_rows_; ++y) blank_row(y, used(y));
    }
    used_rows_ = 0;
    x_ = y_ = 0;
}

void ScreenModel::resize(int columns, int rows) {
    // Compares the clamped size, so growing from 1000 to 1200 columns keeps the contents.
    if (std::clamp(columns, 1, max_columns) == columns_ && std::clamp(rows, 1, max_rows) == rows_) return;
    ScreenModel fresh(columns, rows);
    fresh.attribute_ = attribute_;
    fresh.blank_attribute_ = blank_attribute_;
    fresh.caret_visible_ = caret_visible_;
    // New cells have the default attribute. No marking is needed, as the constructor starts with
    // every row changed.
    for (Cell& c : fresh.cells_) c.attribute = blank_attribute_;
    *this = std::move(fresh);
}

void ScreenModel::recolour(std::uint16_t attribute) {
    // Changing the blank attribute together with the cells keeps the used counts valid.
    attribute_ = blank_attribute_ = attribute;
    for (Cell& c : cells_) c.attribute = attribute;
    for (int y = 0; y < rows_; ++y) mark(y, 0, columns_);
}

void ScreenModel::forget_changes() {
    // mark extends both spans together, so no row outside changed_rows_ has anything to reset.
    std::fill(changed_.begin() + changed_rows_.from, changed_.begin() + changed_rows_.to, Span{});
    changed_rows_ = {};
}

}  // namespace gulu
