// Where an installed game's folder is, on POSIX.
#pragma once

#include <string>

namespace gulu {

// The installed game folder for a binary at `binary_path` (<prefix>/bin/gulu ->
// <prefix>/share/games/gulu), or "" when there is none.
std::string installed_game_dir(const std::string& binary_path);

}  // namespace gulu
