// A log for bug reports. With GULU_DEBUG=FILE in the environment, each line
// goes to FILE with the milliseconds since the log began; without it, nothing
// is written. Bytes that could act on a terminal reading the log (controls,
// anything beyond ASCII) are written escaped, as \e, \r, \x81.
// Opening and writing the file is each platform's own (debug_log.cpp in its
// folder); the lines are the same everywhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gulu {

// True when the log is open. The first call opens it (appending, never
// through a symbolic link); if it cannot, that is said once on stderr and
// nothing is logged.
bool debug_logging();
void debug_log(std::string_view line);

// The escaped form debug_log writes.
std::string debug_escape(std::string_view bytes);

// A whole line as it goes into the file: the time, the escaped text, the line end.
std::string debug_line(std::int64_t ms, std::string_view line);

}  // namespace gulu
