// The track: the one-row playing field of the running levels. A map of digit
// cell codes, the player "我" on one cell, a ground row of "地" under it; the
// screen is cleared and drawn again every frame. A level states only its maps,
// its tiles, its keys, its messages and its frame's own steps.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/stand_ins.h"

namespace gulu::track {

// A glyph and the attribute set before it; 0 prints it in the attribute in force.
struct Glyph {
    const char* text;
    WORD attribute;
};

namespace glyph {
inline constexpr Glyph player{"我", 0};
inline constexpr Glyph door{"门", FOREGROUND_BLUE};
inline constexpr Glyph ground{"地", FOREGROUND_GREEN};
inline constexpr Glyph spike{"刺", 0};
inline constexpr Glyph spring{"弹", FOREGROUND_RED | FOREGROUND_GREEN};
inline constexpr Glyph portal{"传", FOREGROUND_BLUE};
inline constexpr Glyph key{"钥", FOREGROUND_RED | FOREGROUND_GREEN};
inline constexpr Glyph cat{"喵", 0};
inline constexpr Glyph monster{"怪", FOREGROUND_RED | FOREGROUND_BLUE};
inline constexpr Glyph bullet{"->", 0};
inline constexpr Glyph milk_dragon{"奶", FOREGROUND_RED | FOREGROUND_GREEN};
inline constexpr Glyph nezha{"哪", FOREGROUND_RED};
inline constexpr Glyph empty{" ", 0};
inline constexpr Glyph nothing{"", 0};  // a cell that prints nothing at all
}  // namespace glyph

// What a cell code shows. A hidden tile shows only while the player stands on it,
// in place of the player.
struct Tile {
    char code;
    Glyph glyph;
    bool hidden = false;
};

// A key that clears a trap: while it is down at the start of a frame, its cell becomes '0'.
struct TrapKey {
    int vk;
    int cell;
};

// One track (one stage of a level). The map changes as the level runs: cleared
// traps and used-up tiles stay '0', also across resets to start.
struct State {
    std::string map;
    int start = 0;                   // the start cell
    int player = 0;                  // the player's cell; beyond either end it is simply not drawn
    int door = -1;                   // the cell drawn as the door whatever its code, or -1
    std::vector<Tile> tiles;         // player row
    std::vector<Tile> ground_tiles;  // ground row, in place of "地"
    std::vector<TrapKey> trap_keys;

    int cells() const { return static_cast<int>(map.size()); }
    int last() const { return cells() - 1; }
    // The code of a cell; '0' off the map.
    char code(int cell) const { return cell >= 0 && cell < cells() ? map[cell] : '0'; }
    bool on(char c) const { return code(player) == c; }
    // Writes '0' into a cell (a cleared trap, a used-up tile).
    void clear(int cell) {
        if (cell >= 0 && cell < cells()) map[cell] = '0';
    }
    void reset() { player = start; }
};

// Is the key held at the moment of the call.
bool key_down(int vk);

// A coloured glyph: attribute, glyph, colorclear. Otherwise just the glyph.
void put(HANDLE hOut, Glyph g);

// Message lines, each with a line end.
void say(std::initializer_list<const char*> lines);

// Story lines, each with a line end and then its own pause.
void tell(std::initializer_list<const char*> lines, DWORD pause_ms = 2000);

// A trap: its lines, the pause, back to the start cell.
void trap(State& t, std::initializer_list<const char*> lines, DWORD pause_ms = 2000);

// Frame step 1: every trap key that is down clears its cell.
void clear_traps(State& t);

// A row of one glyph per cell, then a line end. `glyph_at` may move `cell` on
// to skip cells it has covered.
void draw_row(HANDLE hOut, int cells, const std::function<Glyph(int& cell)>& glyph_at);

// The player row: per cell the player (or the hidden tile under it), the door,
// a visible tile, or " "; then a line end.
void draw_player_row(HANDLE hOut, const State& t);

// One glyph per cell (ground tiles in place of `fill`); the attribute is set
// before every coloured glyph and left in force after the row.
void fill_row(HANDLE hOut, const State& t, Glyph fill);

// The ground row: "地" in green under every cell, then colorclear; no line end.
void draw_ground_row(HANDLE hOut, const State& t);

// What a frame's play step tells the loop.
enum class Step {
    next,   // on with the end test, the frame delay and the clear
    again,  // straight on with the next frame: no end test, no delay, no clear
    end,    // the track ends at once: no delay, no clear
};

// The steps of a frame, in this order. A step left empty is skipped; a drawing
// step left empty takes its standard form.
struct Frame {
    std::function<bool()> ends_first;   // end test at the top, after the last clear
    std::function<void()> map_keys;     // after the trap keys: keys that change the map
    std::function<void()> key_help;     // the lines of key and rule text
    bool empty_lines = false;           // two empty lines before the rows
    std::function<void()> rows_above;   // rows drawn above the player row
    std::function<void()> player_row;   // default: draw_player_row
    std::function<void()> ground_row;   // default: draw_ground_row
    bool ground_line_end = true;        // a line end after the standard ground row
    std::function<Step()> play;         // reaction to the tile and movement keys
    bool ends_at_last_cell = true;      // end test: the player has reached the last cell
    DWORD delay = 10;                   // the frame delay
    std::function<void()> after_delay;  // between the delay and the clear
};

// Runs frames until the track ends. The screen is not cleared before the first
// frame; a track that ends on its end test leaves its last frame on screen.
void run(HANDLE hOut, State& t, const Frame& f);

}  // namespace gulu::track
