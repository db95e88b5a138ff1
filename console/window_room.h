// The window size the game's screens need, and the notice before the first
// screen when the window is smaller: the same on every console.
#pragma once

#include <functional>

namespace gulu {

// The game's widest screen line is 83 columns, and the console moves to the
// next line once the last column is written: 84 keep every line whole. Its
// tallest page fills 23 rows, with the caret on the 24th.
constexpr int needed_columns = 84;
constexpr int needed_rows = 24;

// Waits until the window is at least columns x rows (true) or Enter is
// pressed (false).
using WaitForRoom = std::function<bool(int columns, int rows)>;

// Said once, on the installed backend, when a window of columns x rows is
// smaller than needed; true when the window was then made big enough (the
// caller installs the backend again at its new size).
bool ask_for_room(int columns, int rows, const WaitForRoom& wait_for_room);

}  // namespace gulu
