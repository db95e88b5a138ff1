// The modal message box, drawn over the middle of the window: a caption bar,
// an icon mark (information or error), the text and an OK button.
#pragma once

#include <string>
#include <string_view>

namespace gulu {

// VT bytes (UTF-8) that draw the box on a window of the given size.
std::string message_box_bytes(std::string_view text, std::string_view caption, unsigned type,
                              int columns, int rows);

}  // namespace gulu
