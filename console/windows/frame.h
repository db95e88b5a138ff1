// The console window's cells as the layer's screen model says they are, and
// what changed since they were last written, so a frame is one console write.
#pragma once

#include "win32.h"

#include <optional>
#include <vector>

#include "console/screen_model.h"

namespace gulu::win {

// The model's row as console cells, one per model cell. A wide character
// takes its cell and the next as a leading and a trailing half; a sign the
// game counts two columns wide but Unicode draws narrow (× √) is the sign
// and a blank, so the columns stay where the game laid them out whichever
// width the console gives it.
std::vector<CHAR_INFO> row_cells(const ScreenModel& model, int y);

class Frame {
public:
    Frame(int columns, int rows);
    int columns() const { return columns_; }
    int rows() const { return rows_; }

    struct Update {
        SMALL_RECT region;             // inclusive, in cells
        std::vector<CHAR_INFO> cells;  // the region's cells, row by row
    };
    // The smallest rectangle holding every cell that differs from what the
    // console shows, taken as shown from now on; nothing when all agree.
    std::optional<Update> update(const ScreenModel& model);

    // The console was cleared or recoloured by other means.
    void cleared(WORD attribute);
    void recoloured(WORD attribute);
    // The console's cells are unknown (it echoed typed text): all are sent next.
    void forget() { known_ = false; }

private:
    CHAR_INFO& shown(int x, int y) { return shown_[static_cast<std::size_t>(y * columns_ + x)]; }

    int columns_, rows_;
    std::vector<CHAR_INFO> shown_;
    bool known_ = false;
};

}  // namespace gulu::win
