// Turns the layer's operations into VT/ANSI bytes. Shared by the terminal
// backend and the virtual console, so tests see exactly what players get.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "screen_model.h"

namespace gulu {

// SGR for a console attribute. Attribute 7 is the terminal's own look, and a
// black background is the terminal's default background.
std::string sgr_for(std::uint16_t attribute);

class VtWriter {
public:
    void text(std::string_view utf8, std::uint16_t attribute);
    void new_line();
    void clear(std::uint16_t attribute);
    void move_cursor(int x, int y);
    void caret(bool visible);
    // Redraws every cell of the model, then puts back its cursor and attribute.
    void repaint(const ScreenModel& model);
    // Forget the colour in force (after someone else wrote to the terminal).
    void forget_attribute() { attribute_ = -1; }

    bool empty() const { return bytes_.empty(); }
    std::string take();
    void append_raw(std::string_view bytes) { bytes_ += bytes; }

private:
    void use(std::uint16_t attribute);
    void glyph(std::string_view utf8);

    std::string bytes_;
    int attribute_ = -1;
};

}  // namespace gulu
