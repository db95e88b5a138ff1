#include "window_room.h"

#include <string>
#include <vector>

#include "backend.h"
#include "console.h"
#include "text.h"

namespace gulu {

namespace {

// The lines from the first on while they fit; the one that does not is cut
// where the window ends. Nothing scrolls, so the start of the notice stays in
// sight however small the window.
void write_what_fits(const std::vector<std::string>& lines) {
    const ScreenModel& m = screen_model();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            if (m.cursor_y() + 1 >= m.rows()) return;
            out << std::endl;
        }
        const std::string& line = lines[i];
        for (std::size_t pos = 0, n = 0; pos < line.size(); pos += n) {
            const char32_t c = utf8_decode(line, pos, &n);
            if (m.cursor_y() + 1 >= m.rows() && m.cursor_x() + console_columns(c) >= m.columns()) return;
            out << line.substr(pos, n) << std::flush;
        }
    }
}

}  // namespace

std::string window_too_small(std::string_view now, std::string_view needed) {
    return "窗口太小:游戏需要 " + std::string(needed) + " 的窗口,现在是 " + std::string(now) + "。";
}

void ask_for_room(WindowRoom& window) {
    if (window.columns() >= needed_columns && window.rows() >= needed_rows) return;
    for (;;) {
        cls();  // laid out for the window as it is now
        const std::string now = std::to_string(window.columns()) + "x" + std::to_string(window.rows());
        const std::string needed = std::to_string(needed_columns) + "x" + std::to_string(needed_rows);
        write_what_fits({window_too_small(now, needed), "请放大窗口,或按回车键继续。",
                         "The window is " + now + "; the game needs " + needed + ".",
                         "Make it bigger, or press Enter to go on."});
        if (window.wait_for_room(needed_columns, needed_rows) != WindowRoom::Wait::resized) break;
    }
    cls();
}

}  // namespace gulu
