// The folder a game started from the desktop menu works in, so that its
// userdata.tmp lands with the player's other data instead of in $HOME.
#pragma once

#include <string>

namespace gulu::term {

// $XDG_DATA_HOME/gulu, or <home>/.local/share/gulu where XDG_DATA_HOME is
// unset, empty or relative (relative values are to be ignored). "" when no
// absolute folder follows from them. Either argument may be null.
std::string desktop_work_dir(const char* xdg_data_home, const char* home);

// Makes that folder (and its missing parents, private to the user) and enters
// it. On success returns "" and leaves the path in `dir`; otherwise the reason.
std::string enter_desktop_work_dir(std::string& dir);

}  // namespace gulu::term
