// The game calls the platform by its Win32 and C names (Sleep, GetAsyncKeyState,
// system, rand, time, open...): this header brings the layer's stand-ins for
// them (console.h, namespace stand_ins) into the game's namespace. Only the game
// (shell/, levels/) and its tests include it; the core and the platforms never
// do, so there those names stay the real ones.
#pragma once

#include "console/console.h"

namespace gulu {
using namespace stand_ins;
}  // namespace gulu
