// The debug log (console/debug_log.h) under the names the terminal code uses.
#pragma once

#include "console/debug_log.h"

namespace gulu::term {

using gulu::debug_escape;
using gulu::debug_log;
using gulu::debug_logging;

// Opens `path` for appending, created with mode 0600: only a regular file or
// a new one (never waiting on a FIFO or a device), never through a symbolic
// link as its last part, and through links in its folders only where they
// belong to the user or to root. -1 with the reason in `why` otherwise.
int open_debug_log(const char* path, std::string* why);

}  // namespace gulu::term
