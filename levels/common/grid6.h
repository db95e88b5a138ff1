// The 6 by 6 grid that levels 13 and 14 are played on: drawing it with the
// player on it, and walking with S, W, D, A.
#pragma once

#include <array>
#include <functional>
#include <span>

#include "common/stand_ins.h"

namespace gulu {

constexpr int grid_size = 6;
using Grid = std::array<int, grid_size * grid_size>;  // row r, column c at r * 6 + c

struct Spot {
    int row;
    int col;
};

inline std::size_t cell_of(Spot spot) { return static_cast<std::size_t>(spot.row * grid_size + spot.col); }
inline int& at(Grid& grid, Spot spot) { return grid[cell_of(spot)]; }
inline int at(const Grid& grid, Spot spot) { return grid[cell_of(spot)]; }
inline bool same(Spot one, Spot other) { return one.row == other.row && one.col == other.col; }

// A cell code's look. Attribute 0: drawn in whatever is in force, not restored.
struct Glyph {
    const char* text;
    WORD attribute;
};

// Row by row from the top, "我" where the player stands, a line end after each
// row. `on_player` runs right after "我" with the spot the player stands on;
// it may clear the screen and move the player, and drawing goes on after it.
// Codes without a glyph are drawn as nothing.
void draw_grid(HANDLE hOut, const Grid& grid, const Spot& player, std::span<const Glyph> glyphs,
               const std::function<void(Spot spot)>& on_player = {});

constexpr int no_wall = -1;

// S, W, D, A in this order, each from where the one before left the player, so
// two keys held together move two cells in one frame. The grid's edge and
// cells holding `wall` stop a step.
void walk(Spot& player, const Grid& grid, int wall = no_wall);

}  // namespace gulu
