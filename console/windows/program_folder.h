// The folder gulu.exe runs from: the game folder on Windows, and where a
// game started from a shortcut keeps its save. Kept as the system gives it
// (UTF-16) so a folder named in any language is found as it is.
#pragma once

#include <string>

namespace gulu::win {

// Without the trailing backslash (a drive's root is "C:"), so the game's
// "/window-code/..." can follow; "" when the system cannot tell.
std::wstring program_folder();

}  // namespace gulu::win
