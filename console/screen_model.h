// What the console window holds, as the game's console would show it: cells
// with their text and attribute, the cursor and the current attribute. The
// layer keeps it so the cursor is exact without asking the terminal, and so a
// backend can repaint the window (whole-window colours, a closed message box).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gulu {

struct Cell {
    std::string glyph = " ";     // UTF-8 of the character; empty on the right half of a wide one
    std::uint16_t attribute = 7;
};

class ScreenModel {
public:
    ScreenModel(int columns = 120, int rows = 30);

    int columns() const { return columns_; }
    int rows() const { return rows_; }
    int cursor_x() const { return x_; }
    int cursor_y() const { return y_; }
    std::uint16_t attribute() const { return attribute_; }
    bool caret_visible() const { return caret_visible_; }
    const Cell& cell(int x, int y) const { return cells_[static_cast<std::size_t>(y * columns_ + x)]; }
    std::string row_text(int y) const;

    void set_attribute(std::uint16_t attribute) { attribute_ = attribute; }
    void set_caret(bool visible) { caret_visible_ = visible; }
    void move_cursor(int x, int y);
    bool fits(int width) const { return x_ + width <= columns_; }
    // One character at the cursor; wraps first when it does not fit.
    void put(const std::string& glyph, int width);
    void new_line();
    void clear();                          // with the current attribute, cursor home
    void recolour(std::uint16_t attribute);  // every cell, and the current attribute

private:
    Cell& at(int x, int y) { return cells_[static_cast<std::size_t>(y * columns_ + x)]; }
    void scroll_up();

    int columns_;
    int rows_;
    int x_ = 0;
    int y_ = 0;
    std::uint16_t attribute_ = 7;
    bool caret_visible_ = true;
    std::vector<Cell> cells_;
};

}  // namespace gulu
