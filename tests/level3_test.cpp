// Level 3: the riddle, the two question sets and the multiple choice read one
// character at a time, in virtual time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "levels/levels.h"
#include "common/state.h"
#include "tests/virtual_console.h"

namespace gulu {
namespace {

const char* const riddle_right = "成功拯救了那个人,你真聪明!";
const char* const riddle_wrong = "你个见死不救的人!不知道要打火警啊!";
const char* const sets_prompt = "请选择一套系列问题进行作答";
const char* const congratulation = "恭喜你,过关了!";
// In question order, so entry q belongs to question q + 1 and to wrong[q] in the multiple choice
// test.
const char* const corrections[] = {"正确答案:A", "正确答案:C", "正确答案:D"};

// The lines are queued before the level starts and read as it asks for them. The console belongs
// to the caller, who inspects its screen, clock and unread lines afterwards.
void play(int difficulty, const std::vector<std::string>& typed, VirtualConsole& vc) {
    for (const std::string& line : typed) vc.type(line);
    case3(GetStdHandle(STD_OUTPUT_HANDLE), difficulty);
}

TEST(Level3, TheRiddleWantsAnEmergencyNumber) {
    struct Case {
        const char* answer;
        bool right;
    };
    // Three numbers are accepted: 119, 110 and 120. The answer is compared as digits, so 119
    // written out in Chinese is wrong, as is 911. A wrong answer adds 1000 ms to the 2000 ms the
    // level takes.
    const Case cases[] = {{"119", true}, {"110", true},  {"120", true},        {"1", false},
                          {"2", false},  {"911", false}, {"一百一十九", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        reset_state();
        VirtualConsole vc;
        play(1, {c.answer}, vc);
        EXPECT_EQ(vc.count(riddle_right), c.right ? 1 : 0);
        EXPECT_EQ(vc.count(riddle_wrong), c.right ? 0 : 1);
        EXPECT_EQ(vc.now(), c.right ? 2000 : 1000 + 2000);
        EXPECT_EQ(vc.screen(), "");
    }
}

TEST(Level3, EasyEndsAfterTheRiddle) {
    for (int difficulty : {1, 0, 7}) {
        reset_state();
        coin = 700;
        VirtualConsole vc;
        // The lines for the set and the multiple choice are there to be left over: both must still
        // be unread at the end.
        play(difficulty, {"119", "1", "acd"}, vc);
        EXPECT_EQ(vc.transcript(),
                  "coin:700\n第三关:回答下列问题\n回答下方问题\n"
                  "一栋房子里有3个人,结果房子着火了,有2个人逃了出来,请输入答案\n119\n"
                  "\f成功拯救了那个人,你真聪明!\n\f\f")
            << difficulty;
        EXPECT_EQ(vc.unread_lines(), 2);
    }
}

TEST(Level3, SetTwoCannotBeWon) {
    for (int difficulty : {2, 3}) {
        reset_state();
        VirtualConsole vc;
        // The answer names forty-two and is still marked wrong. It is read as a single word up to
        // the blank, so "rest" waits in the input for the read_word() below.
        play(difficulty, {"110", "2", "宇宙的终极奥秘就是四十二 rest"}, vc);
        EXPECT_EQ(vc.count("问:宇宙的终极奥秘是什么?"), 1);
        EXPECT_EQ(vc.count("你做错了!"), 1);
        EXPECT_EQ(vc.count(congratulation), 0);
        EXPECT_EQ(vc.count("1.请选出植物大战僵尸杂交版的作者(  )"), 0);
        EXPECT_EQ(vc.now(), 2000 + 2000);
        EXPECT_EQ(read_word(), "rest");  // the whole answer word was taken, nothing more
    }
}

TEST(Level3, AnyOtherSetGivesTheMultipleChoice) {
    // Just 2 leads to the other set. Negative numbers and text that is no number end up at the
    // multiple choice too.
    for (const char* set : {"1", "0", "7", "-2", "x"}) {
        SCOPED_TRACE(set);
        reset_state();
        VirtualConsole vc;
        play(2, {"120", set, "acd"}, vc);
        EXPECT_EQ(vc.count("问:宇宙的终极奥秘是什么?"), 0);
        EXPECT_EQ(vc.count("3.请选出下列选项中属于火焰属性的植物(   )"), 1);
        EXPECT_EQ(vc.count(congratulation), 1);
        EXPECT_EQ(vc.now(), 2000 + 2000);
    }
}

TEST(Level3, MultipleChoiceOneCharacterAtATime) {
    struct Case {
        std::vector<std::string> answers;
        std::vector<bool> wrong;  // per question
    };
    // The right answers are A, C and D in either case, and blanks between them are skipped. In "a"
    // then "xyz", a answers question 1, x and y fail questions 2 and 3, and z is not needed.
    const Case cases[] = {
        {{"acd"}, {false, false, false}},  // one word answers all three
        {{"ACD"}, {false, false, false}},
        {{"a c d"}, {false, false, false}},
        {{"a", "C", "d"}, {false, false, false}},
        {{"a", "xyz"}, {false, true, true}},  // "a" alone answers only the first
        {{"bcd"}, {true, false, false}},
        {{"AbD"}, {false, true, false}},
        {{"dab"}, {true, true, true}},
        {{"1", "2", "3"}, {true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers[0]);
        reset_state();
        VirtualConsole vc;
        // The fixed start gets past the riddle and picks set 1, so what follows goes to the three
        // questions.
        std::vector<std::string> typed{"119", "1"};
        typed.insert(typed.end(), c.answers.begin(), c.answers.end());
        play(3, typed, vc);
        int failures = 0;
        for (int q = 0; q < 3; ++q) {
            EXPECT_EQ(vc.count(corrections[q]), c.wrong[q] ? 1 : 0) << "question " << q + 1;
            failures += c.wrong[q];
        }
        EXPECT_EQ(vc.count(congratulation), 1);
        // 2000 ms for the riddle, 2000 for each correction and 2000 at the end: "dab" fails three
        // times and takes 10000 ms.
        EXPECT_EQ(vc.now(), 2000 + 2000 * failures + 2000);
        EXPECT_EQ(vc.unread_lines(), 0);
    }
}

TEST(Level3, QuestionsAreAskedBeforeTheirAnswersAreRead) {
    reset_state();
    VirtualConsole vc;
    play(2, {"119", "1", "b", "C", "x"}, vc);
    // Each answer is typed after its question; a correction stays above the next question.
    const char* const in_order[] = {
        "1.请选出植物大战僵尸杂交版的作者(  )\nA.海底捞月君\nB.抱歉,我先溜了\nC.疯狂戴夫\nD.豌豆射手\nb\n",
        "\f正确答案:A\n2.请选出下列选项中不属于寒冰属性的植物(   )\nA.寒冰香蒲\nB.双线射手\nC.全息豌豆射手\n"
        "D.冰焰树桩\nC\n",
        "\f3.请选出下列选项中属于火焰属性的植物(   )\nA.双重人格樱桃炸弹\nB.地雷向日葵\nC.东方日出\n"
        "D.向日葵女王\nx\n",
        "\f正确答案:D\n恭喜你,过关了!\n\f\f",
    };
    std::size_t at = 0;
    for (const char* part : in_order) {
        // Each search starts where the previous part was found, so a part that appears only
        // earlier in the transcript is not accepted.
        at = vc.transcript().find(part, at);
        ASSERT_NE(at, std::string::npos) << part;
    }
}

TEST(Level3, AWrongRiddleStaysAboveTheSetsOnHard) {
    reset_state();
    VirtualConsole vc;
    play(3, {"1", "1", "acd"}, vc);
    // \f stands for a cleared screen. There is none between the reproach and the sets, so both are
    // visible together; the wrong riddle accounts for 3000 ms instead of 2000.
    EXPECT_NE(
        vc.transcript().find(std::string("\f") + riddle_wrong + "\n" + sets_prompt + "\n1.植物大战僵尸\n2.天文学\n"),
        std::string::npos);
    EXPECT_EQ(vc.count(congratulation), 1);
    EXPECT_EQ(vc.now(), 3000 + 2000);
}

TEST(Level3, TitleInBlackOnBrightRed) {
    reset_state();
    VirtualConsole vc;
    vc.type("119");
    std::string screen;
    std::uint16_t title = 0, riddle = 0;
    vc.on_wait([&](std::uint32_t) {
        // Keeps the first wait alone. It comes before the typed answer is echoed, so the captured
        // screen ends with the riddle and does not contain 119.
        if (!screen.empty()) return;
        screen = vc.screen();
        title = vc.attribute_at(0, 1);
        riddle = vc.attribute_at(0, 2);
    });
    case3(GetStdHandle(STD_OUTPUT_HANDLE), 1);
    EXPECT_EQ(screen,
              "coin:0\n第三关:回答下列问题\n回答下方问题\n"
              "一栋房子里有3个人,结果房子着火了,有2个人逃了出来,请输入答案");
    EXPECT_EQ(title, 192);
    EXPECT_EQ(riddle, 7);
}

}  // namespace
}  // namespace gulu
