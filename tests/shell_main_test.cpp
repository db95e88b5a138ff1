// The spine of the game: start-up order, the carousel and the level dispatch,
// through gulu::main with stand-in levels.
#include "console/text.h"
#include "tests/shell_fixture.h"

namespace gulu {
namespace {

// Plays whole runs of gulu::main against scripted keys and typed lines, then reads the transcript,
// the virtual clock and the recorded level runs. A position in the carousel is an index into this
// table, with 7 for the empty frame, and the helpers below turn screen text back into such
// positions. Typed lines are consumed in order by whichever prompt comes next, while MenuScript
// places key presses by time, so both must match the path the run takes. A run normally ends here
// when a chapter list finds no more input.
const std::vector<std::vector<std::string>> expected_boxes = {
    {"|     第一章节:    |", "|     初出茅庐     |", "|    章节难度:B    |"},
    {"|     第二章节:    |", "|  手欠党的福音?   |", "|    章节难度:A-   |"},
    {"|   进入设置页面:  |", "|   调整游戏配置   |", "|    章节难度:-    |"},
    {"|     查看成就:    |", "|  查看所有成就5秒 |", "|    章节难度:-    |"},
    {"|     进入商店:    |", "|     购买道具     |", "|    章节难度:-    |"},
    {"|     退出游戏:    |", "|感谢游玩,记得点赞~|", "|    章节难度:-    |"},
    {"|     进入官网     |", "|进入咕噜闯关记官网|", "|推荐指数:S++++++++|"},
};
// One leading space and 18 dashes make 19 columns, one less than the lines between the edges.
const std::string edge = " ------------------";

// Ends with a line end, as the transcript has it; VirtualConsole::screen() gives the same box
// without it.
std::string box_text(int position) {
    const auto& middle = expected_boxes[position];
    return edge + "\n" + middle[0] + "\n" + middle[1] + "\n" + middle[2] + "\n" + edge + "\n";
}

// The carousel position a screen shows: 0..6 for a box, 7 for the empty frame,
// -1 for anything else.
int position_of(const std::string& screen) {
    // Must come first: the empty frame is a cleared window with no text, which no box matches.
    if (screen.empty()) return 7;
    for (int p = 0; p < 7; ++p)
        if (screen == box_text(p)) return p;
    return -1;
}

// The carousel position of the first box written after `text`, or -1.
int box_after(const VirtualConsole& console, const std::string& text) {
    const std::string& all = console.transcript();
    const std::size_t at = all.find(text);
    if (at == std::string::npos) return -1;
    // Only the first line that starts with "|" is looked at; if it is not the top line of a box,
    // the result is -1 even when a box follows later.
    const std::size_t box = all.find("\n|", at);
    for (int p = 0; p < 7; ++p)
        if (box != std::string::npos && all.compare(box + 1, expected_boxes[p][0].size(), expected_boxes[p][0]) == 0)
            return p;
    return -1;
}

class MainTest : public ShellTest {
protected:
    // The positions of the carousel frames from the first one on, up to the
    // first screen that is not a frame.
    std::vector<int> frames() const {
        // Index 7 is the first frame, because the seven start-up screens take 0 to 6. A chapter
        // list or a page matches no position and ends the walk.
        const std::vector<std::string> all = screens();
        std::vector<int> positions;
        // Screens: 3 agreements, the load page, its answer, a cleared one, the title;
        // then the frames.
        for (std::size_t i = 7; i < all.size() && position_of(all[i]) >= 0; ++i)
            positions.push_back(position_of(all[i]));
        return positions;
    }
    // A fresh run on `console`: the load code, difficulty 3, then the typed lines.
    static void new_run(VirtualConsole& console, const std::string& code, const std::vector<std::string>& typed) {
        // The fixture sets the limit on its own console only, so a console made inside a test
        // needs it set again. level_runs is global and would otherwise keep the runs of the case
        // before.
        console.set_time_limit(run_limit_ms);
        reset_state();
        level_runs.clear();
        console.type(code);
        console.type("3");
        for (const std::string& line : typed) console.type(line);
    }
    // Built anew for each test and restored at its end, so a level replaced through use() does not
    // reach the next test.
    StandInLevels levels;
};

TEST_F(MainTest, TheSevenBoxesAreTwentyColumnsWide) {
    EXPECT_EQ(text_columns(edge), 19);
    for (const auto& box : expected_boxes)
        for (const std::string& line : box) EXPECT_EQ(text_columns(line), 20) << line;
    // As the carousel shows them: D through every position, on the screen at each frame.
    std::vector<std::string> shown;
    // The test on the top row drops start-up screens, lists and the empty frame, leaving one
    // snapshot per box.
    vc.on_wait([&](std::uint32_t) {
        if (vc.row(0) == edge) shown.push_back(vc.screen());
    });
    vc.type("aaafaaa");
    vc.type("1");
    // The idle frame shows position 0 before the first D moves on, so that shown[p] is position p.
    MenuScript(vc).idle(1).d(8).chapter();
    EXPECT_EQ(gulu::main(), 0);
    // Stops the test here when boxes are missing, since the loop below indexes the first seven.
    ASSERT_GE(shown.size(), 7u);
    for (int p = 0; p < 7; ++p) {
        std::string box = box_text(p);
        // The snapshots come from screen(), which has no line end after the last line.
        box.pop_back();
        EXPECT_EQ(shown[p], box);
    }
    EXPECT_EQ(vc.attribute_at(0, 1), 7);
}

TEST_F(MainTest, DEightTimesComesBackToChapterOneThroughTheEmptyFrame) {
    vc.type("aaafaaa");
    vc.type("1");
    MenuScript(vc).d(8).chapter();
    EXPECT_EQ(gulu::main(), 0);
    // The key is polled before the box is drawn, so the first frame is already position 1. Seven
    // boxes and the empty frame make a cycle of eight.
    EXPECT_EQ(frames(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 0}));
    // Seven start-up screens and eight frames fill 0 to 14, so the list is screen 15.
    EXPECT_EQ(screens()[15].rfind("请选择关卡进行游玩", 0), 0u) << "then A opens chapter 1";
    // 4000 ms of start-up and 8 * 75 ms give 4600; opening the list and reading the end of input
    // add nothing.
    EXPECT_EQ(vc.now(), startup_ms + 8 * frame_ms);
    EXPECT_EQ(vc.sleeps().size(), 4u + 8u);  // start-up, then one 75 ms wait per frame
}

TEST_F(MainTest, AOnTheEmptyFrameDoesNothing) {
    vc.type("aaafaaa");
    vc.type("1");
    // Seven D presses reach the empty frame; each A there redraws it, and one more D leads to
    // chapter 1.
    MenuScript(vc).d(7).page().page().d(1).chapter();
    EXPECT_EQ(gulu::main(), 0);
    EXPECT_EQ(frames(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 7, 7, 0}));
    EXPECT_TRUE(vc.launches().empty());
    EXPECT_TRUE(level_runs.empty());
}

