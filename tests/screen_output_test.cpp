// What the renderer sends: only what changed, and the same picture as a whole
// repaint after any sequence of screen operations; explicit console colours;
// erase where the terminal fills with the colour and painting where it does
// not; the screen model's bounded size.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

extern "C" {
#include <vterm.h>
}

#include "console/backend.h"
#include "common/stand_ins.h"
#include "console/null_backend.h"
#include "console/text.h"
#include "console/vt_renderer.h"
#include "levels/levels.h"
#include "tests/screen_player.h"
#include "tests/virtual_console.h"

namespace gulu {
namespace {

// A libvterm screen fed directly, to compare cells and colours exactly.
class Screen {
public:
    Screen(int columns, int rows) : columns_(columns), rows_(rows), vt_(vterm_new(rows, columns)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~Screen() { vterm_free(vt_); }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
    VTermScreenCell cell(int x, int y) const {
        VTermScreenCell c;
        vterm_screen_get_cell(screen_, VTermPos{y, x}, &c);
        return c;
    }
    // Everything a player can see, cell by cell, with the cursor.
    std::string dump() const {
        std::string all;
        for (int y = 0; y < rows_; ++y)
            for (int x = 0; x < columns_; ++x) {
                const VTermScreenCell c = cell(x, y);
                if (c.chars[0] == static_cast<std::uint32_t>(-1)) {  // right half: drawn with its left half
                    all += "+ ";
                    continue;
                }
                utf8_append(all, c.chars[0] ? c.chars[0] : U' ');  // erased or written, a blank is a blank
                all += std::to_string(c.width) + colour(c.fg) + '/' + colour(c.bg) + ' ';
            }
        VTermPos pos;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return all + "cursor " + std::to_string(pos.col) + ',' + std::to_string(pos.row);
    }
    static std::string colour(const VTermColor& c) {
        if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return "default";
        if (VTERM_COLOR_IS_INDEXED(&c)) return std::to_string(c.indexed.idx);
        return std::to_string(c.rgb.red) + ':' + std::to_string(c.rgb.green) + ':' + std::to_string(c.rgb.blue);
    }

private:
    int columns_, rows_;
    VTerm* vt_;
    VTermScreen* screen_;
};

// The console window the plain way, every cell touched by every clear: what
// the screen model must always hold.
struct PlainWindow {
    PlainWindow(int columns, int rows)
        : columns(columns), rows(rows), cells(static_cast<std::size_t>(columns * rows)) {}
    Cell& at(int x, int y) { return cells[static_cast<std::size_t>(y * columns + x)]; }
    void new_line() {
        x = 0;
        if (y + 1 < rows) {
            ++y;
            return;
        }
        std::move(cells.begin() + columns, cells.end(), cells.begin());
        std::fill(cells.end() - columns, cells.end(), Cell{U' ', attribute});
    }
    void put(char32_t c, int width) {
        if (x + width > columns) new_line();
        at(x, y) = {c, attribute};
        if (width == 2 && x + 1 < columns) at(x + 1, y) = {0, attribute};
        x += width;
        if (x >= columns) new_line();
    }
    int columns, rows, x = 0, y = 0;
    std::uint16_t attribute = 7;
    std::vector<Cell> cells;
};

// One random screen operation, as the console layer makes them, on the model
// and on the plain window.
void random_operation(ScreenModel& m, PlainWindow& plain, std::mt19937& random) {
    static const char32_t glyphs[] = {U'a', U' ', U'地', U'我', U'×', U'√', U'|', U'\a'};
    static const std::uint16_t attributes[] = {7, 2, 0x1B, 0x4A, 15, 0xC0};
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    switch (pick(12)) {
        case 0:
            m.move_cursor(pick(m.columns()), pick(m.rows()));
            plain.x = m.cursor_x();
            plain.y = m.cursor_y();
            break;
        case 1:
            plain.attribute = attributes[pick(6)];
            m.set_attribute(plain.attribute);
            break;
        case 2:
            m.new_line();
            plain.new_line();
            break;
        case 3:
            if (pick(3) == 0) {
                m.clear();
                std::fill(plain.cells.begin(), plain.cells.end(), Cell{U' ', plain.attribute});
                plain.x = plain.y = 0;
            }
            break;
        case 4:
            if (pick(4) == 0) {
                plain.attribute = attributes[pick(6)];
                m.recolour(plain.attribute);
                for (Cell& c : plain.cells) c.attribute = plain.attribute;
            }
            break;
        case 5: m.set_caret(pick(2) == 0); break;
        default: {
            const char32_t c = glyphs[pick(8)];
            m.put(c, console_columns(c));
            plain.put(c, console_columns(c));
        }
    }
}

// After any sequence of operations, the model holds what the plain window
// holds, and the screen fed the changes shows the same as a screen fed a
// whole repaint each time.
TEST(Renderer, ChangesShowTheSameAsWholeRepaintsAfterAnyOperations) {
    const TerminalTraits kinds[] = {{true, false}, {false, false}, {true, true}};
    for (const TerminalTraits& traits : kinds) {
        for (unsigned seed = 1; seed <= 150; ++seed) {
            std::mt19937 random(seed);
            const int columns = 3 + static_cast<int>(random() % 10), rows = 1 + static_cast<int>(random() % 5);
            ScreenModel model(columns, rows);
            PlainWindow plain(columns, rows);
            VtRenderer changes(traits), whole(traits);
            Screen changed(columns, rows), repainted(columns, rows);
            for (int step = 0; step < 80; ++step) {
                random_operation(model, plain, random);
                for (int y = 0; y < rows; ++y)
                    for (int x = 0; x < columns; ++x)
                        ASSERT_EQ(model.cell(x, y), plain.at(x, y))
                            << "seed " << seed << " step " << step << " at " << x << "," << y;
                ASSERT_EQ(model.cursor_x(), plain.x);
                ASSERT_EQ(model.cursor_y(), plain.y);
                if (random() % 3 != 0) continue;
                const std::string frame = changes.render(model);
                for (unsigned char b : frame) ASSERT_TRUE(b >= 0x20 || b == 0x1b || b == '\r' || b == '\n') << int(b);
                changed.feed(frame);
                whole.invalidate();
                repainted.feed(whole.render(model));
                ASSERT_EQ(changed.dump(), repainted.dump())
                    << "seed " << seed << " step " << step << " bce " << traits.back_colour_erase;
            }
        }
    }
}

// A frame's text goes into the model a run at a time: the run must hold
// exactly what its characters put one by one hold (cells, cursor, what is
// used and what changed), and stop only where one by one would do more than
// put a character on the line.
TEST(ScreenModel, ARunPutAtOnceHoldsWhatItsCharactersPutOneByOneHold) {
    static const char* const pieces[] = {"a", " ", "地", "我", "×", "\a", "\n", "\r", "\xFF", "\xE5", "\xE5\x9C"};
    const auto same_span = [](ScreenModel::Span a, ScreenModel::Span b) {
        return a.empty() ? b.empty() : a.from == b.from && a.to == b.to;
    };
    for (unsigned seed = 1; seed <= 300; ++seed) {
        std::mt19937 random(seed);
        const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        ScreenModel at_once(2 + pick(10), 1 + pick(4));
        at_once.move_cursor(pick(at_once.columns()), pick(at_once.rows()));
        at_once.set_attribute(static_cast<std::uint16_t>(pick(2) == 0 ? 7 : 0x1B));
        at_once.forget_changes();
        ScreenModel one_by_one = at_once;
        std::string text;
        for (int i = pick(12); i > 0; --i) text += pieces[pick(11)];
        const std::size_t taken = at_once.put_in_line(text);
        ASSERT_LE(taken, text.size()) << "seed " << seed;
        for (std::size_t pos = 0, n = 0; pos < taken; pos += n) {
            const char32_t c = utf8_decode(text, pos, &n);
            one_by_one.put(c, console_columns(c));
        }
        if (taken < text.size()) {
            // Where it stopped, one by one would end or wrap the line, or wait for the rest.
            const auto lead = static_cast<unsigned char>(text[taken]);
            std::size_t n = 0;
            const char32_t c = utf8_decode(text, taken, &n);
            const bool unfinished = lead >= 0xC0 && taken + utf8_length(lead) > text.size();
            EXPECT_TRUE(c == '\n' || c == '\r' || unfinished ||
                        at_once.cursor_x() + console_columns(c) >= at_once.columns())
                << "seed " << seed << " stopped at byte " << taken;
        }
        ASSERT_EQ(at_once.cursor_x(), one_by_one.cursor_x()) << "seed " << seed;
        ASSERT_EQ(at_once.cursor_y(), one_by_one.cursor_y()) << "seed " << seed;
        EXPECT_EQ(at_once.used_rows(), one_by_one.used_rows()) << "seed " << seed;
        EXPECT_TRUE(same_span(at_once.changed_rows(), one_by_one.changed_rows())) << "seed " << seed;
        for (int y = 0; y < at_once.rows(); ++y) {
            EXPECT_EQ(at_once.used(y), one_by_one.used(y)) << "seed " << seed << " row " << y;
            EXPECT_TRUE(same_span(at_once.changed(y), one_by_one.changed(y))) << "seed " << seed << " row " << y;
            for (int x = 0; x < at_once.columns(); ++x)
                ASSERT_EQ(at_once.cell(x, y), one_by_one.cell(x, y)) << "seed " << seed << " at " << x << "," << y;
        }
    }
}

TEST(Renderer, EveryCellInExplicitConsoleColoursAndTheConsolesOwnRgbInTrueColour) {
    struct Case {
        std::uint16_t attribute;
        int fg_index, bg_index;  // ANSI colour numbers
    };
    const Case cases[] = {{7, 7, 0}, {0x1B, 14, 4}, {0x4A, 10, 1}, {15, 15, 0}, {0xC0, 0, 9}, {6, 3, 0}};
    for (const Case& c : cases) {
        ScreenModel model(4, 2);
        model.set_attribute(c.attribute);
        model.clear();
        model.put(U'x', 1);
        for (const bool true_colour : {false, true}) {
            VtRenderer renderer({true, true_colour});
            Screen screen(4, 2);
            screen.feed(renderer.render(model));
            const Rgb fg = console_palette[c.attribute & 15], bg = console_palette[c.attribute >> 4];
            const std::string rgb_fg = std::to_string(fg.r) + ':' + std::to_string(fg.g) + ':' + std::to_string(fg.b);
            const std::string rgb_bg = std::to_string(bg.r) + ':' + std::to_string(bg.g) + ':' + std::to_string(bg.b);
            for (int x : {0, 3}) {
                const VTermScreenCell cell = screen.cell(x, 1);
                EXPECT_EQ(Screen::colour(cell.fg), true_colour ? rgb_fg : std::to_string(c.fg_index)) << c.attribute;
                EXPECT_EQ(Screen::colour(cell.bg), true_colour ? rgb_bg : std::to_string(c.bg_index)) << c.attribute;
            }
        }
    }
    EXPECT_EQ(sgr_for(7), "\x1b[0;37;40m");
    EXPECT_EQ(sgr_for(0x1B, true), "\x1b[0;38;2;0;255;255;48;2;0;0;128m");
}

// Draws a track frame as the game does: clear, help lines, empty lines, the
// player row, the ground in green; then the frame delay.
void track_frame(int player) {
    const HANDLE hOut = GetStdHandle(STD_OUTPUT_HANDLE);
    cls();
    out << "A:向左走" << std::endl << "D:向右走" << std::endl << std::endl << std::endl;
    for (int cell = 0; cell < 13; ++cell) out << (cell == player ? "我" : cell == 12 ? "门" : "  ");
    out << std::endl;
    SetConsoleTextAttribute(hOut, FOREGROUND_GREEN);
    out << "地地地地地地地地地地地地地" << std::endl;
    colorclear(hOut);
    Sleep(10);
}

TEST(Renderer, IdleFramesWriteNothingAndAStepOnlyTheCellsThatChanged) {
    VirtualConsole vc;
    HideCursor();
    track_frame(3);
    const int writes = vc.writes();
    const std::size_t bytes = vc.bytes_sent();
    for (int i = 0; i < 20; ++i) track_frame(3);
    EXPECT_EQ(vc.writes(), writes);
    EXPECT_EQ(vc.bytes_sent(), bytes);

    track_frame(4);  // one step to the right
    EXPECT_EQ(vc.writes(), writes + 1);
    EXPECT_LE(vc.bytes_sent() - bytes, 24u);
    EXPECT_EQ(vc.row(4), "        我              门");
    EXPECT_EQ(vc.attribute_at(0, 5), FOREGROUND_GREEN);
}

// Level 10's flash recolours the whole window: where the terminal erases in
// the colour, a repaint costs the same at any size; elsewhere every cell is
// painted, and the clear after "color 1B" still shows blue.
TEST(Renderer, WholeWindowColoursEraseWithBackColourEraseAndPaintWithout) {
    struct Case {
        bool bce;
        int columns, rows;
    };
    const Case cases[] = {{true, 80, 24}, {true, 300, 90}, {false, 80, 24}, {false, 300, 90}};
    std::size_t bce_bytes[2] = {0, 0};
    for (const Case& c : cases) {
        VirtualConsole vc(c.columns, c.rows, {c.bce, false});
        out << "你个***居然不听我的劝!!!" << std::endl;
        Sleep(50);
        const std::size_t before = vc.bytes_sent();
        system("color 4A");
        Sleep(50);
        const std::size_t repaint = vc.bytes_sent() - before;
        if (c.bce)
            bce_bytes[c.columns == 80 ? 0 : 1] = repaint;
        else
            EXPECT_GT(repaint, static_cast<std::size_t>(c.columns * c.rows)) << c.columns;
        system("color 1B");
        cls();
        out << "x" << std::flush;
        for (auto [x, y] : {std::pair{0, 1}, {c.columns - 1, 0}, {c.columns - 1, c.rows - 1}})
            EXPECT_EQ(vc.attribute_at(x, y), 0x1B) << c.bce << " " << x << "," << y;
        EXPECT_EQ(vc.screen(), "x");
    }
    EXPECT_EQ(bce_bytes[0], bce_bytes[1]);
    EXPECT_LE(bce_bytes[0], 128u);
}

TEST(Renderer, LevelTenClearsInBlueAfterItsFlashOnATerminalWithoutBackColourErase) {
    VirtualConsole vc(120, 30, {false, false});
    vc.set_time_limit(15'000);
    ScreenPlayer player(vc, 6, [&](const TrackFrame& f) { return f.index == 0 ? "D" : ""; });
    try {
        case10(GetStdHandle(STD_OUTPUT_HANDLE), 2);
    } catch (const std::runtime_error&) {  // the idle track after the flash runs to the time limit
    }
    ASSERT_GE(player.frames().size(), 2u);
    EXPECT_EQ(player.frames()[0].window, 7);
    EXPECT_EQ(player.frames()[1].window, 0x1B);
}

TEST(ScreenModel, AWindowBiggerThanAnyTerminalIsTakenAtTheBoundedSize) {
    struct Case {
        int columns, rows, expected_columns, expected_rows;
    };
    const Case cases[] = {{65535, 65535, 1000, 500}, {0, -3, 1, 1}, {1000, 500, 1000, 500}, {80, 24, 80, 24}};
    for (const Case& c : cases) {
        ScreenModel m(c.columns, c.rows);
        EXPECT_EQ(m.columns(), c.expected_columns);
        EXPECT_EQ(m.rows(), c.expected_rows);
        m.move_cursor(c.columns, c.rows);
        m.put(U'地', 2);
        m.clear();
        EXPECT_EQ(m.cell(m.columns() - 1, m.rows() - 1), (Cell{U' ', 7}));
    }
    // Through the layer, as a terminal reporting 65535 x 65535 would install it.
    NullBackend backend;
    Backend* const previous = install_backend(&backend, 65535, 65535);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ASSERT_TRUE(GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info));
    EXPECT_EQ(info.dwSize.X, 1000);
    EXPECT_EQ(info.dwSize.Y, 500);
    Setpos(999, 499);
    out << "地图" << std::endl;
    cls();
    install_backend(previous, 120, 30);
}

}  // namespace
}  // namespace gulu
