// A log for bug reports. With GULU_DEBUG=FILE in the environment, each line
// goes to FILE with the milliseconds since the log began; without it, nothing
// is written. Bytes that could act on a terminal reading the log (controls,
// anything beyond ASCII) are written escaped, as \e, \r, \x81.
#pragma once

#include <string>
#include <string_view>

namespace gulu::term {

// True when the log is open. The first call opens it with open_debug_log;
// if it cannot, that is said once on stderr and nothing is logged.
bool debug_logging();

// Opens `path` for appending, created with mode 0600: only a regular file or
// a new one (never waiting on a FIFO or a device), never through a symbolic
// link as its last part, and through links in its folders only where they
// belong to the user or to root. -1 with the reason in `why` otherwise.
int open_debug_log(const char* path, std::string* why);
void debug_log(std::string_view line);

// The escaped form debug_log writes.
std::string debug_escape(std::string_view bytes);

}  // namespace gulu::term
