// One typed answer edited where nobody else does it (the browser's terminal
// has no line discipline): what arrives as typed (keys, pasted text, composed
// input-method text) goes into the line, and the echo comes back for the
// terminal to show. Backspace takes back a whole character, as wide as the
// terminal drew it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace gulu {

class LineEditor {
public:
    // As the terminal's own line limit: no typed line is longer.
    static constexpr std::size_t max_line = 4096;  // bytes of UTF-8

    // Takes typed text and returns the bytes to echo. Enter (CR or LF) ends
    // the line; what comes after it is not part of this line.
    std::string feed(std::string_view utf8);
    bool done() const { return done_; }
    const std::string& line() const { return line_; }

private:
    std::string line_;
    bool done_ = false;
};

}  // namespace gulu
