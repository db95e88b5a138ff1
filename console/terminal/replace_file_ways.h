// The two ways the terminal platform makes a save's temporary file; the
// benchmark and the tests try both.
#pragma once

#include <string>
#include <string_view>

namespace gulu::term {

enum class TemporaryWay {
    unnamed_first,  // O_TMPFILE, locked, then linked; the other way where it is missing
    named_at_once,  // the portable way: created, locked, its name checked
};

// replace_file (console/replace_file.h) by the given way.
bool replace_file_by(const std::string& path, std::string_view bytes, TemporaryWay way);

}  // namespace gulu::term
