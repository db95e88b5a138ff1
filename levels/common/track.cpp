// The track's shared drawing, keys and frame loop.
#include "levels/common/track.h"

namespace gulu::track {

namespace {

// The first tile with the code wins. The result points into the vector, so it holds only while the
// vector is unchanged.
const Tile* tile_for(const std::vector<Tile>& tiles, char code) {
    for (const Tile& tile : tiles)
        if (tile.code == code) return &tile;
    return nullptr;
}

}  // namespace

bool key_down(int vk) { return GetAsyncKeyState(vk) < 0; }

void put(HANDLE hOut, Glyph g) {
    if (g.attribute == 0) {
        out << g.text;
        return;
    }
    SetConsoleTextAttribute(GetStdHandle(STD_OUTPUT_HANDLE), g.attribute);
    out << g.text;
    colorclear(hOut);
}

void say(std::initializer_list<const char*> lines) {
    for (const char* line : lines) out << line << std::endl;
}

// Pauses after each line, the last included: four lines at 500 ms hold the game for 2 seconds.
void tell(std::initializer_list<const char*> lines, DWORD pause_ms) {
    for (const char* line : lines) {
        out << line << std::endl;
        Sleep(pause_ms);
    }
}

void trap(State& t, std::initializer_list<const char*> lines, DWORD pause_ms) {
    say(lines);
    Sleep(pause_ms);
    t.reset();
}

void clear_traps(State& t) {
    for (const TrapKey& k : t.trap_keys)
        if (key_down(k.vk)) t.clear(k.cell);
}

// The callback gets the loop counter itself and may move it on: raising cell from 3 to 4 makes the
// next call start at 5.
void draw_row(HANDLE hOut, int cells, const std::function<Glyph(int& cell)>& glyph_at) {
    for (int cell = 0; cell < cells; ++cell) put(hOut, glyph_at(cell));
    out << std::endl;
}

// The player hides the door, and the door hides a tile. A hidden tile shows only when the player
// stands on it, and then in place of the player.
void draw_player_row(HANDLE hOut, const State& t) {
    draw_row(hOut, t.cells(), [&](int& cell) {
        const Tile* tile = tile_for(t.tiles, t.code(cell));
        if (cell == t.player) return tile && tile->hidden ? tile->glyph : glyph::player;
        if (cell == t.door) return glyph::door;
        if (tile && !tile->hidden) return tile->glyph;
        return glyph::empty;
    });
}

// Ends neither the line nor the colour: the last cell's colour stays in force for whatever is
// written next, and callers build on that.
void fill_row(HANDLE hOut, const State& t, Glyph fill) {
    const HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
    for (int cell = 0; cell < t.cells(); ++cell) {
        const Tile* tile = tile_for(t.ground_tiles, t.code(cell));
        const Glyph g = tile ? tile->glyph : fill;
        // Without this reset, a cell with no colour of its own would take on the colour of the
        // cell before it.
        if (g.attribute == 0)
            colorclear(hOut);
        else
            SetConsoleTextAttribute(console, g.attribute);
        out << g.text;
    }
}

void draw_ground_row(HANDLE hOut, const State& t) {
    fill_row(hOut, t, glyph::ground);
    colorclear(hOut);
}

// The end tests after play return without cls, so the last frame stays on the screen for the
// caller. ends_first is checked before anything is drawn, usually on a screen just cleared.
void run(HANDLE hOut, State& t, const Frame& f) {
    for (;;) {
        if (f.ends_first && f.ends_first()) return;
        clear_traps(t);
        if (f.map_keys) f.map_keys();
        if (f.key_help) f.key_help();
        if (f.empty_lines) out << std::endl << std::endl;
        if (f.rows_above) f.rows_above();
        if (f.player_row)
            f.player_row();
        else
            draw_player_row(hOut, t);
        // ground_line_end applies only to the default ground row; a custom one has to see to its
        // own line end and colour.
        if (f.ground_row) {
            f.ground_row();
        } else {
            draw_ground_row(hOut, t);
            if (f.ground_line_end) out << std::endl;
        }
        const Step step = f.play ? f.play() : Step::next;
        if (step == Step::end) return;
        // Skips the last-cell test, the delay and cls, so the next frame is drawn at once, below
        // this one unless play cleared the screen.
        if (step == Step::again) continue;
        if (f.ends_at_last_cell && t.player >= t.last()) return;
        Sleep(f.delay);
        if (f.after_delay) f.after_delay();
        cls();
    }
}

}  // namespace gulu::track