TEST_F(MainTest, NoKeyShowsChapterOneEveryFrame) {
    vc.type("aaafaaa");
    vc.type("1");
    MenuScript(vc).idle(3).chapter();
    EXPECT_EQ(gulu::main(), 0);
    EXPECT_EQ(frames(), (std::vector<int>{0, 0, 0}));
}

TEST_F(MainTest, StartUpOrderAndTheDifficultyReachTheLevels) {
    // Set after the fixture's reset, so only gulu::main itself can clear them. Were a[5] to
    // survive, level 6 would open without its question and the count of two below would fail.
    a[1] = a[5] = 1;  // cleared marks never survive start-up
    vc.type("daatbaa");
    vc.type("7");
    // One line answers two reads: the level number at the list, then the 1 at the out-of-order
    // question.
    vc.type("6 1");
    vc.type("8 1");
    // The third press opens a list with no input left, which ends the run.
    MenuScript(vc).chapter().chapter().chapter();
    EXPECT_EQ(gulu::main(), 0);
    EXPECT_EQ(vc.boxes().size(), 1u);
    EXPECT_EQ(level_runs, (std::vector<LevelRun>{{6, 7}, {8, -1}}));
    EXPECT_EQ(vc.count("检测不到上一个关卡的读档"), 2);
    EXPECT_EQ(a[1] + a[5], 0);
    EXPECT_EQ((std::vector<int>{pop[1].price, pop[2].price, pop[3].price}), (std::vector<int>{700, 1000, 100}));
    // 'd' in the code gives 300, and the two levels pay 100 each.
    EXPECT_EQ(coin, 300 + 200);
    // The title comes on a cleared window after the load page.
    EXPECT_EQ(screens()[6].rfind("咕噜闯关记\n版本号:v2.7.5", 0), 0u);
}

