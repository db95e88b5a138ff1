// Level 10: the milk dragon, its punished D, the meeting, the flash and the door.
#include <gtest/gtest.h>

#include "levels/levels.h"
#include "tests/screen_player.h"
#include "tests/virtual_console.h"

namespace gulu {
namespace {

constexpr int player_row = 6;  // key help, two empty lines, then the player row
constexpr const char* punished = "你个***居然不听我的劝!!!";
constexpr const char* meeting = "正在和奶龙交互中";
constexpr const char* regret = "但是,你个***居然不听我的劝!!!";

bool met(const VirtualConsole& vc) { return vc.count(regret) > 0; }

// The usual way through: A to the milk dragon, then D to the door.
std::string way_through(const VirtualConsole& vc) { return met(vc) ? "D" : "A"; }

void play(VirtualConsole& vc) {
    vc.set_time_limit(600'000);
    case10(GetStdHandle(STD_OUTPUT_HANDLE), 2);
}

TEST(Level10, TheWayThroughMeetsTheDragonOnTwoAndWalksThreeCellsToTheDoor) {
    VirtualConsole vc;
    std::vector<WORD> title, first_frame;
    vc.on_wait([&](std::uint32_t) {
        if (title.empty()) title = {vc.attribute_at(0, 0), vc.attribute_at(13, 0)};
    });
    ScreenPlayer player(vc, player_row, [&](const TrackFrame& f) {
        if (f.index == 0)  // dragon, door and ground of the first frame
            first_frame = {vc.attribute_at(2, player_row), vc.attribute_at(14, player_row),
                           vc.attribute_at(0, player_row + 1)};
        return way_through(vc);
    });
    play(vc);

    EXPECT_EQ(title, (std::vector<WORD>{BACKGROUND_RED | BACKGROUND_INTENSITY, BACKGROUND_RED | BACKGROUND_INTENSITY}));
    EXPECT_EQ(first_frame, (std::vector<WORD>{FOREGROUND_RED | FOREGROUND_GREEN, FOREGROUND_BLUE, FOREGROUND_GREEN}));

    // Seven frames of A from 9 reach 2; the frame that shows "我" on 2 ends with the meeting.
    EXPECT_EQ(player.cells(), (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 9, 10, 11}));
    const TrackFrame& on_dragon = player.frames()[7];
    EXPECT_EQ(on_dragon.lines[player_row], "  我         门");
    EXPECT_EQ(on_dragon.lines[0], "A:向左走");
    EXPECT_EQ(player.frames()[0].lines,
              (std::vector<std::string>{"A:向左走", "D:向右走", "规则1:不要向右走!", "规则2:不要和奶龙交互!", "", "",
                                        "  奶      我  门", "地地地地地地地地地地地地地"}));
    EXPECT_EQ(vc.count(meeting), 1);
    EXPECT_EQ(vc.count(punished), 1);  // only within the meeting's own line
    EXPECT_NE(vc.transcript().find("地地地地地地地地地地地地地\n\n正在和奶龙交互中\n奶龙:我是奶龙!\n你:我才是奶龙!\n"
                                   "奶龙:今夜星光闪闪,\n你:我爱你的心满满!\n\n" +
                                   std::string(regret) + "\n\f"),
              std::string::npos);
    // The door frame is never drawn: the ending stands under the frame on 11.
    const std::string ending = "\n  奶        我门\n地地地地地地地地地地地地地\n恭喜过关!\n\f";
    const std::string& text = vc.transcript();
    ASSERT_GT(text.size(), ending.size());
    EXPECT_EQ(text.substr(text.size() - ending.size()), ending);
    EXPECT_EQ(vc.transcript().rfind("第十关:我是奶龙\n\f", 0), 0u);
    EXPECT_EQ(vc.window_colours().size(), 100u);
    EXPECT_EQ(vc.screen(), "");
}

TEST(Level10, DBeforeTheMeetingFlashesFiftyRoundsAndLeavesTheWindowBlueUntilTheNextClear) {
    std::vector<std::pair<int, int>> expected_moves;
    {
        VirtualConsole fresh;  // the same unseeded sequence the level draws from
        for (int i = 0; i < 200; ++i) {
            const int y = rand() % 1080;
            expected_moves.emplace_back(rand() % 1920, y);
        }
    }
    VirtualConsole vc;
    ScreenPlayer player(vc, player_row, [&](const TrackFrame& f) { return f.index == 0 ? "D" : way_through(vc); });
    play(vc);

    const std::size_t first_message = vc.transcript().find(punished);
    ASSERT_NE(first_message, std::string::npos);
    EXPECT_LT(first_message, vc.transcript().find(meeting));
    EXPECT_EQ(player.cells()[0], 9);
    EXPECT_EQ(player.cells()[1], 9);  // back on the start cell after the flash
    EXPECT_GE(player.frames()[1].at - player.frames()[0].at, 5000);

    std::vector<std::uint16_t> one_flash;
    for (int i = 0; i < 50; ++i) one_flash.insert(one_flash.end(), {0x4A, 0x1B});
    std::vector<std::uint16_t> both = one_flash;
    both.insert(both.end(), one_flash.begin(), one_flash.end());
    EXPECT_EQ(vc.window_colours(), both);  // the punishment's flash, then the meeting's
    EXPECT_EQ(vc.pointer_moves(), expected_moves);
    for (auto [x, y] : vc.pointer_moves()) {
        EXPECT_LT(x, 1920);
        EXPECT_LT(y, 1080);
    }

    // The frame after the flash is drawn on a window cleared in "color 1B";
    // that frame's colorclear makes the next clear grey on black again.
    EXPECT_EQ(player.frames()[0].window, 7);
    EXPECT_EQ(player.frames()[1].window, 0x1B);
    EXPECT_EQ(player.frames()[2].window, 7);
}

TEST(Level10, AAndDTogetherAfterTheMeetingKeepThePlayerOnTheDragonsCell) {
    VirtualConsole vc;
    int frames_on_two = 0;
    ScreenPlayer player(vc, player_row, [&](const TrackFrame& f) -> std::string {
        if (!met(vc)) return "A";
        if (f.cell == 2 && ++frames_on_two < 5) return "AD";
        return frames_on_two > 0 ? "D" : "A";  // after five frames on 2: off to the door
    });
    play(vc);

    const std::vector<int> cells = player.cells();
    // 9 → 2 and the meeting; back from 9 to 2 by A; four frames of A and D stay on 2.
    std::vector<int> expected = {9, 8, 7, 6, 5, 4, 3, 2, 9, 8, 7, 6, 5,  4, 3,
                                 2, 2, 2, 2, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    EXPECT_EQ(cells, expected);
    EXPECT_EQ(vc.count(meeting), 1);
}

TEST(Level10, AOnCellOneWouldWrapButTheDragonSendsThePlayerBackFirst) {
    VirtualConsole vc;
    ScreenPlayer player(vc, player_row, [&](const TrackFrame&) { return vc.count(meeting) < 2 ? "A" : "D"; });
    play(vc);
    // After the first meeting, walking left meets the dragon again: cells 0 and 1 are never reached.
    for (int cell : player.cells()) EXPECT_GE(cell, 2);
    EXPECT_EQ(vc.count(meeting), 2);
    EXPECT_EQ(vc.window_colours().size(), 200u);
}

}  // namespace
}  // namespace gulu
