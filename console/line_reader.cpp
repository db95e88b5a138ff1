/*
 * Gathers bytes in current_ until a line feed, then queues the line in lines_, from which
 * next_line takes the oldest.
 */
#include "line_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace gulu {

void LineReader::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const void* found = std::memchr(bytes.data(), '\n', bytes.size());
        const std::size_t end =
            found ? static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data()) : bytes.size();
        // With max_line_ bytes kept, room is 0: nothing is added, but the search for the line end
        // goes on.
        const std::size_t room = max_line_ - std::min(max_line_, current_.size());
        current_.append(bytes.data(), std::min(end, room));
        if (!found) return;
        // Looked at only when the line feed is there, so a CR and LF split between two feeds still
        // go together.
        if (!current_.empty() && current_.back() == '\r') current_.pop_back();
        lines_.push_back(std::move(current_));
        current_.clear();
        bytes.remove_prefix(end + 1);
    }
}

std::optional<std::string> LineReader::next_line() {
    if (lines_.empty()) return std::nullopt;
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    return line;
}

// Queued lines come before the unfinished one.
std::optional<std::string> LineReader::rest() {
    if (auto line = next_line()) return line;
    if (current_.empty()) return std::nullopt;
    return std::exchange(current_, std::string());
}

void LineReader::clear() {
    lines_.clear();
    current_.clear();
}

}  // namespace gulu
