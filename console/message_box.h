// The modal message box, drawn over the middle of the window: a caption bar,
// an icon mark (information or error), the text and an OK button.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gulu {

// A stretch of the box: text at a cell of the window, in one console attribute.
struct BoxRun {
    int x = 0;
    int y = 0;
    std::uint16_t attribute = 0;
    std::string text;  // UTF-8
};

// The box on a window of the given size, run by run.
std::vector<BoxRun> message_box_runs(std::string_view text, std::string_view caption, unsigned type, int columns,
                                     int rows);

// VT bytes (UTF-8) that draw the box on a window of the given size.
std::string message_box_bytes(std::string_view text, std::string_view caption, unsigned type, int columns, int rows);

}  // namespace gulu
