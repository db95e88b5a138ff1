// The game's shell: the spine `main` and the pages around the levels.
#pragma once

namespace gulu {

// The game from the agreement screen to its end; returns the exit status (0).
int main();

}  // namespace gulu
