// The game launches files by the names it was made with; on this platform some
// of them are other file types. The one table that maps them.
#pragma once

#include <string>

namespace gulu {

// The file to open on this platform for a path the game launches.
std::string platform_file(const std::string& game_path);

}  // namespace gulu
