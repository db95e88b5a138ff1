/*
 * Draws the board cell by cell and moves the player over it by polling the keys. Both work on the
 * caller's grid and player and keep no state between calls, so the caller sets the frame order and
 * clears the screen.
 */
#include "levels/common/grid6.h"

namespace gulu {

namespace {

void draw_glyph(HANDLE hOut, std::span<const Glyph> glyphs, int code) {
    if (code < 0 || code >= static_cast<int>(glyphs.size())) return;
    const Glyph& glyph = glyphs[static_cast<std::size_t>(code)];
    if (glyph.attribute == 0) {
        out << glyph.text;
        return;
    }
    SetConsoleTextAttribute(hOut, glyph.attribute);
    out << glyph.text;
    colorclear(hOut);
}

struct Step {
    int vk;
    int rows;
    int cols;
};

constexpr Step steps[] = {{'S', 1, 0}, {'W', -1, 0}, {'D', 0, 1}, {'A', 0, -1}};

}  // namespace

void draw_grid(HANDLE hOut, const Grid& grid, const Spot& player, std::span<const Glyph> glyphs,
               const std::function<void(Spot spot)>& on_player) {
    for (int row = 0; row < grid_size; ++row) {
        for (int col = 0; col < grid_size; ++col) {
            const Spot spot{row, col};
            // The player is compared afresh for each cell: if on_player moves it from (4, 4) back
            // to (0, 0), "我" is not drawn again in this pass.
            if (same(spot, player)) {
                out << "我";
                if (on_player) on_player(spot);
            } else {
                draw_glyph(hOut, glyphs, at(grid, spot));
            }
        }
        out << std::endl;
    }
}

void walk(Spot& player, const Grid& grid, int wall) {
    for (const Step& step : steps) {
        if (GetAsyncKeyState(step.vk) >= 0) continue;
        const Spot next{player.row + step.rows, player.col + step.cols};
        // Must come before the wall test, because at() checks no bounds: row 1, column -1 would
        // read index 5, the end of row 0.
        if (next.row < 0 || next.row >= grid_size || next.col < 0 || next.col >= grid_size) continue;
        if (at(grid, next) == wall) continue;
        player = next;
    }
}

}  // namespace gulu
