// The game's desktop actions on this platform: the mouse pointer and
// launching the files of the game folder.
#pragma once

#include <string>

namespace gulu::term {

// Moves the desktop pointer through X11 when DISPLAY is set and libX11 is
// installed (loaded at run time); otherwise does nothing.
void warp_pointer(int x, int y);

// Opens a file the game launches, detached: a page with xdg-open, an
// executable directly, anything else with xdg-open. Never through a shell,
// never waited for; a missing file or opener is ignored.
void launch_detached(const std::string& game_path);

// Collects the launched programs that have ended.
void reap_children();

}  // namespace gulu::term
