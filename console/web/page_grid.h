// The page's grid of cells, drawn by the page from the screen model: at each
// flush every row that differs from what the page shows goes to it whole, as
// runs of one colour, the wide characters (two cells each, as the console
// counts them) in runs of their own so the page gives each exactly two cells. The text stays
// text: the page never parses terminal sequences.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/screen_model.h"

namespace gulu {

namespace web {

class PageGrid {
public:
    // Hands the page the rows of `shown` that differ from what it shows, and the caret.
    void draw(const ScreenModel& shown);
    // Something else changed the page's grid: the next draw sends every row.
    void invalidate() {
        sent_.clear();
        caret_ = -2;
    }

private:
    bool row_sent(const ScreenModel& shown, int y) const;
    void send_row(const ScreenModel& shown, int y);

    std::vector<Cell> sent_;  // what the page shows, row by row
    int columns_ = 0;
    std::uint16_t blank_ = 0;  // the colour of the blanks the page leaves out
    int caret_ = -2;           // the caret's cell (y * columns + x), -1 hidden, -2 not known
    std::u16string text_;
    std::vector<std::uint16_t> runs_;  // attribute, wide (0/1), length in UTF-16 units
};

}  // namespace web
}  // namespace gulu
