#include "screen_model.h"

#include <algorithm>

namespace gulu {

ScreenModel::ScreenModel(int columns, int rows)
    : columns_(std::max(columns, 1)), rows_(std::max(rows, 1)),
      cells_(static_cast<std::size_t>(columns_ * rows_)) {}

std::string ScreenModel::row_text(int y) const {
    std::string text;
    for (int x = 0; x < columns_; ++x) text += cell(x, y).glyph;
    return text;
}

void ScreenModel::move_cursor(int x, int y) {
    x_ = std::clamp(x, 0, columns_ - 1);
    y_ = std::clamp(y, 0, rows_ - 1);
}

void ScreenModel::put(const std::string& glyph, int width) {
    if (!fits(width)) new_line();
    at(x_, y_) = Cell{glyph, attribute_};
    if (width == 2 && x_ + 1 < columns_) at(x_ + 1, y_) = Cell{"", attribute_};
    x_ += width;
    // The console moves to the next line as soon as the last column is written.
    if (x_ >= columns_) new_line();
}

void ScreenModel::new_line() {
    x_ = 0;
    if (y_ + 1 < rows_)
        ++y_;
    else
        scroll_up();
}

void ScreenModel::scroll_up() {
    std::move(cells_.begin() + columns_, cells_.end(), cells_.begin());
    std::fill(cells_.end() - columns_, cells_.end(), Cell{" ", attribute_});
}

void ScreenModel::clear() {
    std::fill(cells_.begin(), cells_.end(), Cell{" ", attribute_});
    x_ = y_ = 0;
}

void ScreenModel::recolour(std::uint16_t attribute) {
    attribute_ = attribute;
    for (Cell& c : cells_) c.attribute = attribute;
}

}  // namespace gulu
