// Typed answers from a byte stream, line by line: each byte is looked at once
// however the stream is cut, and a line keeps at most `max_line` bytes (the
// rest of an overlong line is read and dropped), so memory stays bounded.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace gulu {

class LineReader {
public:
    // The terminal driver's own line limit: no typed line is longer.
    static constexpr std::size_t default_max_line = 4096;

    explicit LineReader(std::size_t max_line = default_max_line) : max_line_(max_line) {}

    void feed(std::string_view bytes);
    // The next whole line, without its "\n" or "\r\n".
    std::optional<std::string> next_line();
    bool has_line() const { return !lines_.empty(); }
    // At the end of input: the unfinished last line, if there is one.
    std::optional<std::string> rest();
    void clear();

private:
    std::size_t max_line_;
    std::deque<std::string> lines_;
    std::string current_;
};

}  // namespace gulu
