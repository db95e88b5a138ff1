#include "message_box.h"

#include <algorithm>
#include <vector>

#include "console/console.h"
#include "console/text.h"

namespace gulu {

namespace {

constexpr std::string_view frame_colour = "\x1b[0;30;47m";    // black on grey
constexpr std::string_view caption_colour = "\x1b[0;97;44m";  // white on blue
constexpr std::string_view info_colour = "\x1b[0;97;44m";
constexpr std::string_view error_colour = "\x1b[0;97;41m";    // white on red
constexpr std::string_view button_colour = "\x1b[0;97;44m";
constexpr std::string_view button = "[ 确定 ]";
constexpr int icon_width = 5;  // " i " or " X " and two blanks
constexpr int padding = 2;

int width_of(std::string_view utf8) {
    int columns = 0;
    for (std::size_t pos = 0, n = 0; pos < utf8.size(); pos += n)
        columns += terminal_columns(utf8_decode(utf8, pos, &n));
    return columns;
}

// Lines of at most `width` columns: the text's own line ends, then wrapping.
std::vector<std::string> wrap(std::string_view text, int width) {
    std::vector<std::string> lines(1);
    int used = 0;
    for (std::size_t pos = 0, n = 0; pos < text.size(); pos += n) {
        const char32_t c = utf8_decode(text, pos, &n);
        if (c == '\n') {
            lines.emplace_back();
            used = 0;
            continue;
        }
        if (c == '\r') continue;
        const int w = terminal_columns(c);
        if (used + w > width) {
            lines.emplace_back();
            used = 0;
        }
        lines.back() += text.substr(pos, n);
        used += w;
    }
    return lines;
}

std::string blanks(int n) { return std::string(static_cast<std::size_t>(std::max(n, 0)), ' '); }

std::string at(int x, int y) { return "\x1b[" + std::to_string(y + 1) + ';' + std::to_string(x + 1) + 'H'; }

}  // namespace

std::string message_box_bytes(std::string_view text, std::string_view caption, unsigned type,
                              int columns, int rows) {
    const bool has_icon = (type & 0xF0) == MB_ICONINFORMATION || (type & 0xF0) == MB_ICONERROR;
    const int icon = has_icon ? icon_width : 0;
    const int widest_text = std::max(columns - 2 - 2 * padding - icon, 8);
    std::vector<std::string> lines = wrap(text, widest_text);
    const int most_lines = std::max(rows - 7, 1);
    if (static_cast<int>(lines.size()) > most_lines) lines.resize(static_cast<std::size_t>(most_lines));

    int text_width = 0;
    for (const std::string& l : lines) text_width = std::max(text_width, width_of(l));
    const int inner = std::min(std::max({icon + text_width, width_of(caption), width_of(button)}) + 2 * padding,
                               std::max(columns - 2, 1));
    const int height = static_cast<int>(lines.size()) + 7;
    const int left = std::max((columns - inner - 2) / 2, 0);
    const int top = std::max((rows - height) / 2, 0);

    std::string out = "\x1b[?25l";
    int y = top;
    auto border = [&] {
        out += at(left, y++);
        out += frame_colour;
        out += '+' + std::string(static_cast<std::size_t>(inner), '-') + '+';
    };
    auto row = [&](std::string_view colour, const std::string& content, int content_width) {
        out += at(left, y++);
        out += frame_colour;
        out += '|';
        out += colour;
        out += content + blanks(inner - content_width);
        out += frame_colour;
        out += '|';
    };
    border();
    row(caption_colour, std::string(1, ' ').append(caption), 1 + width_of(caption));
    border();
    row(frame_colour, "", 0);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string content = blanks(padding);
        if (has_icon && i == 0) {
            content += std::string((type & 0xF0) == MB_ICONERROR ? error_colour : info_colour);
            content += (type & 0xF0) == MB_ICONERROR ? " X " : " i ";
            content += std::string(frame_colour) + "  ";
        } else {
            content += blanks(icon);
        }
        content += lines[i];
        row(frame_colour, content, padding + icon + width_of(lines[i]));
    }
    row(frame_colour, "", 0);
    const int button_left = (inner - width_of(button)) / 2;
    row(frame_colour, blanks(button_left) + std::string(button_colour) + std::string(button) + std::string(frame_colour),
        button_left + width_of(button));
    border();
    return out + "\x1b[0m";
}

}  // namespace gulu
