// What the console window holds, as the game's console would show it: cells
// with their character and attribute, the cursor and the current attribute.
// The layer keeps it so the cursor is exact without asking the terminal, and
// it is what a backend draws from: a renderer sends the terminal only the
// cells that changed since it last looked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gulu {

struct Cell {
    char32_t ch = U' ';  // 0 on the right half of a wide character
    std::uint16_t attribute = 7;

    bool right_half() const { return ch == 0; }
    bool operator==(const Cell&) const = default;
};

class ScreenModel {
public:
    // No terminal shows more than this; a bigger window is taken as this size.
    static constexpr int max_columns = 1000;
    static constexpr int max_rows = 500;

    ScreenModel(int columns = 120, int rows = 30);

    int columns() const { return columns_; }
    int rows() const { return rows_; }
    int cursor_x() const { return x_; }
    int cursor_y() const { return y_; }
    std::uint16_t attribute() const { return attribute_; }
    bool caret_visible() const { return caret_visible_; }
    const Cell& cell(int x, int y) const { return cells_[index(x, y)]; }

    void set_attribute(std::uint16_t attribute) { attribute_ = attribute; }
    void set_caret(bool visible) { caret_visible_ = visible; }
    void move_cursor(int x, int y);
    bool fits(int width) const { return x_ + width <= columns_; }
    // One character (width 1 or 2) at the cursor; wraps first when it does
    // not fit. Inline where it stays on its line: every glyph of every frame
    // comes through here.
    void put(char32_t c, int width) {
        if (x_ + width >= columns_) {
            put_at_line_end(c, width);
            return;
        }
        Cell* const cell = &cells_[index(x_, y_)];
        cell[0] = Cell{c, attribute_};
        if (width > 1) cell[1] = Cell{0, attribute_};
        touch(y_, x_, x_ + width);
        x_ += width;
    }
    // The characters at the start of `utf8` that stay on the cursor's line
    // short of its last column, put as put() would; stops before a line end,
    // a carriage return or an unfinished sequence. Returns the bytes taken.
    // A frame's text goes through here a run at a time.
    std::size_t put_in_line(std::string_view utf8);
    void new_line();
    void clear();  // with the current attribute, cursor home
    // A blank window of the new size (clamped as above), cursor home; the
    // attributes and the caret stay. Nothing happens at the same size.
    void resize(int columns, int rows);
    void recolour(std::uint16_t attribute);  // every cell, and the current attribute

    // Every cell of row y from used(y) on is a blank in blank_attribute(), so
    // a clear in that attribute only has to touch the used part of each row;
    // every row from used_rows() on is all blank.
    std::uint16_t blank_attribute() const { return blank_attribute_; }
    int used(int y) const { return used_[static_cast<std::size_t>(y)]; }
    int used_rows() const { return used_rows_; }

    // The columns [from, to) of each row that changed since forget_changes().
    struct Span {
        int from = 0;
        int to = 0;
        bool empty() const { return from >= to; }
    };
    Span changed(int y) const { return changed_[static_cast<std::size_t>(y)]; }
    // The rows [from, to) that hold changes: a frame that drew what was
    // there costs what it drew, whatever the window's size.
    Span changed_rows() const { return changed_rows_; }
    void forget_changes();

private:
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(x);
    }
    Cell& at(int x, int y) { return cells_[index(x, y)]; }
    void put_at_line_end(char32_t c, int width);  // put() that wraps or ends the line
    // Written: changed and used.
    void touch(int y, int from, int to) {
        int& used = used_[static_cast<std::size_t>(y)];
        if (used < to) used = to;
        if (used_rows_ <= y) used_rows_ = y + 1;
        mark(y, from, to);
    }
    // Changed only.
    void mark(int y, int from, int to) {
        extend(changed_[static_cast<std::size_t>(y)], from, to);
        extend(changed_rows_, y, y + 1);
    }
    static void extend(Span& span, int from, int to) {
        if (span.empty()) {
            span = {from, to};
        } else {
            if (from < span.from) span.from = from;
            if (to > span.to) span.to = to;
        }
    }
    void blank_row(int y, int to);  // [0, to) of the row in the blank attribute
    void scroll_up();

    int columns_;
    int rows_;
    int x_ = 0;
    int y_ = 0;
    std::uint16_t attribute_ = 7;
    std::uint16_t blank_attribute_ = 7;
    bool caret_visible_ = true;
    std::vector<Cell> cells_;
    std::vector<int> used_;
    int used_rows_ = 0;
    std::vector<Span> changed_;
    Span changed_rows_;
};

}  // namespace gulu
