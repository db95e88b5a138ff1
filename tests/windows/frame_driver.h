// Draws through the console layer as the game does, for tests whose own file
// must include the Windows headers (which clash with the layer's names).
#pragma once

#include <string>

namespace gulu::test_driver {

// One track frame: the keys polled, clear, the player row and the ground row
// in their colours, then the frame's 10 ms wait.
void track_frame(int player);
// Text at a place in a colour, then a wait.
void text_at(int x, int y, unsigned short attribute, const std::string& utf8);
// "color XY", then a wait.
void window_colour(const char* command);

}  // namespace gulu::test_driver
