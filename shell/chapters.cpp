// The chapter level lists with their cleared marks, and the out-of-order prompt.
#include "common/state.h"
#include "shell/shell.h"

namespace gulu {

namespace {

void line_in(HANDLE hOut, WORD colour, const char* text) {
    SetConsoleTextAttribute(hOut, colour);
    out << text << std::endl;
    colorclear(hOut);
}

// A level's list entry, with the cleared mark under it once the level counts as cleared.
void level_line(HANDLE hOut, const char* name, int level) {
    out << name << std::endl;
    if (a[level] > 0) yes(hOut);
}

}  // namespace

void yes(HANDLE hOut) { line_in(hOut, FOREGROUND_GREEN, "(已通过)"); }

void zhangjie1(HANDLE hOut) {
    line_in(hOut, FOREGROUND_BLUE, "请选择关卡进行游玩");
    line_in(hOut, FOREGROUND_RED, "第一部分:轻松拿下!");
    level_line(hOut, "第一关:千万别手欠", 1);
    level_line(hOut, "第二关:一定一定要关闭窗口", 2);
    level_line(hOut, "第三关:回答问题", 3);
    level_line(hOut, "第四关:连环计(boss!)", 4);
    line_in(hOut, FOREGROUND_RED, "第二部分:简易小跑酷");
    level_line(hOut, "第五关:第一个跑酷", 5);
    level_line(hOut, "第六关:有怪还怎么打", 6);
    level_line(hOut, "第七关:猜猜我是谁", 7);
    level_line(hOut, "第八关:终极PK战(boss!)", 8);
    out << "返回:-1" << std::endl;
}

void zhangjie2(HANDLE hOut) {
    if (pop[2].owned != 1) {
        // No key: the list stays hidden, but main still reads a level number.
        SetConsoleTextAttribute(hOut, FOREGROUND_BLUE);
        out << "你想要怎么被紫菜(制裁)???" << std::endl;
        line_in(hOut, FOREGROUND_RED, "第一部分:就不告诉你");
        out << "你是不是忘记了什么?" << std::endl;
        Sleep(2000);
        return;
    }
    SetConsoleTextAttribute(hOut, FOREGROUND_BLUE);
    out << "请选择关卡进行游玩" << std::endl;
    line_in(hOut, FOREGROUND_RED, "第一部分:一玩一个不吱声");
    level_line(hOut, "第九关:千万别手欠plus版", 9);
    level_line(hOut, "第十关:我是奶龙", 10);
    level_line(hOut, "第十一关:我命由我不由天", 11);
    level_line(hOut, "第十二关:山洞探险(boss!)", 12);
    line_in(hOut, FOREGROUND_RED, "第二部分:宇宙计划?");
    level_line(hOut, "第十三关:捡宝物的小盆友", 13);
    level_line(hOut, "第十四关:这电线可太棒了!!!", 14);
    level_line(hOut, "第十五关:手搓电缆小达人", 15);
    out << "第十六关:挖矿仔(未开发)" << std::endl;
    out << "......" << std::endl;
    out << "第二十关:若前方无路,我就踏出一条路(boss!)(未开发)" << std::endl;
    out << "返回:-1" << std::endl;
}

int no_404() {
    cls();
    out << "检测不到上一个关卡的读档,是否继续闯关?(0否 1是)" << std::endl;
    const int answer = read_int();
    cls();
    return answer;
}

}  // namespace gulu
