// Level 8: the corridor that only S leaves, and the arena.
#include <gtest/gtest.h>

#include "levels/levels.h"
#include "common/state.h"
#include "tests/track_levels.h"

namespace gulu {
namespace {

const HANDLE hOut = GetStdHandle(STD_OUTPUT_HANDLE);

void play() { boss2(hOut); }

// Three story lines of 2000 ms, the two hints for 2000 ms: the corridor at 8000,
// one frame every 10 ms while nothing pauses.
constexpr std::int64_t kCorridor = 8000;
constexpr std::int64_t frame_at(int n) { return kCorridor + 10 * n; }
// S at once: the script, 6000 ms of empty screen, the arena.
constexpr std::int64_t kArena = kCorridor + 6000;
constexpr std::int64_t arena_frame(int n) { return kArena + 30 * n; }

// Rows after a clear: three lines of key help (corridor) or of counts and keys
// (arena), the player row, the ground row, messages.
constexpr int kPlayerRow = 3;
constexpr int kMessage = 5;

std::string repeat(const char* glyph, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += glyph;
    return s;
}

TEST(Level8, FirstCorridorFrameComesUnderTheTwoHints) {
    VirtualConsole vc;
    reset_state();
    run_until(vc, frame_at(0) + 5, play);
    EXPECT_EQ(vc.screen(),
              "温馨提示:还没有买枪的小盆友请出去\n"
              "关卡提示:你可以去官网查看攻略\n"
              "A:向左  D:向右  1:消除所有地刺  9:消除所有弹板\n"
              "看见地图上的钥匙没?千万别吃,也别走左边的门,你会后悔的!\n"
              "地图上有一只喵,你可以选择和他交互!\n"
              "传 钥        我     喵    传\n" +
                  repeat("地", 23));
    EXPECT_EQ(vc.attribute_at(0, 5), FOREGROUND_BLUE);
    EXPECT_EQ(vc.attribute_at(3, 5), FOREGROUND_RED | FOREGROUND_GREEN);
    EXPECT_EQ(vc.attribute_at(20, 5), 7);
    EXPECT_EQ(vc.cursor_x(), 46);  // no line end after the ground
    EXPECT_EQ(vc.count("你居然闯入了第二个boss关?\n作者不就是在前面几个关卡里各水了一点吗?\n"
                       "既然这样,那这一关作者可不会再水一点了!\n\f温馨提示"),
              1);
}

// A held from the start: the sixth step lands on the hidden spike, which the
// next frame draws in the player's place with the player back on cell 11.
TEST(Level8, SpikeSendsThePlayerBackInTheSameFrameWithoutAPause) {
    struct Case {
        int frame;
        const char* row;
    };
    const Case cases[] = {
        {5, "传 钥   我          喵    传"},
        {6, "传 钥  刺     我     喵    传"},
        {7, "传 钥       我      喵    传"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        VirtualConsole vc;
        reset_state();
        vc.hold('A', frame_at(0), 1'000'000);
        run_until(vc, frame_at(c.frame) + 5, play);
        EXPECT_EQ(vc.row(kPlayerRow), c.row);
        EXPECT_EQ(vc.row(kMessage), "");
    }
}

TEST(Level8, PortalsAndTheCatTalk) {
    struct Case {
        const char* name;
        int key;             // 1 at the start clears the spike for the walk left
        int walk;            // held from the start
        std::int64_t until;  // walking stops
        std::int64_t at;     // the moment looked at
        const char* row;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        // Five steps right, the sixth onto the cat.
        {"cat",
         0,
         'D',
         frame_at(5) + 1,
         frame_at(5) + 2999,
         "传 钥             我喵    传",
         {"正在交互中:", "喵:喵喵喵喵喵~", "你:什么意思?", "喵:喵!", "你:()Q%*&)(Q#&*%()Q#%()^?", "喵:!"}},
        // The cat is gone; five more steps, the last onto the right portal.
        {"right portal",
         0,
         'D',
         frame_at(10) + 3001,
         frame_at(10) + 3000 + 1999,
         "传 钥                  我传",
         {"你被传送门抛弃了"}},
        // Nine steps left, the key in frame 9 (3000 ms), the portal in frame 10.
        {"left portal", '1', 'A', 1'000'000, frame_at(10) + 3000 + 1999, "传我", {"传送门在斗地主,没空和你说话"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualConsole vc;
        reset_state();
        if (c.key) vc.hold(c.key, frame_at(0), frame_at(0) + 1);
        vc.hold(c.walk, frame_at(0), c.until);
        run_until(vc, c.at, play);
        EXPECT_EQ(vc.row(kPlayerRow).substr(0, std::string(c.row).size()), c.row);
        for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(vc.row(kMessage + static_cast<int>(i)), c.lines[i]);
    }
}

// 1 at the start, A for nine frames: the key is eaten in frame 9 and the player
// stays on its cell. The countdown scene comes first in frame 33, the 25th
// counted from frame 9, and then in every frame.
TEST(Level8, KeyCountdownSceneComesInItsTwentyFifthFrameAndThenEveryFrame) {
    struct Case {
        std::int64_t at;
        int key_lines;
        int scenes;
    };
    const std::int64_t frame10 = frame_at(10) + 3000;
    const Case cases[] = {
        {frame_at(9) + 500, 1, 0},
        {frame10 + 230 - 5, 1, 0},              // frame 32
        {frame10 + 230 + 5, 1, 1},              // frame 33
        {frame10 + 230 + 6000 + 10 + 5, 1, 2},  // frame 34
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        VirtualConsole vc;
        reset_state();
        vc.hold('1', frame_at(0), frame_at(0) + 1);
        vc.hold('A', frame_at(0), frame_at(9) + 1);
        run_until(vc, c.at, play);
        EXPECT_EQ(vc.count("你怎么还吃?"), c.key_lines);
        EXPECT_EQ(vc.count("你居然没过去?"), c.scenes);
        if (c.at == frame_at(9) + 500) {
            EXPECT_TRUE(vc.row(kPlayerRow).starts_with("传 我 "));  // the key under the player is not drawn
            EXPECT_EQ(vc.row(kMessage), "你怎么还吃?");
        }
        if (c.scenes > 0) {
            EXPECT_EQ(vc.screen(), "你居然没过去?");
            EXPECT_EQ(vc.count("你居然没过去?\n哦对了,我忘记像第一章节那样硬控你了\n走起!\n"), c.scenes - 1);
        }
    }
}

// Key 1 again after the key was eaten: the key is back on the map (not drawn,
// the flag stays set), stepping on it repeats the scene and restarts the countdown.
TEST(Level8, KeyOneBringsBackTheKeyAndRestartsItsCountdown) {
    struct Case {
        std::int64_t at;
        int key_lines;
        int scenes;
    };
    const std::int64_t frame11 = frame_at(10) + 3000 + 3000 + 10;
    for (const Case c : {Case{frame11 - 5, 2, 0}, Case{frame11 + 230 - 5, 2, 0}, Case{frame11 + 230 + 5, 2, 1}}) {
        SCOPED_TRACE(c.at);
        VirtualConsole vc;
        reset_state();
        vc.hold('1', frame_at(0), frame_at(0) + 1);
        vc.hold('A', frame_at(0), frame_at(9) + 1);
        vc.hold('1', frame_at(10) + 3000, frame_at(10) + 3001);
        run_until(vc, c.at, play);
        EXPECT_EQ(vc.count("你怎么还吃?"), c.key_lines);
        EXPECT_EQ(vc.count("你居然没过去?"), c.scenes);
        if (c.at == frame11 - 5) {
            EXPECT_TRUE(vc.row(kPlayerRow).starts_with("传 我 "));
        }
    }
}

// Five steps right and the cat is eaten; one step back, then 1 brings the cat back.
TEST(Level8, KeyOneBringsBackTheCat) {
    struct Case {
        std::int64_t at;
        const char* row;
    };
    const std::int64_t frame6 = frame_at(6) + 3000;
    for (const Case c :
         {Case{frame6 + 5, "传 钥              我    传"}, Case{frame6 + 15, "传 钥             我喵    传"}}) {
        SCOPED_TRACE(c.at);
        VirtualConsole vc;
        reset_state();
        vc.hold('D', frame_at(0), frame_at(5) + 1);
        vc.hold('A', frame6, frame6 + 1);
        vc.hold('1', frame6 + 10, frame6 + 11);
        run_until(vc, c.at, play);
        EXPECT_EQ(vc.row(kPlayerRow), c.row);
    }
}

TEST(Level8, SAtTheStartSkipsTheCorridorAndTenHitsEndTheLevel) {
    VirtualConsole vc;
    reset_state();
    coin = 30;
    vc.hold('S', frame_at(0), frame_at(0) + 1);
    vc.hold('W', kArena, 1'000'000);
    play();
    EXPECT_EQ(vc.count("A:向左  D:向右  1:消除所有地刺"), 0);
    EXPECT_EQ(vc.launches(), std::vector<std::string>{GameDir() + "/window-code/boss2.bat"});
    // Nothing was cleared since the hints: the arena's first frame comes under them.
    EXPECT_EQ(vc.count("攻略\n剩余子弹:12\n怪兽血量:10\n"), 1);
    // W held: frame 0 fires, frames 1 to 10 hit (20 ms each); the frame with health 0 is never drawn.
    EXPECT_EQ(vc.count("怪兽血量:1\n"), 1);
    EXPECT_EQ(vc.count("怪兽血量:0"), 0);
    EXPECT_EQ(vc.count("剩余子弹:3\n"), 1);
    const std::int64_t ending = arena_frame(11) + 10 * 20;
    EXPECT_EQ(vc.now(), ending + 144 * 50);
    const std::string typed =
        "\f你居然打败了怪物?\n好吧,这一章节就告一段落了,不过你还记得这个章节的标题吗?\n"
        "没错,就是初出茅庐!\n下一个章节,我一定设计出更坑的关卡,让你怎么都过不去!\f";
    const std::string& all = vc.transcript();
    EXPECT_EQ(all.substr(all.size() - typed.size()), typed);
    EXPECT_EQ(coin, 1000);
    EXPECT_EQ(vc.screen(), "");
}

TEST(Level8, EndingIsTypedInDarkYellow) {
    VirtualConsole vc;
    reset_state();
    vc.hold('S', frame_at(0), frame_at(0) + 1);
    vc.hold('W', kArena, 1'000'000);
    run_until(vc, arena_frame(11) + 10 * 20 + 3000, play);
    EXPECT_EQ(vc.row(0), "你居然打败了怪物?");
    EXPECT_EQ(vc.attribute_at(0, 0), FOREGROUND_RED | FOREGROUND_GREEN);
    EXPECT_EQ(vc.attribute_at(0, 1), FOREGROUND_RED | FOREGROUND_GREEN);
}

TEST(Level8, ArenaFirstFrameAndSIsOnlyATaunt) {
    VirtualConsole vc;
    reset_state();
    vc.hold('S', frame_at(0), frame_at(0) + 1);
    vc.hold('S', kArena, kArena + 1);
    run_until(vc, kArena + 1999, play);
    // S at once: no corridor frame cleared the hints, so the arena starts under them.
    EXPECT_EQ(vc.screen(),
              "温馨提示:还没有买枪的小盆友请出去\n关卡提示:你可以去官网查看攻略\n"
              "剩余子弹:12\n怪兽血量:10\nA:向左  D:向右  W:发射  S:别按,有坑\n"
              "我         怪     门\n" +
                  repeat("地", 17) + "原神,启动!");
    EXPECT_EQ(vc.attribute_at(11, kPlayerRow + 2), FOREGROUND_RED | FOREGROUND_BLUE);
    EXPECT_EQ(vc.attribute_at(18, kPlayerRow + 2), FOREGROUND_BLUE);
}

// A key eaten in the corridor is a shot pending in the arena.
TEST(Level8, KeyEatenInTheCorridorCostsTheMonsterAPoint) {
    VirtualConsole vc;
    reset_state();
    vc.hold('1', frame_at(0), frame_at(0) + 1);
    vc.hold('A', frame_at(0), frame_at(9) + 1);
    const std::int64_t leave = frame_at(10) + 3000;  // the top of frame 10
    vc.hold('S', leave, leave + 1);
    const std::int64_t arena = leave + 6000;
    run_until(vc, arena + 30 + 20 + 5, play);
    EXPECT_EQ(vc.row(0), "剩余子弹:11");
    EXPECT_EQ(vc.row(1), "怪兽血量:9");
    EXPECT_EQ(vc.count("怪兽血量:10\n"), 1);
}

// The generator is seeded with the time at the arena's start (the virtual
// console's clock: 1'800'000'000 s plus its own seconds).
TEST(Level8, CollisionJumpsAndReappearancesFollowTheSeededGenerator) {
    const unsigned seed = 1'800'000'000 + kArena / 1000;
    srand(seed);
    const int jump = rand() % 12;
    const int reappear = rand() % 13;
    ASSERT_NE(jump, 0);
    ASSERT_NE(jump, reappear);
    auto column = [](int cell, int other) { return cell + (other < cell ? 1 : 0); };
    {
        // D for ten frames: the tenth step meets the monster on cell 10.
        VirtualConsole vc;
        reset_state();
        vc.hold('S', frame_at(0), frame_at(0) + 1);
        vc.hold('D', kArena, arena_frame(9) + 1);
        run_until(vc, arena_frame(10) + 5, play);
        EXPECT_EQ(vc.column_of(kPlayerRow, "我"), column(jump, 10));
    }
    {
        // Waiting on cell 0: the monster steps left every 50 frames, onto the
        // player at the end of frame 499, and off the row at the end of frame 549.
        VirtualConsole vc;
        reset_state();
        vc.hold('S', frame_at(0), frame_at(0) + 1);
        run_until(vc, arena_frame(501) + 5, play);
        EXPECT_EQ(vc.column_of(kPlayerRow, "我"), column(jump, 0));
        EXPECT_EQ(vc.column_of(kPlayerRow, "怪"), column(0, jump));
    }
    {
        VirtualConsole vc;
        reset_state();
        vc.hold('S', frame_at(0), frame_at(0) + 1);
        run_until(vc, arena_frame(550) + 5, play);
        EXPECT_EQ(vc.column_of(kPlayerRow, "怪"), column(reappear, jump));
    }
}

}  // namespace
}  // namespace gulu
