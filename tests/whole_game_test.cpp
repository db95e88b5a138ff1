// The real levels played from the main menu: what main pays and marks after
// each, and a whole run from the agreement to userdata.tmp.
#include <functional>

#include "tests/shell_fixture.h"

namespace gulu {
namespace {

// Plays the carousel with the given keys ('D' or 'A'), one per carousel frame.
// A carousel frame polls right after the previous frame's box was cleared.
class Carousel {
public:
    Carousel(VirtualConsole& vc, std::string keys) : vc_(vc), keys_(std::move(keys)) {
        vc_.on_key([this](int vk) { return press(vk); });
    }
    bool done() const { return keys_.empty(); }

private:
    bool press(int vk) {
        static const std::string box_cleared = " ------------------\n\f";
        const std::string& t = vc_.transcript();
        const bool carousel_frame = t.size() >= box_cleared.size() &&
                                    t.compare(t.size() - box_cleared.size(), box_cleared.size(), box_cleared) == 0;
        if (!carousel_frame || keys_.empty() || keys_.front() != vk || t.size() == used_frame_) return false;
        keys_.erase(0, 1);
        used_frame_ = t.size();
        return true;
    }
    VirtualConsole& vc_;
    std::string keys_;
    std::size_t used_frame_ = 0;
};

class WholeGameTest : public ShellTest {
protected:
    WholeGameTest() { vc.set_time_limit(30 * 60 * 1000); }
};

// Load "aaafaaa", difficulty 3, chapter 1, level 5 through the out-of-order
// prompt, keys 1 and 9, D to the door, then the exit entry.
TEST_F(WholeGameTest, TheTypicalRunSavesItsCode) {
    vc.type("aaafaaa");
    vc.type("3");
    vc.type("5");
    vc.type("1");
    Carousel carousel(vc, "ADDDDDA");
    // The track's first frame comes 2000 ms after the last story line.
    vc.hold_when("作者:算了", '1', 50, 2000);
    vc.hold_when("作者:算了", '9', 50, 2000);
    vc.hold_when("作者:算了", 'D', 100, 2000);
    EXPECT_EQ(gulu::main(), 0);
    EXPECT_TRUE(carousel.done());
    EXPECT_EQ(vc.count("恭喜获得成就"), 1);
    EXPECT_EQ(a[5], 1);
    EXPECT_EQ(saved(), "bbafaaa");
}

struct LevelCase {
    int level;
    std::string code;
    std::function<void(VirtualConsole&)> script;
    std::int32_t coin_after;
    std::int32_t flag_after;
};

// Each level played once from a new game, then a level number of 0 ends it.
TEST_F(WholeGameTest, MainPaysAndMarksAfterEachLevel) {
    const auto nothing = [](VirtualConsole&) {};
    const LevelCase cases[] = {
        {1, "aaafaaa", nothing, 100, 1},
        {2, "aaafaaa", nothing, 100, 1},
        {3, "aaafaaa", nothing, 100, 1},
        {4, "aaafaaa", nothing, 100, 1},
        // No shotgun: the level takes back its reward and its mark.
        {6, "baafaaa", nothing, 100, 0},
        // S leaves the corridor at once; W wins the arena; coins set to 1000.
        {8, "aaafaaa",
         [](VirtualConsole& c) {
             c.hold_when("关卡提示:你可以去官网查看攻略", 'S', 50, 2000);
             c.hold_when("关卡提示:你可以去官网查看攻略", 'W', 60'000, 8000);
         },
         1100, 1},
        // D to 哪吒, no regrets, no oxygen: marked either way.
        {11, "aaafaaa", [](VirtualConsole& c) { c.hold_when("具体玩法作者懒得说了", 'D', 230, 2000); }, 100, 1},
        // Standing still, the countdown runs out: nothing gained.
        {14, "aaafaaa", nothing, 0, 0},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.level);
        VirtualConsole console;
        console.set_time_limit(30 * 60 * 1000);
        reset_state();
        console.type(c.code);
        console.type("1");
        console.type(std::to_string(c.level));
        if (c.level > 1) console.type("1");  // play although the level before is not cleared
        c.script(console);
        // Chapter 1's list reads the number of any level; the second A reads
        // the end of input as 0 and the game ends.
        Carousel carousel(console, "AA");
        EXPECT_EQ(gulu::main(), 0);
        EXPECT_TRUE(carousel.done());
        EXPECT_EQ(coin, c.coin_after);
        EXPECT_EQ(a[c.level], c.flag_after);
        for (int other = 1; other <= 15; ++other) {
            if (other == c.level) continue;
            EXPECT_EQ(a[other], 0) << "level " << other;
        }
        EXPECT_EQ(saved(), "<none>");
    }
}

// Level 15 leaves dark grey in force, and the menu's first box comes in it.
TEST_F(WholeGameTest, LevelFifteenLeavesDarkGreyForTheMenu) {
    vc.type("aaafaaa");
    vc.type("1");
    vc.type("15");
    vc.type("1");
    const std::string question = "为了给电线降温";
    vc.hold_when(question, '1', 1);
    // Each pair: select, then confirm at the mark's second blink.
    const int pairs[][2] = {{'1', 'B'}, {'2', 'D'}, {'3', 'C'}, {'4', 'E'}, {'5', 'A'}};
    std::int64_t t = 4249;
    for (const auto& pair : pairs) {
        vc.hold_when(question, pair[0], 50, t);
        vc.hold_when(question, pair[1], 400, t + 200);
        t += 2000;
    }
    std::uint16_t box_attribute = 0;
    bool level_over = false;
    vc.on_wait([&](std::uint32_t ms) {
        if (level_over && ms == 75 && box_attribute == 0) box_attribute = vc.attribute_at(1, 1);
        level_over = level_over || vc.shows("你成功接好了电缆!");
    });
    Carousel carousel(vc, "AA");
    EXPECT_EQ(gulu::main(), 0);
    EXPECT_EQ(a[15], 1);
    EXPECT_EQ(box_attribute, FOREGROUND_INTENSITY);
}

}  // namespace
}  // namespace gulu