// Level numbers typed at the prompts in order, then what happened.
struct DispatchCase {
    const char* what;
    std::string code;  // the load code
    std::vector<std::string> typed;
    // An answer of 0 at the question, or -1 at the list, costs a list of its own: "5", "0", "1"
    // shows three, for the 5, the 1 and the end of input.
    int lists;                   // chapter 1 lists shown, the last one reading the end of input
    std::vector<LevelRun> runs;  // stand-ins record difficulty 3 (-1 for levels 8 and 11)
    int prompts;                 // out-of-order questions asked
    std::int32_t coin;
    std::vector<std::pair<int, int>> flags;  // a[n] afterwards
};

TEST_F(MainTest, LevelDispatchRewardsAndFlags) {
    // The cases that end the run early keep a "1" typed behind the ending answer; an empty list of
    // runs shows that it was not read as a level. In the level 8 case the flag reaches 2 and level
    // 9 still opens without a question, so a count above 1 counts as cleared.
    const DispatchCase cases[] = {
        {"level 1 is always open", "aaafaaa", {"1"}, 2, {{1, 3}}, 0, 100, {{1, 1}}},
        {"0 at the out-of-order prompt plays nothing", "aaafaaa", {"5", "0", "1"}, 3, {{1, 3}}, 1, 100, {{5, 0}}},
        {"1 at the prompt plays and pays", "aaafaaa", {"5", "1"}, 2, {{5, 3}}, 1, 100, {{5, 1}}},
        {"any answer but 0 plays", "aaafaaa", {"5", "-1"}, 2, {{5, 3}}, 1, 100, {{5, 1}}},
        {"level 10 after the prompt pays 10", "aaafaaa", {"10", "1"}, 2, {{10, 3}}, 1, 10, {{10, 1}}},
        {"level 10 when open pays 100", "aaafaaa", {"9", "1", "10"}, 3, {{9, 3}, {10, 3}}, 1, 200, {{9, 1}, {10, 1}}},
        {"level 8 is counted",
         "aaafaaa",
         {"8", "1", "8", "1", "9"},
         4,
         {{8, -1}, {8, -1}, {9, 3}},
         2,
         300,
         {{8, 2}, {9, 1}}},
        {"level 11 takes no difficulty", "aaafaaa", {"11", "1"}, 2, {{11, -1}}, 1, 100, {{11, 1}}},
        {"levels 6 and 14 are counted",
         "aaafaaa",
         {"6", "1", "6", "1", "14", "1"},
         4,
         {{6, 3}, {6, 3}, {14, 3}},
         3,
         300,
         {{6, 2}, {14, 1}, {7, 0}}},
        {"level 15 needs level 14", "aaafaaa", {"15", "1"}, 2, {{15, 3}}, 1, 100, {{15, 1}}},
        {"level 2 is open after level 1",
         "aaafaaa",
         {"1", "2", "3"},
         4,
         {{1, 3}, {2, 3}, {3, 3}},
         0,
         300,
         {{1, 1}, {2, 1}, {3, 1}}},
        {"-1 goes back to the carousel", "aaafaaa", {"-1", "1"}, 3, {{1, 3}}, 0, 100, {{1, 1}}},
        {"chapter 2 numbers after the chapter 1 list", "aaafaaa", {"12", "1"}, 2, {{12, 3}}, 1, 100, {{12, 1}}},
        {"0 ends the run", "aaafaaa", {"0", "1"}, 1, {}, 0, 0, {}},
        {"16 ends the run", "aaafaaa", {"16", "1"}, 1, {}, 0, 0, {}},
        {"a word ends the run", "aaafaaa", {"abc", "1"}, 1, {}, 0, 0, {}},
        {"the end of input ends the run", "aaafaaa", {}, 1, {}, 0, 0, {}},
    };
    for (const DispatchCase& c : cases) {
        VirtualConsole console;
        new_run(console, c.code, c.typed);
        MenuScript script(console);
        // The spare press does nothing once the run has ended. If the run went on by mistake, it
        // would open another list and break the count below.
        for (int i = 0; i <= c.lists; ++i) script.chapter();  // one more than needed
        EXPECT_EQ(gulu::main(), 0) << c.what;
        EXPECT_EQ(level_runs, c.runs) << c.what;
        EXPECT_EQ(console.count("检测不到上一个关卡的读档,是否继续闯关?(0否 1是)"), c.prompts) << c.what;
        EXPECT_EQ(coin, c.coin) << c.what;
        for (auto [n, flag] : c.flags) EXPECT_EQ(a[n], flag) << c.what << ": a[" << n << "]";
        EXPECT_EQ(console.count("请选择关卡进行游玩"), c.lists) << c.what;
        // Leaving through a chapter list writes no save; the cases share one folder, so a file
        // from an earlier case would show here too.
        EXPECT_EQ(saved(), "<none>") << c.what;
    }
}

