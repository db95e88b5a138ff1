// What the terminal in use can draw: back-colour erase from its terminfo
// entry, true colour from COLORTERM.
#pragma once

#include "console/vt_renderer.h"

namespace gulu::term {

// An unknown terminal (no TERM, no entry) is taken as one without bce.
TerminalTraits terminal_traits(int fd);

}  // namespace gulu::term
