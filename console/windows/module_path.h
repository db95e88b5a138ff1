// The running program's own path, in UTF-8 ("" when it cannot be had).
#pragma once

#include <string>

namespace gulu::win {

std::string module_path();

}  // namespace gulu::win
