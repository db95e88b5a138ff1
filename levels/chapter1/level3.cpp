// Level 3: a riddle for everyone, then on normal and hard a choice between a
// question set that cannot be won and a three-question multiple choice.
#include <cctype>

#include "common/state.h"
#include "levels/levels.h"

namespace gulu {

namespace {

constexpr WORD title_colour = BACKGROUND_INTENSITY | BACKGROUND_RED;

constexpr int emergency_numbers[] = {119, 110, 120};
constexpr int impossible_set = 2;

struct Question {
    const char* lines[5];  // the question, then options A to D
    char answer;           // upper case; its lower case counts too
    const char* correction;
};

const Question multiple_choice[] = {
    {{"1.请选出植物大战僵尸杂交版的作者(  )", "A.海底捞月君", "B.抱歉,我先溜了", "C.疯狂戴夫", "D.豌豆射手"},
     'A',
     "正确答案:A"},
    {{"2.请选出下列选项中不属于寒冰属性的植物(   )", "A.寒冰香蒲", "B.双线射手", "C.全息豌豆射手", "D.冰焰树桩"},
     'C',
     "正确答案:C"},
    {{"3.请选出下列选项中属于火焰属性的植物(   )", "A.双重人格樱桃炸弹", "B.地雷向日葵", "C.东方日出", "D.向日葵女王"},
     'D',
     "正确答案:D"},
};

void show_coin() { out << "coin:" << coin << std::endl; }

bool is_emergency_number(int number) {
    for (int n : emergency_numbers)
        if (n == number) return true;
    return false;
}

void riddle() {
    out << "回答下方问题" << std::endl;
    out << "一栋房子里有3个人,结果房子着火了,有2个人逃了出来,请输入答案" << std::endl;
    const int answer = read_int();
    cls();
    if (is_emergency_number(answer)) {
        out << "成功拯救了那个人,你真聪明!" << std::endl;
        Sleep(2000);
        cls();
    } else {
        // Left on screen above whatever comes next.
        out << "你个见死不救的人!不知道要打火警啊!" << std::endl;
        Sleep(1000);
        lose();
    }
}

void universe_question() {
    out << "问:宇宙的终极奥秘是什么?" << std::endl;
    read_word();  // there is no right answer
    cls();
    out << "你做错了!" << std::endl;
    lose();
}

// One character per question, so "acd" typed at once answers all three.
void plant_questions() {
    for (const Question& q : multiple_choice) {
        for (const char* line : q.lines) out << line << std::endl;
        const char answer = read_char();
        cls();
        if (std::toupper(static_cast<unsigned char>(answer)) != q.answer) {
            out << q.correction << std::endl;
            lose();
        }
    }
    out << "恭喜你,过关了!" << std::endl;
    Sleep(2000);
    cls();
}

}  // namespace

void case3(HANDLE hOut, int difficulty) {
    show_coin();
    SetConsoleTextAttribute(hOut, title_colour);
    out << "第三关:回答下列问题" << std::endl;
    colorclear(hOut);

    riddle();

    if (difficulty == 2 || difficulty == 3) {
        out << "请选择一套系列问题进行作答" << std::endl;
        out << "1.植物大战僵尸" << std::endl;
        out << "2.天文学" << std::endl;
        const int set = read_int();
        cls();
        if (set == impossible_set)
            universe_question();
        else
            plant_questions();
    }
    cls();
}

}  // namespace gulu