TEST_F(MainTest, ChapterTwoListThenAnyLevel) {
    struct Case {
        const char* what;
        std::string code;
        std::vector<std::string> typed;
        // Time spent on the list: 0 when it opens, 2000 for the refusal. The next key press is
        // placed by it.
        std::int64_t list_ms;
        std::vector<LevelRun> runs;
    };
    // The sixth character sets pop[2].owned, the key: 'b' is 1, 'a' is 0 and 'c' is 2, and just 1
    // opens the list. After a refusal the level number is read all the same.
    const Case cases[] = {
        {"with the key, a chapter 1 level", "aaafaba", {"1"}, 0, {{1, 3}}},
        {"with the key, level 9 asks first", "aaafaba", {"9", "1"}, 0, {{9, 3}}},
        {"without the key the number is still read", "aaafaaa", {"9", "1"}, 2000, {{9, 3}}},
        {"a key flag of 2 is no key", "aaafaca", {"1"}, 2000, {{1, 3}}},
    };
    for (const Case& c : cases) {
        VirtualConsole console;
        new_run(console, c.code, c.typed);
        // D moves to chapter 2, whose A plays the typed level; the last press meets the end of
        // input.
        MenuScript(console).d(1).chapter(c.list_ms).chapter();
        EXPECT_EQ(gulu::main(), 0) << c.what;
        EXPECT_EQ(level_runs, c.runs) << c.what;
        EXPECT_EQ(console.count("你是不是忘记了什么?"), c.list_ms > 0 ? 1 : 0) << c.what;
        EXPECT_EQ(console.count("第九关:千万别手欠plus版"), c.list_ms > 0 ? 0 : 1) << c.what;
        EXPECT_EQ(std::count(console.sleeps().begin(), console.sleeps().end(), 2000u), c.list_ms > 0 ? 1 : 0) << c.what;
    }
}

