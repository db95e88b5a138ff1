// Level 12 (boss): the three caves, the herring can, the cat behind the button,
// the stick and the sneak.
#include <gtest/gtest.h>

#include <array>

#include "levels/levels.h"
#include "tests/screen_player.h"
#include "tests/virtual_console.h"

namespace gulu {
namespace {

// Key help (five lines and an empty one), ceiling, button row, then the player row.
constexpr int player_row = 8;
constexpr const char* herring = "你被奶龙安插的鲱鱼罐头震慑了";
constexpr const char* cat_scene = "正在和山顶洞喵交互中";
constexpr const char* victory = "你传送到了阴曹地府,对奶龙进行了一顿鞭打\n奶龙的***被你吃了\n恭喜过关\n\f";
constexpr const char* zombie = "你被奶龙的变色技能魅惑变成了僵尸\n\f";

// Tells the stages apart by the third line of their key help. Whole lines are compared, because
// stage 2's text is also the beginning of stage 1's. A short or unknown frame gives 0, so a caller
// must check before using stage - 1 as an index.
int stage_of(const TrackFrame& f) {
    if (f.lines.size() < 3) return 0;
    if (f.lines[2] == "W:顶开关(加速跑)") return 1;
    if (f.lines[2] == "W:顶开关") return 2;
    return f.lines[2] == "S:潜行" ? 3 : 0;
}

using Scripts = std::array<std::vector<std::string>, 3>;

// Both arrays are indexed by stage - 1 and grow together, one entry per polled frame.
struct Played {
    std::array<std::vector<int>, 3> cells;  // per stage, the frames that poll keys
    std::array<std::vector<TrackFrame>, 3> frames;
};

// Keys per stage and frame; "D" once a stage's script has run out.
Played play(VirtualConsole& vc, const Scripts& scripts) {
    Played played;
    ScreenPlayer player(vc, player_row, [&](const TrackFrame& f) {
        const int stage = stage_of(f);
        EXPECT_NE(stage, 0) << "frame " << f.index;
        if (stage == 0) return std::string();
        auto& seen = played.frames[stage - 1];
        seen.push_back(f);
        played.cells[stage - 1].push_back(f.cell);
        const auto& script = scripts[stage - 1];
        // One run passes through the three stages, so the key is chosen by the frame's place
        // within its own stage, not by f.index.
        const std::size_t i = seen.size() - 1;
        return i < script.size() ? script[i] : std::string("D");
    });
    vc.set_time_limit(600'000);
    case11(GetStdHandle(STD_OUTPUT_HANDLE), 3);
    return played;
}

// repeat("D", 6, {"W"}) gives six D and then W, which makes W the key of the frame on cell 6.
// frames must not be negative, since the cast would turn it into a huge size.
std::vector<std::string> repeat(const char* keys, int frames, std::initializer_list<const char*> then = {}) {
    std::vector<std::string> all(static_cast<std::size_t>(frames), keys);
    all.insert(all.end(), then.begin(), then.end());
    return all;
}

// Both ends are included: walk(0, 11) is the twelve cells of a plain walk, whose next step to 12
// ends the stage.
std::vector<int> walk(int from, int to) {
    std::vector<int> cells;
    for (int c = from; c <= to; ++c) cells.push_back(c);
    return cells;
}

// The can is on cell 8 and W moves 2, so W from 6 lands on it and W from 7 clears it. The message
// comes once per turn spent there: eight D and two empty frames give three.
TEST(Level12, StageOneTheFakeButtonAndTheHerringCan) {
    struct Case {
        const char* name;
        std::vector<std::string> script;
        std::vector<int> cells;
        int herrings;
    };
    const Case cases[] = {
        {"D all the way: walking onto the can", {}, walk(0, 11), 1},
        {"D and W together move 3", repeat("DW", 4), {0, 3, 6, 9}, 0},
        {"W from 6 lands on the can", repeat("D", 6, {"W"}), {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11}, 1},
        {"W from 7 jumps over it", repeat("D", 7, {"W"}), {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11}, 0},
        {"standing on it repeats the message",
         repeat("D", 8, {"", ""}),
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 8, 8, 9, 10, 11},
         3},
        {"A at 0 stays, W from 10 ends the stage",
         repeat("A", 2, {"D", "D", "D", "D", "D", "D", "D", "D", "D", "D", "W"}),
         {0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         1},
    };
    for (const Case& c : cases) {
        VirtualConsole vc;
        // The empty scripts let the other two stages run on D alone, so only stage 1 varies.
        const Played played = play(vc, {{c.script, {}, {}}});
        EXPECT_EQ(played.cells[0], c.cells) << c.name;
        EXPECT_EQ(vc.count(herring), c.herrings) << c.name;
        // Equal to the bare count above, this shows that each message stands directly under the
        // ground and is followed by an empty line.
        EXPECT_EQ(vc.count(std::string("地地地地地地地地地地地地地\n") + herring + "\n\n"), c.herrings) << c.name;
        EXPECT_EQ(played.cells[1], walk(0, 11)) << c.name;  // the next stage always follows
    }
}

// W acts by cell: on 0 it calls the cat and the player stays, elsewhere it puts the player on 10.
// In the last case DW on 11 ends the stage, because D reaches 12 first; with W handled first there
// would be another frame on 10.
TEST(Level12, StageTwoTheButtonCallsTheCatAndWElsewhereJumps) {
    struct Case {
        const char* name;
        std::vector<std::string> script;
        std::vector<int> cells;
        int cat_scenes;
    };
    const Case cases[] = {
        {"no W: no cat", {}, walk(0, 11), 0},
        {"W on the button: the cat comes to 8, the player stays on 0",
         {"W", "W"},
         {0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
         1},
        {"standing on the cat repeats the scene",
         {"W", "D", "D", "D", "D", "D", "D", "D", "D", "", ""},
         {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 8, 8, 9, 10, 11},
         3},
        {"W elsewhere jumps to 10, over the cat", {"W", "D", "W"}, {0, 0, 1, 10, 11}, 0},
        {"reaching 12 ends the stage before W", {"D", "W", "D", "DW"}, {0, 1, 10, 11}, 0},
    };
    for (const Case& c : cases) {
        VirtualConsole vc;
        const Played played = play(vc, {{{}, c.script, {}}});
        EXPECT_EQ(played.cells[1], c.cells) << c.name;
        EXPECT_EQ(vc.count(cat_scene), c.cat_scenes) << c.name;
        EXPECT_EQ(played.cells[2], walk(0, 11)) << c.name;
    }
}

TEST(Level12, TheCatOnItsCellAndItsScene) {
    VirtualConsole vc;
    const Played played = play(vc, {{{}, {"W"}, {}}});
    const std::vector<TrackFrame>& stage2 = played.frames[1];
    ASSERT_GE(stage2.size(), 2u);
    EXPECT_EQ(stage2[0].lines[player_row], "我            ");
    EXPECT_EQ(stage2[1].lines[player_row], "我       喵    ");
    EXPECT_EQ(stage2[1].lines[7], "按            ");
    // The scene follows the move onto 8 before a new frame is drawn, so the frame above it still
    // shows the player on 7, beside the cat.
    EXPECT_NE(
        vc.transcript().find("       我喵    \n地地地地地地地地地地地地地\n\n正在和山顶洞喵交互中\n喵:喵!喵喵喵喵?\n"
                             "你:请问你有看到一个奶龙吗?\n喵:喵!嗯嗯嗯...喵!\n你被山顶洞喵噶掉了***\n"),
        std::string::npos);
}

// The stick is on cell 4 and counts only if the player lands there. DS on 3 wins, so the move and
// the pick-up come before S is judged; W goes from 0 straight to 10 and misses it. The door on 12
// ends the stage without S.
TEST(Level12, StageThreeTheStickDecidesTheEnding) {
    struct Case {
        const char* name;
        std::vector<std::string> script;
        std::vector<int> cells;
        const char* ending;
    };
    const Case cases[] = {
        {"S at once", {"S"}, {0}, zombie},
        {"D and S together at once", {"DS"}, {0}, zombie},
        {"over the stick, then S", repeat("D", 5, {"S"}), walk(0, 5), victory},
        {"S on the stick", repeat("D", 3, {"DS"}), walk(0, 3), victory},
        {"on to the door", {}, walk(0, 11), victory},
        {"W jumps past the stick, then S", {"W", "S"}, {0, 10}, zombie},
        {"W past the stick, A back to it picks it up",
         repeat("A", 1, {"W", "A", "A", "A", "A", "A", "A", "S"}),
         {0, 0, 10, 9, 8, 7, 6, 5, 4},
         victory},
        {"W and D together leave the player on 10", {"DW", "S"}, {0, 10}, zombie},
    };
    for (const Case& c : cases) {
        VirtualConsole vc;
        const Played played = play(vc, {{{}, {}, c.script}});
        EXPECT_EQ(played.cells[2], c.cells) << c.name;
        const std::string& text = vc.transcript();
        // The added clear proves that nothing else shares the last screen with the ending.
        const std::string ending = std::string("\f") + c.ending;
        ASSERT_GT(text.size(), ending.size()) << c.name;
        EXPECT_EQ(text.substr(text.size() - ending.size()), ending) << c.name;
        EXPECT_EQ(vc.screen(), "") << c.name;
    }
}

TEST(Level12, TheScreensAndTheirColours) {
    VirtualConsole vc;
    std::vector<WORD> stage1, stage2, stage3;
    std::vector<std::string> stage3_lines;
    WORD herring_colour = 0;
    // The message is gone by the end of the run, so its colour is caught during a wait.
    vc.on_wait([&](std::uint32_t) {
        for (int y = 0; y < 30; ++y)
            if (vc.row(y) == herring) herring_colour = vc.attribute_at(0, y);
    });
    // Colours belong to the live screen, not to the stored frames, so this test reads them inside
    // the callback instead of using play.
    ScreenPlayer player(vc, player_row, [&](const TrackFrame& f) {
        const int stage = stage_of(f);
        // Frames drawn from the top of a cleared window: ceiling on row 6, buttons on 7.
        if (stage == 1 && f.index == 0)  // ceiling, spaces before the button, button, ground
            stage1 = {vc.attribute_at(0, 6), vc.attribute_at(24, 6), vc.attribute_at(0, 7), vc.attribute_at(12, 7),
                      vc.attribute_at(0, 9)};
        // Fixed rows fit only a frame drawn from the top, which the key help on row 2 confirms. 按
        // fills columns 0 and 1, so 2 and 13 are the first and last of the twelve spaces.
        if (stage == 2 && stage2.empty() && vc.row(2) == "W:顶开关")  // button, spaces after it
            stage2 = {vc.attribute_at(0, 7), vc.attribute_at(2, 7), vc.attribute_at(13, 7)};
        if (stage == 3 && stage3.empty()) {
            if (vc.row(2) != "S:潜行") return "";  // stay on 0 until a frame is drawn from the top
            stage3_lines = f.lines;
            stage3 = {vc.attribute_at(5, 8), vc.attribute_at(14, 8), vc.attribute_at(0, 6)};
        }
        return "D";
    });
    case11(GetStdHandle(STD_OUTPUT_HANDLE), 1);

    // rfind with position 0 can match only at the start, so this checks how the transcript begins.
    EXPECT_EQ(vc.transcript().rfind(
                  "恭喜获得咕噜闯关记主线任务:\n由于你的***被奶龙给吃了,\n你需要通过这个山洞找到奶龙报仇\n\f"
                  "A:向左走\nD:向右走\nW:顶开关(加速跑)\n规则1:走出山洞找到奶龙\n规则2:建议你别对按钮抱太大希望\n\n"
                  "石石石石石石石石石石石石石\n" +
                      std::string(12, ' ') + "按\n我" + std::string(12, ' ') + "\n地地地地地地地地地地地地地\n",
                  0),
              0u);
    const WORD rock = FOREGROUND_RED | FOREGROUND_BLUE;
    // The spaces before the button still have the ceiling's colour: red is set just before 按. In
    // stage 2 the button comes first, so the spaces after it are red.
    EXPECT_EQ(stage1, (std::vector<WORD>{rock, rock, rock, FOREGROUND_RED, FOREGROUND_GREEN}));
    EXPECT_EQ(herring_colour, FOREGROUND_GREEN);
    EXPECT_EQ(stage2, (std::vector<WORD>{FOREGROUND_RED, FOREGROUND_RED, FOREGROUND_RED}));
    EXPECT_EQ(stage3_lines, (std::vector<std::string>{"A:向左走", "D:向右走", "S:潜行", "规则1:不要拾取木棍!!!",
                                                      "规则2:不要潜行!!!", "", "石石石石石石石石石石石石石", "",
                                                      "我   棍       门", "地地地地地地地地地地地地地"}));
    // Column 5 is the stick, after 我 and three spaces, and column 14 is the door.
    EXPECT_EQ(stage3, (std::vector<WORD>{FOREGROUND_RED | FOREGROUND_GREEN, FOREGROUND_BLUE, rock}));
}

}  // namespace
}  // namespace gulu
