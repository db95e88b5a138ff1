/*
 * Lays the box out as coloured runs, then turns these into terminal bytes. message_box_runs wraps
 * the text, sizes and centres the box from the wrapped lines, and writes it row by row from the
 * top; message_box_bytes adds a cursor position and colour to each run. Widths are counted in
 * terminal columns, not bytes, so that the right frame lines up beside wide characters.
 */
#include "message_box.h"

#include <algorithm>
#include <vector>

#include "console/console.h"
#include "console/text.h"
#include "console/vt_renderer.h"

namespace gulu {

namespace {

constexpr std::uint16_t frame_colour = 0x70;    // black on grey
constexpr std::uint16_t caption_colour = 0x1F;  // white on blue
constexpr std::uint16_t info_colour = 0x1F;
constexpr std::uint16_t error_colour = 0x4F;  // white on red
constexpr std::uint16_t button_colour = 0x1F;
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
    // Starts with one line, so an empty text still gives one empty row.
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
        // Breaks before any character that would pass the width, not at spaces: at width 8 with 7
        // used, a two-column character starts the next line.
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

}  // namespace

std::vector<BoxRun> message_box_runs(std::string_view text, std::string_view caption, unsigned type, int columns,
                                     int rows) {
    // The icon is a value in four bits, not a set of flags, so the whole field is compared: 0x30,
    // the Windows warning icon, also contains the bit of the error icon, 0x10.
    const bool has_icon = (type & 0xF0) == MB_ICONINFORMATION || (type & 0xF0) == MB_ICONERROR;
    const int icon = has_icon ? icon_width : 0;
    // Takes off the two frame columns, the padding on both sides and the icon: 80 columns with an
    // icon leave 80 - 2 - 4 - 5 = 69.
    const int widest_text = std::max(columns - 2 - 2 * padding - icon, 8);
    std::vector<std::string> lines = wrap(text, widest_text);
    // Seven rows are not text: three borders, the caption, two empty rows and the button. A window
    // of 30 rows shows at most 23 lines; the rest are cut off.
    const int most_lines = std::max(rows - 7, 1);
    if (static_cast<int>(lines.size()) > most_lines) lines.resize(static_cast<std::size_t>(most_lines));

    int text_width = 0;
    for (const std::string& l : lines) text_width = std::max(text_width, width_of(l));
    const int inner = std::min(std::max({icon + text_width, width_of(caption), width_of(button)}) + 2 * padding,
                               std::max(columns - 2, 1));
    const int height = static_cast<int>(lines.size()) + 7;
    // In 80 columns an inner width of 30 gives (80 - 30 - 2) / 2 = 24 columns on either side.
    const int left = std::max((columns - inner - 2) / 2, 0);
    const int top = std::max((rows - height) / 2, 0);

    std::vector<BoxRun> runs;
    int y = top;
    int x = left;
    auto put = [&](std::uint16_t colour, std::string run) {
        // Measured before the run is moved from.
        const int width = width_of(run);
        runs.push_back({x, y, colour, std::move(run)});
        x += width;
    };
    auto border = [&] {
        x = left;
        put(frame_colour, '+' + std::string(static_cast<std::size_t>(inner), '-') + '+');
        ++y;
    };
    // A row of the box: its content (runs written by `content`) padded to the inner width.
    auto row = [&](auto content) {
        x = left;
        put(frame_colour, "|");
        content();
        // The right frame belongs at left + 1 + inner. With left 24, inner 30 and 10 columns of
        // content, x is 35 and 20 blanks follow.
        put(frame_colour, blanks(left + 1 + inner - x));
        put(frame_colour, "|");
        ++y;
    };
    border();
    row([&] {
        put(caption_colour, std::string(1, ' ').append(caption).append(blanks(inner - 1 - width_of(caption))));
    });
    border();
    row([] {});
    for (std::size_t i = 0; i < lines.size(); ++i) {
        row([&] {
            put(frame_colour, blanks(padding));
            if (has_icon && i == 0) {
                const bool error = (type & 0xF0) == MB_ICONERROR;
                put(error ? error_colour : info_colour, error ? " X " : " i ");
                // The mark's three columns and these two make up icon_width, so the first line
                // starts level with the later ones.
                put(frame_colour, "  ");
            } else {
                put(frame_colour, blanks(icon));
            }
            put(frame_colour, lines[i]);
        });
    }
    row([] {});
    row([&] {
        put(frame_colour, blanks((inner - width_of(button)) / 2));
        put(button_colour, std::string(button));
    });
    border();
    // Empty runs say nothing.
    std::erase_if(runs, [](const BoxRun& r) { return r.text.empty(); });
    return runs;
}

std::string message_box_bytes(std::string_view text, std::string_view caption, unsigned type, int columns, int rows) {
    // Hides the cursor; the closing reset restores only the attributes, so it stays hidden after
    // these bytes.
    std::string out = "\x1b[?25l";
    for (const BoxRun& r : message_box_runs(text, caption, type, columns, rows)) {
        // Terminal positions count from 1 and name the row first.
        out += "\x1b[" + std::to_string(r.y + 1) + ';' + std::to_string(r.x + 1) + 'H';
        out += sgr_for(r.attribute);
        out += r.text;
    }
    return out + "\x1b[0m";
}

}  // namespace gulu