TEST_F(MainTest, ALevelCanTakeBackItsReward) {
    // The unary plus turns the lambda into a plain function pointer. The reward of 100 coins and
    // the mark cancel against what the level takes, so both end at 0.
    levels.use(
        14, +[](HANDLE, int) {
            coin -= 100;
            a[14] -= 1;
        });
    vc.type("aaafaaa");
    vc.type("3");
    vc.type("14 1");
    MenuScript(vc).chapter().chapter();
    EXPECT_EQ(gulu::main(), 0);
    EXPECT_EQ(coin, 0);
    EXPECT_EQ(a[14], 0);
}

TEST_F(MainTest, SettingsResultsInTheMenu) {
    struct Case {
        std::string typed;
        std::int32_t coin;
        int difficulty;
    };
    // A result of 1 or 2 becomes the difficulty, even from "mycoin 2". Larger or negative numbers
    // become the coins as the remainder by 601, keeping the sign: 700 gives 99, -1202 gives 0 and
    // -20 stays. "set_case 5" yields 0 and so empties the purse, while an answer without a result
    // changes neither value.
    const Case cases[] = {
        {"set_case 2", 300, 2}, {"set_case 5", 0, 3},    {"set_case 0", 0, 3},  {"s 1", 300, 1},
        {"mycoin 500", 500, 3}, {"mycoin 700", 99, 3},   {"mycoin 50", 50, 3},  {"mycoin 2", 300, 2},
        {"mycoin -20", -20, 3}, {"mycoin 601", 0, 3},    {"mango 400", 400, 3}, {"-1 -1", 300, 3},
        {"x 2", 300, 3},        {"mycoin -1202", -0, 3}, {"mycoin -5", -5, 3},
    };
    for (const Case& c : cases) {
        VirtualConsole console;
        new_run(console, "daafaaa", {c.typed, "1"});
        // From the settings at position 2, six more D presses pass 3 to 7 and arrive at 0, where
        // level 1 reports the difficulty and adds the 100 coins expected below.
        MenuScript(console).d(2).page().d(6).chapter().chapter();
        EXPECT_EQ(gulu::main(), 0) << c.typed;
        EXPECT_EQ(level_runs, (std::vector<LevelRun>{{1, c.difficulty}})) << c.typed;
        EXPECT_EQ(coin, c.coin + 100) << c.typed;
        EXPECT_EQ(box_after(console, "返回:输入-1 -1即可返回!"), 2) << c.typed << ": the settings box comes back";
    }
}

TEST_F(MainTest, PagesReturnToTheirEntry) {
    vc.type("daafaaa");
    vc.type("3");
    vc.type("3");  // the shop: oxygen bottle and space suit
    vc.type("1");
    // The pages keep the position, so the D counts run on from the last entry: 3, then 4, then 6,
    // and two more through the empty frame to 0. The first page is given 5000 ms because the
    // achievements stay up that long.
    MenuScript(vc).d(3).page(5000).d(1).page().d(2).page().page().d(2).chapter().chapter();
    EXPECT_EQ(gulu::main(), 0);
    EXPECT_EQ(box_after(vc, "彩蛋成就"), 3);
    EXPECT_EQ(box_after(vc, "-1:退出"), 4);
    EXPECT_EQ(pop[3].owned, 1);
    EXPECT_EQ(coin, 300 - 100 + 100);
    EXPECT_EQ(vc.launches(), (std::vector<std::string>{GameDir() + "/https.html", GameDir() + "/https.html"}));
    EXPECT_EQ(level_runs, (std::vector<LevelRun>{{1, 3}}));
    // Eight D presses and four pages make the 12 frames. The last 2 ms are the two polls after a
    // chapter that took no time, which wait 1 ms each.
    EXPECT_EQ(vc.now(), startup_ms + 12 * frame_ms + 5000 + 2);
}

}  // namespace
}  // namespace gulu
