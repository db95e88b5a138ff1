// The debug log's file on POSIX systems; its lines are the core's (console/debug_log.h).
#pragma once

#include "console/debug_log.h"

namespace gulu::term {

// Opens `path` for appending, created with mode 0600: only a new file or a
// regular file of the user's own (never waiting on a FIFO or a device, never
// writing into another user's file however open it is), never through a symbolic
// link as its last part, and through links in its folders only where they
// belong to the user or to root. -1 with the reason in `why` otherwise.
int open_debug_log(const char* path, std::string* why);

}  // namespace gulu::term
