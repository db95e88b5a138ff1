// Start-up: the agreement countdown, the confirmation box, the load page and
// the title with the difficulty prompt.
#include "tests/shell_fixture.h"

namespace gulu {
namespace {

using StartupTest = ShellTest;

// A screen as the player saw it at one wait: its rows, and the colour of chosen cells.
struct Seen {
    std::int64_t at;
    std::string screen;
};

TEST_F(StartupTest, ThreeAgreementScreensThenTheBoxThenTheLoadPage) {
    std::vector<Seen> seen;
    std::vector<std::vector<WORD>> red_cells;  // attribute of "在", "游", "win32" and "3." per screen
    vc.on_wait([&](std::uint32_t) {
        seen.push_back({vc.now(), vc.screen()});
        if (vc.row(0) == "用户协议")
            red_cells.push_back({vc.attribute_at(vc.column_of(1, "在"), 1), vc.attribute_at(vc.column_of(1, "游玩"), 1),
                                 vc.attribute_at(vc.column_of(3, "win32"), 3), vc.attribute_at(0, 3),
                                 vc.attribute_at(vc.column_of(3, ",游戏内容"), 3)});
    });
    vc.type("daatbaa");
    idmain();

    const std::string agreement =
        "用户协议\n"
        "1.未满12周岁人群请在监护人的陪同下游玩!\n"
        "\n"
        "3.本游戏运行环境为win32(win64),建议在win10及以上环境运行,游戏内容全为虚构,请勿当真!\n"
        "\n"
        "\n"
        "游戏将在";
    const std::string load_page =
        "咕噜闯关记:读档页面\n"
        "请输入您的读档码(读档码见目录中的userdata.tmp文件)\n"
        "小贴士:如果是新用户,请直接输入读档码:aaafaaa";
    ASSERT_EQ(seen.size(), 6u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(seen[i].at, 1000 * i);
        EXPECT_EQ(seen[i].screen, agreement + std::to_string(3 - i) + "秒后开始");
        EXPECT_EQ(red_cells[i], (std::vector<WORD>{4, 7, 4, 7, 7}));
    }
    EXPECT_EQ(seen[3].at, 3000);
    EXPECT_EQ(seen[3].screen, "");
    ASSERT_EQ(vc.boxes().size(), 1u);
    EXPECT_EQ(vc.boxes()[0].text, "我已同意以上协议,并且严格遵守");
    EXPECT_EQ(vc.boxes()[0].caption, "用户协议确认");
    EXPECT_EQ(vc.boxes()[0].type, MB_OK | MB_ICONINFORMATION);
    EXPECT_EQ(vc.boxes()[0].at, 3000);
    EXPECT_EQ(seen[4].screen, load_page);
    EXPECT_EQ(seen[5].screen, "咕噜闯关记:读档页面\n读档成功!");
    EXPECT_EQ(vc.now(), 4000);
    EXPECT_EQ(vc.screen(), "");
    EXPECT_EQ(coin, 300);
    EXPECT_EQ(chengjiu3, 1);
    EXPECT_EQ(pop[1].owned, 1);
    EXPECT_EQ(chengjiu1 + chengjiu2 + pop[2].owned + pop[3].owned, 0);
}

TEST_F(StartupTest, LoadPageColours) {
    std::vector<WORD> colours;
    vc.on_wait([&](std::uint32_t) {
        if (vc.row(0) == "咕噜闯关记:读档页面")
            colours.insert(colours.end(), {vc.attribute_at(0, 0), vc.attribute_at(0, 1), vc.attribute_at(0, 2)});
    });
    vc.type("aaafaaa");
    idmain();
    // The load page, then the answer page (its second row is the default colour).
    EXPECT_EQ(colours, (std::vector<WORD>{1, 7, 2, 1, 7, 7}));
}

TEST_F(StartupTest, TitleWordInFiveColoursAndTheDifficultyAsTyped) {
    std::string screen;
    std::vector<WORD> colours;
    vc.on_wait([&](std::uint32_t) {
        screen = vc.screen();
        for (int x = 0; x < 12; x += 2) colours.push_back(vc.attribute_at(x, 0));
    });
    vc.type("7");
    EXPECT_EQ(titleout(GetStdHandle(STD_OUTPUT_HANDLE)), 7);
    EXPECT_EQ(screen, "咕噜闯关记\n版本号:v2.7.5\n请输入您想要游玩的模式\n1.简单模式\n2.普通模式\n3.困难模式");
    EXPECT_EQ(colours, (std::vector<WORD>{4, 6, 2, 1, 5, 7}));
    EXPECT_EQ(vc.cursor_y(), 0);
    EXPECT_EQ(vc.screen(), "");
}

}  // namespace
}  // namespace gulu
