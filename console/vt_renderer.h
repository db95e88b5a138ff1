// Turns the screen model into VT/ANSI bytes: at each flush only what differs
// from what the terminal was last sent (cells, colours, cursor, caret). Shared
// by the backends that draw on a VT terminal (the POSIX terminal, the
// browser's page) and the virtual console, so tests see exactly what players
// get. (The Windows console is drawn through its own calls.)
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "screen_model.h"

namespace gulu {

// What the terminal can do, as far as drawing goes.
struct TerminalTraits {
    bool back_colour_erase = true;  // an erase fills with the current background
    bool true_colour = false;       // 24-bit colours
};

struct Rgb {
    std::uint8_t r, g, b;
};
// The console's own colours, by console colour number (blue 1, green 2, red 4, intensity 8).
extern const std::array<Rgb, 16> console_palette;

// SGR that selects the attribute in explicit colours (attribute 7 is light
// grey on black, whatever the terminal's own colours are).
std::string sgr_for(std::uint16_t attribute, bool true_colour = false);

class VtRenderer {
public:
    explicit VtRenderer(TerminalTraits traits = {}) : traits_(traits) {}

    const TerminalTraits& traits() const { return traits_; }

    // Bytes sent as they are before the next frame (screen switches, keyboard
    // modes). Anything that draws, moves the cursor or sets colours must be
    // followed by invalidate().
    void append_raw(std::string_view bytes) { raw_ += bytes; }
    std::string take_raw();

    // The raw bytes, then what brings the terminal from what it was last sent
    // to `model`: the frame to write as it is (in synchronized-update mode
    // when large), empty when nothing changed. Takes the model's changes.
    std::string render(ScreenModel& model);

    // Something else drew over the window: the next render repaints it all.
    void invalidate() { valid_ = false; }

private:
    const Cell& sent(int x, int y) const {
        return sent_[static_cast<std::size_t>(y) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(x)];
    }
    Cell& sent(int x, int y) {
        return sent_[static_cast<std::size_t>(y) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(x)];
    }
    void forget_terminal(const ScreenModel& model);
    int cells_to_draw(const ScreenModel& model, bool all) const;
    int cells_not_blank(const ScreenModel& model) const;
    void erase(std::uint16_t attribute);
    void draw_row(const ScreenModel& model, int y, int from, int to);
    void draw_run(const ScreenModel& model, int y, int from, int to);
    void move_to(int x, int y);
    void use(std::uint16_t attribute);

    TerminalTraits traits_;
    std::string raw_;
    std::string out_;
    bool valid_ = false;
    int columns_ = 0;
    int rows_ = 0;
    std::vector<Cell> sent_;  // what the terminal shows, cell by cell
    int x_ = -1;              // the terminal's cursor; -1 when not known
    int y_ = -1;
    int attribute_ = -1;  // the colours in force; -1 when not known
    int caret_ = -1;      // 0 hidden, 1 shown, -1 not known
};

}  // namespace gulu
