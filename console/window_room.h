// The window size the game's screens need, and the notice before the first
// screen when the window is smaller: the same on every console.
#pragma once

#include <string>
#include <string_view>

namespace gulu {

// The game's widest screen line is 83 columns, and the console moves to the
// next line once the last column is written: 84 keep every line whole. Its
// tallest page fills 23 rows, with the caret on the 24th.
constexpr int needed_columns = 84;
constexpr int needed_rows = 24;

// What the notice needs from the console it is shown on.
class WindowRoom {
public:
    enum class Wait { big_enough, resized, enter };
    virtual ~WindowRoom() = default;
    virtual int columns() const = 0;
    virtual int rows() const = 0;
    // Until the window is at least columns x rows, changes size, or Enter is pressed.
    virtual Wait wait_for_room(int columns, int rows) = 0;
};

// The notice's first line: the window is `now` ("80x24"), the game needs `needed`.
std::string window_too_small(std::string_view now, std::string_view needed);

// On the installed backend, in a window smaller than needed: the player is
// told (again at each new size) until the window is big enough or Enter is
// pressed. Each screen is laid out for the window as it is then.
void ask_for_room(WindowRoom& window);

}  // namespace gulu
