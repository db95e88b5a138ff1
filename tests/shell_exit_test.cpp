// The exit: the farewell, the typed-out credits and the save; and one whole
// run from the agreement to the exit entry.
#include "tests/shell_fixture.h"

namespace gulu {
namespace {

using ExitTest = ShellTest;

const std::string credits_lines =
    "产品名称:咕噜闯关记\n主策划:阿灿\n程序编写:阿灿,kervol1998\n宣传片制作:阿灿\n"
    "程序优化:kervol1998\n其余人员:@木木鱼丸\n感谢游玩,记得一键三连哦";

TEST_F(ExitTest, FarewellThenCreditsTypedOutInGreen) {
    std::string farewell;
    vc.on_wait([&](std::uint32_t) {
        if (farewell.empty()) farewell = vc.screen();
    });
    const HANDLE hOut = GetStdHandle(STD_OUTPUT_HANDLE);
    titleclose(hOut);
    EXPECT_EQ(farewell, "这就是游戏的全部了,记得点赞哦");
    EXPECT_EQ(vc.transcript(), "这就是游戏的全部了,记得点赞哦\n\f工作室人员:\n" + credits_lines);
    EXPECT_EQ(vc.screen(), "工作室人员:\n" + credits_lines);
    std::vector<std::uint32_t> expected_sleeps{2000};
    expected_sleeps.insert(expected_sleeps.end(), 135, 70);
    EXPECT_EQ(vc.sleeps(), expected_sleeps);
    EXPECT_EQ(vc.now(), 2000 + 9450);
    EXPECT_EQ(vc.attribute_at(0, 0), 1);
    for (int y = 1; y <= 7; ++y) EXPECT_EQ(vc.attribute_at(0, y), 2) << vc.row(y);
    EXPECT_EQ(vc.cursor_y(), 7) << "no line end after the last line";
    CONSOLE_SCREEN_BUFFER_INFO info;
    GetConsoleScreenBufferInfo(hOut, &info);
    EXPECT_EQ(info.wAttributes, 2) << "green stays set";
}

// From the agreement through the settings page, the shop and a level to the
// exit entry: the save holds the run's code.
TEST_F(ExitTest, AWholeRunEndsWithItsCodeInTheFile) {
    StandInLevels levels;
    vc.type("bbafaaa");     // 100 coins, achievement 1
    vc.type("2");           // difficulty
    vc.type("mycoin 500");  // settings
    vc.type("3");           // the shop: oxygen bottle and space suit for 100
    vc.type("1");           // level 1 pays 100
    MenuScript(vc).d(2).page().d(2).page().d(4).chapter().d(5).page();
    EXPECT_EQ(gulu::main(), 0);
    EXPECT_EQ(level_runs, (std::vector<LevelRun>{{1, 2}}));
    EXPECT_EQ(saved(), "fbafaab");
    EXPECT_EQ(vc.transcript().substr(vc.transcript().size() - credits_lines.size()), credits_lines);
    EXPECT_EQ(vc.now(), startup_ms + (2 + 1 + 2 + 1 + 4 + 5) * frame_ms + 2 + 2000 + 9450);
}

// The exit entry saves before the credits roll: a player who closes the
// window during them keeps the save. What the screen shows is unchanged.
TEST_F(ExitTest, TheSaveIsWrittenBeforeTheCredits) {
    vc.type("bbafaaa");
    vc.type("3");
    std::string in_file_at_farewell;
    vc.on_wait([&](std::uint32_t) {
        if (in_file_at_farewell.empty() && vc.screen().find("这就是游戏的全部了") != std::string::npos)
            in_file_at_farewell = saved();
    });
    MenuScript(vc).d(5).page();
    EXPECT_EQ(gulu::main(), 0);
    EXPECT_EQ(in_file_at_farewell, "bbafaaa");
    EXPECT_EQ(vc.screen(), "工作室人员:\n" + credits_lines);
}

// A save that cannot be written is still told after the credits, where the
// player's eyes are when the game ends.
TEST_F(ExitTest, AFailedSaveShowsTheCodeAfterTheCredits) {
    std::filesystem::create_directory("userdata.tmp");
    vc.type("bbafaaa");
    vc.type("3");
    bool told_before_the_end = false;
    vc.on_wait([&](std::uint32_t) {
        told_before_the_end |= vc.screen().find("存档失败") != std::string::npos &&
                               vc.screen().find("感谢游玩,记得一键三连哦") == std::string::npos;
    });
    MenuScript(vc).d(5).page();
    EXPECT_EQ(gulu::main(), 0);
    EXPECT_FALSE(told_before_the_end);
    EXPECT_EQ(vc.screen(), "工作室人员:\n" + credits_lines + "\n存档失败,请记下读档码:bbafaaa");
    EXPECT_EQ(vc.sleeps().back(), 3000u);
}

}  // namespace
}  // namespace gulu
