// The achievements page: the three achievements, earned or not, for 5 seconds.
#include "common/state.h"
#include "shell/shell.h"

namespace gulu {

namespace {

struct Achievement {
    // A reference, so the page shows the flag's value at the moment it is drawn. A loaded code can
    // leave other values than 0 and 1 here: 'c' gives 2, which block shows as not earned.
    const std::int32_t& flag;
    const char* name;
    const char* difficulty_earned;
    const char* difficulty_not_earned;
    const char* how_earned;
    const char* slogan;
    // An earned block ends with a blank line regardless; this decides it only for the unearned
    // form.
    bool blank_line_when_not_earned;
};

// The order matters: job picks entries by index, 0 and 1 under the first heading and 2 under the
// second, so an added entry needs its own block call.
const Achievement achievements[] = {
    {chengjiu1, "[999感冒灵]", "获得难度:B", "获得难度:C", "获得途径:通过第七关后获得",
     "标语:感冒了,怎么办?999感冒灵,为你扫清一切痛苦!", true},
    {chengjiu2, "[哇哈哈AD钙奶]", "获得难度:B", "获得难度:B", "获得途径:在第九关中获得", "标语:酸酸甜甜,陪你长大!",
     false},
    {chengjiu3, "[铁齿钢牙]", "获得难度:B+", "获得难度:B+", "获得途径:在第十三关的彩蛋中获得",
     "标语:今日快报:一玩家嘴一张一合,吞下作者家82年的钛合金门?", false},
};

void heading(HANDLE hOut, const char* text) {
    SetConsoleTextAttribute(hOut, FOREGROUND_BLUE);
    out << text << std::endl;
    colorclear(hOut);
}

void block(HANDLE hOut, const Achievement& achievement) {
    SetConsoleTextAttribute(hOut, FOREGROUND_GREEN);
    out << achievement.name << std::endl;
    // Only exactly 1 counts as earned.
    if (achievement.flag == 1) {
        colorclear(hOut);
        out << achievement.difficulty_earned << std::endl;
        out << achievement.how_earned << std::endl;
        out << achievement.slogan << std::endl;
        out << std::endl;
        return;
    }
    SetConsoleTextAttribute(hOut, FOREGROUND_RED);
    out << "(还没有得到)" << std::endl;
    colorclear(hOut);
    out << achievement.difficulty_not_earned << std::endl;
    out << "获得途径:-" << std::endl;
    out << "标语:-" << std::endl;
    if (achievement.blank_line_when_not_earned) out << std::endl;
}

}  // namespace

void job(HANDLE hOut) {
    heading(hOut, "初级成就");
    block(hOut, achievements[0]);
    block(hOut, achievements[1]);
    heading(hOut, "彩蛋成就");
    block(hOut, achievements[2]);
    // Holds the page; once job returns, the carousel draws its menu box below and clears the
    // screen 75 ms later.
    Sleep(5000);
}

}  // namespace gulu
