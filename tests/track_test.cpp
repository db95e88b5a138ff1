// The shared track: how its rows look, hidden tiles, trap keys, and the frame loop.
#include <gtest/gtest.h>

#include "levels/common/track.h"
#include "tests/virtual_console.h"

namespace gulu {
namespace {

using namespace track;

const HANDLE hOut = GetStdHandle(STD_OUTPUT_HANDLE);

// Cell 2 holds a spike, cell 5 a spring and cell 10 the door. The true in each tile makes it
// hidden: it is drawn only while the player stands on it.
State eleven_cells() {
    State t;
    t.map = "00300100002";
    t.door = t.last();
    t.tiles = {{'3', glyph::spike, true}, {'1', glyph::spring, true}};
    return t;
}

// Glyphs are two columns wide, but an empty cell in the player row is a single space. The door
// therefore starts at column 2 + 9 = 11, while the ground below spans 11 * 2 = 22 columns.
TEST(TrackRows, PlayerNineSpacesAndDoorOverElevenGreenGround) {
    VirtualConsole vc;
    State t = eleven_cells();
    draw_player_row(hOut, t);
    draw_ground_row(hOut, t);
    // The ground row does not end its own line, unlike the player row, so this line end is what
    // brings the cursor to row 2.
    out << std::endl;
    EXPECT_EQ(vc.row(0), "我         门");
    EXPECT_EQ(vc.row(1), "地地地地地地地地地地地");
    EXPECT_EQ(vc.attribute_at(0, 0), 7);
    EXPECT_EQ(vc.attribute_at(11, 0), FOREGROUND_BLUE);
    for (int x = 0; x < 22; x += 2) EXPECT_EQ(vc.attribute_at(x, 1), FOREGROUND_GREEN) << x;
    EXPECT_EQ(vc.cursor_y(), 2);
}

TEST(TrackRows, HiddenTilesShowOnlyUnderThePlayer) {
    struct Case {
        int player;
        const char* row;
        // -1 means no tile is visible in that case, and the attribute check is skipped.
        int tile_column;
        WORD tile_attribute;
    };
    const Case cases[] = {
        {1, " 我        门", -1, 0},
        {2, "  刺       门", 2, 7},
        {5, "     弹    门", 5, FOREGROUND_RED | FOREGROUND_GREEN},
        {6, "      我   门", -1, 0},
    };
    for (const Case& c : cases) {
        VirtualConsole vc;
        State t = eleven_cells();
        t.player = c.player;
        draw_player_row(hOut, t);
        EXPECT_EQ(vc.row(0), c.row) << "player on " << c.player;
        if (c.tile_column >= 0) {
            EXPECT_EQ(vc.attribute_at(c.tile_column, 0), c.tile_attribute);
        }
    }
}

TEST(TrackRows, VisibleTilesDoorAnywhereAndPlayerOffTheRow) {
    VirtualConsole vc;
    State t;
    t.map = "0010000000002";
    t.door = 1;  // a door that is not on the last cell
    t.tiles = {{'1', glyph::milk_dragon}};
    t.player = 14;  // beyond the last cell: not drawn
    draw_player_row(hOut, t);
    // Cell 0 is one space, the door fills columns 1 and 2, and the tile starts at column 3. The
    // door follows t.door: the '2' at the end of the map draws nothing here.
    EXPECT_EQ(vc.row(0), " 门奶");
    EXPECT_EQ(vc.attribute_at(1, 0), FOREGROUND_BLUE);
    EXPECT_EQ(vc.attribute_at(3, 0), FOREGROUND_RED | FOREGROUND_GREEN);
    EXPECT_EQ(vc.cursor_y(), 1);  // the row still ends with a line end
}

// Cells 5 to 9 are spikes, so they cover columns 10 to 19 and ground resumes at 20. The '1' in
// cell 4 has no ground tile and stays plain ground.
TEST(TrackRows, GroundTilesReplaceTheGroundInTheirOwnAttribute) {
    VirtualConsole vc;
    State t;
    t.map = "0000122222000";
    t.ground_tiles = {{'2', glyph::spike}};
    draw_ground_row(hOut, t);
    // The extra letter takes whatever attribute is in force after the row, at column 13 * 2 = 26.
    out << "x" << std::flush;
    EXPECT_EQ(vc.row(0), "地地地地地刺刺刺刺刺地地地x");
    EXPECT_EQ(vc.attribute_at(8, 0), FOREGROUND_GREEN);
    EXPECT_EQ(vc.attribute_at(10, 0), 7);
    EXPECT_EQ(vc.attribute_at(20, 0), FOREGROUND_GREEN);
    EXPECT_EQ(vc.attribute_at(26, 0), 7);  // colorclear after the row
}

// Unlike draw_ground_row, fill_row does not restore the default colour, so a caller that prints
// next must do so itself.
TEST(TrackRows, FillRowLeavesItsAttributeInForce) {
    VirtualConsole vc;
    State t;
    t.map = "000";
    fill_row(hOut, t, glyph::ground);
    out << "x" << std::flush;
    EXPECT_EQ(vc.attribute_at(6, 0), FOREGROUND_GREEN);
}

TEST(TrackKeys, TrapKeysClearTheirCellForGoodAndResetKeepsTheMap) {
    VirtualConsole vc;
    // Down at time 0 only: the first clear_traps sees the key, and the 2000 ms pause in trap takes
    // the clock past its release.
    vc.hold('1', 0, 1);
    State t = eleven_cells();
    t.trap_keys = {{'1', 2}, {'9', 5}};
    t.player = 7;
    clear_traps(t);
    // Key '1' clears cell 2; key '9' is up, so cell 5 keeps its spring.
    EXPECT_EQ(t.map, "00000100002");
    trap(t, {"痛!"}, 2000);
    EXPECT_EQ(t.player, 0);
    EXPECT_EQ(t.map, "00000100002");
    EXPECT_EQ(vc.now(), 2000);
    EXPECT_EQ(vc.row(0), "痛!");
    clear_traps(t);  // nothing down now
    EXPECT_EQ(t.map, "00000100002");
}

// D held from the start: the loop ends once the player reaches the last cell,
// before that frame is drawn, and leaves the previous frame on screen.
TEST(TrackLoop, EndTestLeavesTheLastCellUndrawn) {
    VirtualConsole vc;
    vc.hold('D', 0, 100000);
    State t;
    t.map = "00002";
    t.door = t.last();
    Frame f;
    f.empty_lines = true;
    f.play = [&] {
        // Each frame is drawn before this moves the player. The fourth frame shows cell 3, then
        // the step to cell 4 ends the loop without another sleep or clear, which is why that
        // picture remains.
        if (key_down('D')) ++t.player;
        return Step::next;
    };
    run(hOut, t, f);
    EXPECT_EQ(t.player, 4);
    EXPECT_EQ(vc.now(), 30);  // frames on cells 0, 1, 2 slept; the fourth ended at once
    EXPECT_EQ(vc.count("\f"), 3);
    EXPECT_EQ(vc.screen(), "\n\n   我门\n地地地地地");
}

TEST(TrackLoop, StepsRunInOrderAndPlayDecidesTheEnd) {
    VirtualConsole vc;
    State t;
    t.map = "0000";
    std::string order;
    int frames = 0;
    Frame f;
    f.ends_first = [&] {
        order += 'E';
        return false;
    };
    f.map_keys = [&] { order += 'M'; };
    f.key_help = [&] { order += 'H'; };
    f.rows_above = [&] { order += 'R'; };
    f.player_row = [&] { order += 'P'; };
    f.ground_row = [&] { order += 'G'; };
    f.play = [&] {
        order += 'Y';
        ++frames;
        // Step::again starts the next frame without the delay, the after_delay hook or the clear;
        // Step::next does all three; Step::end leaves at once. Hence one 'A', one sleep and one
        // clear in three frames.
        return frames == 1 ? Step::again : frames == 2 ? Step::next : Step::end;
    };
    f.delay = 30;
    f.after_delay = [&] { order += 'A'; };
    run(hOut, t, f);
    EXPECT_EQ(order,
              "EMHRPGY"
              "EMHRPGYA"
              "EMHRPGY");
    EXPECT_EQ(vc.sleeps(), std::vector<std::uint32_t>{30});
    EXPECT_EQ(vc.count("\f"), 1);
}

TEST(TrackLoop, EndTestAtTheTopLeavesAnEmptyScreen) {
    VirtualConsole vc;
    vc.hold('S', 20, 1000);
    State t;
    t.map = "000";
    Frame f;
    // Tested before anything is drawn. The frames at 0 and 10 ms are drawn and cleared again, and
    // the test at 20 ms finds the key down and leaves the screen blank.
    f.ends_first = [] { return key_down('S'); };
    f.ends_at_last_cell = false;
    run(hOut, t, f);
    EXPECT_EQ(vc.now(), 20);
    EXPECT_EQ(vc.screen(), "");
}

}  // namespace
}  // namespace gulu
