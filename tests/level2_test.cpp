// Level 2: the virus alarm box, the script launch, the silent number read and
// the pointer storm, in virtual time.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "levels/levels.h"
#include "common/state.h"
#include "tests/virtual_console.h"

namespace gulu {
namespace {

// 3000 + 5000 before the box, 1000 + 3000 + 3000 + 2000 after the number.
constexpr std::int64_t storm_starts_ms = 17000;
constexpr std::int64_t level_ms = storm_starts_ms + 100 * 50;

TEST(Level2, BoxLaunchAndTheSilentNumber) {
    reset_state();
    coin = 250;
    VirtualConsole vc;
    vc.type("42");
    case2(GetStdHandle(STD_OUTPUT_HANDLE), 2);

    ASSERT_EQ(vc.boxes().size(), 1u);
    EXPECT_EQ(vc.boxes()[0].caption, "电脑煞手");
    EXPECT_EQ(vc.boxes()[0].text, "检测到您的电脑中了病毒,开始为您修复");
    EXPECT_EQ(vc.boxes()[0].type, MB_ICONERROR);
    EXPECT_EQ(vc.boxes()[0].at, 8000);
    EXPECT_EQ(vc.launches(), std::vector<std::string>{GameDir() + "/window-code/remain.vbs"});
    EXPECT_EQ(vc.unread_lines(), 0);
    EXPECT_EQ(vc.now(), level_ms);
    EXPECT_EQ(vc.screen(), "");
    EXPECT_EQ(coin, 250);  // the offer is only words

    // The number is read on an empty screen, with no prompt.
    const std::string expected =
        "coin:250\n第二关:一定一定要关闭窗口\n作者还没做完剩下的关卡,敬请期待嘀嗒大冒险v3.0.0\n"
        "\f42\n你的电脑出现了问题,请尽快修复\n"
        "\f好吧,你赢了,后面关卡还没做好拜拜\n"
        "\fcoin:250\n真的,你绝对是赢了\n"
        "\f是否花费200金币从而永久封闭第三关?(推荐)\n是     是     是\n\f";
    EXPECT_EQ(vc.transcript(), expected);
}

TEST(Level2, TitleInBlackOnBrightRed) {
    reset_state();
    VirtualConsole vc;
    vc.type("1");
    std::uint16_t title = 0, after = 0;
    vc.on_wait([&](std::uint32_t ms) {
        if (ms != 3000 || title) return;
        title = vc.attribute_at(0, 1);
        after = vc.attribute_at(0, 2);
    });
    case2(GetStdHandle(STD_OUTPUT_HANDLE), 1);
    EXPECT_EQ(title, 192);
    EXPECT_EQ(after, 7);
}

TEST(Level2, EveryDifficultyPlaysTheSame) {
    std::string first_transcript;
    std::vector<std::pair<int, int>> first_moves;
    for (int difficulty : {1, 2, 3, 0}) {
        reset_state();
        VirtualConsole vc;
        vc.type("7");
        case2(GetStdHandle(STD_OUTPUT_HANDLE), difficulty);
        if (first_transcript.empty()) {
            first_transcript = vc.transcript();
            first_moves = vc.pointer_moves();
        }
        EXPECT_EQ(vc.transcript(), first_transcript) << difficulty;
        EXPECT_EQ(vc.pointer_moves(), first_moves) << difficulty;
        EXPECT_EQ(vc.now(), level_ms) << difficulty;
    }
}

// Re-seeded from the clock at every pass: the pointer stays on one spot for a
// whole second of the clock, then jumps.
TEST(Level2, PointerStormIsPinnedPerSecondAndInRange) {
    reset_state();
    VirtualConsole vc;
    vc.type("0");
    case2(GetStdHandle(STD_OUTPUT_HANDLE), 1);
    const auto& moves = vc.pointer_moves();
    ASSERT_EQ(moves.size(), 100u);
    std::set<std::pair<int, int>> spots(moves.begin(), moves.end());
    EXPECT_GE(spots.size(), 2u);
    EXPECT_LE(spots.size(), 6u);
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const auto [x, y] = moves[i];
        EXPECT_TRUE(x >= 0 && x < 1920 && y >= 0 && y < 1080) << x << "," << y;
        const std::int64_t at = storm_starts_ms + 50 * static_cast<std::int64_t>(i);
        if (i > 0 && at / 1000 == (at - 50) / 1000) {
            EXPECT_EQ(moves[i], moves[i - 1]) << "pass " << i;
        }
    }
}

}  // namespace
}  // namespace gulu
