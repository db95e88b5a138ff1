// Where the game's folder is: next to an installed binary, or in the build
// tree; on Windows, gulu.exe's own folder.
#pragma once

#include <string>

namespace gulu {

// The installed game folder for a binary at `binary_path` (<prefix>/bin/gulu ->
// <prefix>/share/gulu), or "" when there is none.
#ifndef _WIN32
std::string installed_game_dir(const std::string& binary_path);
#endif

}  // namespace gulu
