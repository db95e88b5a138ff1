// Replacing a file all at once, so a save cut short never leaves half a file.
#pragma once

#include <string>
#include <string_view>

namespace gulu {

// Writes `bytes` to a temporary file beside `path`, then puts it in place of
// `path` in one step. False when that fails: `path` is then as it was and no
// temporary file remains.
bool replace_file(const std::string& path, std::string_view bytes);

}  // namespace gulu
