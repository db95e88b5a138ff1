// A log for bug reports. With GULU_DEBUG=FILE in the environment, each line
// goes to FILE with the milliseconds since the log began; without it, nothing
// is written. Bytes that could act on a terminal reading the log (controls,
// anything beyond ASCII) are written escaped, as \e, \r, \x81.
#pragma once

#include <string>
#include <string_view>

namespace gulu::term {

// True when the log is open. The first call opens it (appending, created
// with mode 0600, never through a symbolic link); if it cannot, that is said
// once on stderr and nothing is logged.
bool debug_logging();
void debug_log(std::string_view line);

// The escaped form debug_log writes.
std::string debug_escape(std::string_view bytes);

}  // namespace gulu::term
