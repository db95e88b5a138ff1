// The Windows console's cells from the screen model, and the one write per
// frame: what the console is sent, never more than what changed.
#include <gtest/gtest.h>

#include <string>

#include "console/text.h"
#include "console/windows/frame.h"

namespace gulu::win {
namespace {

// What one console cell should hold: its UTF-16 unit and its full attribute word, including the
// leading or trailing half flag where there is one.
struct Expect {
    wchar_t ch;
    WORD attribute;
};

// Decodes from offset 0 and draws once, so a longer string puts down only its first character. The
// width comes from the caller, which lets a test give a sign two columns whatever Unicode says
// about it.
void put(ScreenModel& m, const std::string& glyph, int width) {
    std::size_t n = 0;
    m.put(utf8_decode(glyph, 0, &n), width);
}

TEST(WindowsCells, EachModelCellIsOneConsoleCell) {
    struct Case {
        const char* what;
        void (*draw)(ScreenModel&);
        // Only the columns listed here are compared; a case may stop before the end of the
        // ten-column row.
        std::vector<Expect> cells;  // from column 0
    };
    const Case cases[] = {
        {"ASCII in its colour",
         [](ScreenModel& m) {
             m.set_attribute(0x1E);
             put(m, "o", 1);
             put(m, "k", 1);
         },
         {{L'o', 0x1E}, {L'k', 0x1E}, {L' ', 7}}},
        {"a wide character is a leading half and a blank trailing half",
         [](ScreenModel& m) {
             m.set_attribute(4);
             put(m, "咕", 2);
             put(m, "!", 1);
         },
         {{L'咕', 4 | COMMON_LVB_LEADING_BYTE}, {L' ', 4 | COMMON_LVB_TRAILING_BYTE}, {L'!', 4}}},
        {"a sign the game counts wide but Unicode draws narrow is the sign and a blank",
         [](ScreenModel& m) {
             put(m, "×", 2);
             put(m, "√", 2);
         },
         {{L'×', 7}, {L' ', 7}, {L'√', 7}, {L' ', 7}}},
        {"the right half left over when ASCII overwrote a wide character is a blank",
         [](ScreenModel& m) {
             // The wide character fills columns 0 and 1, then "a" takes column 0 alone. Column 1
             // must lose its trailing-half flag but keep colour 7, the one it was drawn in, not
             // the 2 set for the "a".
             put(m, "咕", 2);
             m.move_cursor(0, 0);
             m.set_attribute(2);
             put(m, "a", 1);
         },
         {{L'a', 2}, {L' ', 7}}},
        {"past the Basic Plane a cell shows the replacement character",
         [](ScreenModel& m) { put(m, "😀", 2); },
         {{0xFFFD, 7}, {L' ', 7}}},
    };
    for (const Case& c : cases) {
        ScreenModel m(10, 2);
        c.draw(m);
        const std::vector<CHAR_INFO> row = row_cells(m, 0);
        // Stops the test here on a wrong length, since the loop below indexes the row without a
        // bounds check.
        ASSERT_EQ(row.size(), 10u);
        for (std::size_t x = 0; x < c.cells.size(); ++x) {
            EXPECT_EQ(row[x].Char.UnicodeChar, c.cells[x].ch) << c.what << ", column " << x;
            EXPECT_EQ(row[x].Attributes, c.cells[x].attribute) << c.what << ", column " << x;
        }
    }
}

// Each update is measured against the one before it, so the order of the steps matters: update()
// both returns the difference and records it as what the console now holds.
TEST(WindowsFrame, OnlyTheChangedRectangleIsWritten) {
    ScreenModel m(20, 5);
    Frame frame(20, 5);
    std::optional<Frame::Update> first = frame.update(m);
    ASSERT_TRUE(first);  // the console's cells are unknown at first: all of them
    EXPECT_EQ(first->cells.size(), 100u);
    EXPECT_FALSE(frame.update(m)) << "nothing changed, nothing written";

    m.move_cursor(5, 3);
    put(m, "x", 1);
    std::optional<Frame::Update> one = frame.update(m);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->region.Left, 5);
    EXPECT_EQ(one->region.Right, 5);
    EXPECT_EQ(one->region.Top, 3);
    EXPECT_EQ(one->region.Bottom, 3);
    EXPECT_EQ(one->cells[0].Char.UnicodeChar, L'x');

    // Two far apart changes: one write of the rectangle that holds both.
    m.move_cursor(1, 0);
    put(m, "a", 1);
    m.move_cursor(10, 4);
    put(m, "b", 1);
    std::optional<Frame::Update> two = frame.update(m);
    ASSERT_TRUE(two);
    // The changes at (1,0) and (10,4) span columns 1 to 10 and rows 0 to 4, both ends included: 10
    // by 5 makes the 50 cells expected below.
    EXPECT_EQ(two->region.Left, 1);
    EXPECT_EQ(two->region.Right, 10);
    EXPECT_EQ(two->region.Top, 0);
    EXPECT_EQ(two->region.Bottom, 4);
    EXPECT_EQ(two->cells.size(), 50u);

    // A colour change alone is a change.
    m.move_cursor(1, 0);
    // The glyph at (1,0) is already "a" from the step before, so the attribute is the only
    // difference left to find.
    m.set_attribute(0x4F);
    put(m, "a", 1);
    std::optional<Frame::Update> colour = frame.update(m);
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->cells.size(), 1u);
    EXPECT_EQ(colour->cells[0].Attributes, 0x4F);
}

TEST(WindowsFrame, AWideCharacterIsNeverCutInHalf) {
    ScreenModel m(20, 2);
    Frame frame(20, 2);
    put(m, "咕", 2);
    frame.update(m);
    // Same glyph, only the right half's colour changes: both halves go.
    m.move_cursor(0, 0);
    m.set_attribute(7);
    // The trailing cell is a blank with attribute 7 both before and after, so a plain cell
    // comparison would find column 0 alone changed. The region has to be widened to column 1 to
    // keep the pair together.
    put(m, "噜", 2);
    std::optional<Frame::Update> u = frame.update(m);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->region.Left, 0);
    EXPECT_EQ(u->region.Right, 1);
}

// A clear or recolour can reach the console by a fill instead of a cell write. The frame's record
// must then be told, with the same attribute the model got, or the next update would send cells
// the console already holds.
TEST(WindowsFrame, FillsDoneByOtherMeansAreKnown) {
    ScreenModel m(20, 5);
    Frame frame(20, 5);
    put(m, "text", 1);
    frame.update(m);

    m.set_attribute(0x1B);
    m.clear();
    // Must name the attribute that was in force at clear(); with another one, all 100 cells would
    // count as different.
    frame.cleared(0x1B);
    EXPECT_FALSE(frame.update(m)) << "a clear by fill needs no write";

    put(m, "A", 1);
    // The "A" has not been sent yet when the colours change. recoloured() may therefore bring only
    // the colours of the record up to date, not its characters, so that exactly one cell is still
    // due.
    m.recolour(0x4A);
    frame.recoloured(0x4A);
    std::optional<Frame::Update> u = frame.update(m);
    ASSERT_TRUE(u) << "the new character still goes";
    EXPECT_EQ(u->cells.size(), 1u);

    // After forget() the record counts as unknown again, so the whole 20 by 5 screen is sent
    // although the model has not changed.
    frame.forget();
    std::optional<Frame::Update> all = frame.update(m);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->cells.size(), 100u);
}

}  // namespace
}  // namespace gulu::win
