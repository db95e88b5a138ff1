// Level 4, the boss of chapter 1: no fight. A fake restart, a lecture that
// types itself out, a rule flashed too briefly against the 1 key and then an
// invitation to press it, a question that is not there, and the credits twice.
#include "common/screens.h"
#include "levels/levels.h"

namespace gulu {

namespace {

constexpr DWORD lecture_ms = 100;  // per byte
constexpr DWORD credits_ms = 70;

const char* const lecture_start = "好了,刚才逗你玩呢 现在正式给你科普一下boss关卡的规则 首先";
const char* const lecture_traps = "首先 boss关卡通常会结合前面几关的坑法 你需要";
const char* const lecture_goes_on = "刚刚只是一个小插曲,现在继续科普boss关卡 你需要避开各种陷阱来过关 同时boss关";
const char* const lecture_end = "同时boss关卡也是这个章节的一个小~考验 后面作者还会做更多boss关的";
const char* const credits_text =
    "产品名称:咕噜闯关记 主策划+程序编写+宣传片制作:阿灿 程序编写+优化:kervol1998 其余人员:";

constexpr int watch_start = 1000;  // falls by 5 a pass: 200 passes
constexpr int watch_step = 5;
constexpr DWORD watch_poll_ms = 50;
constexpr int forbidden_key = '1';  // the main keyboard's 1, not the keypad's

constexpr int flashes = 10;
constexpr char right_second_answer = 'C';

void credits(HANDLE hOut) {
    colorclear(hOut);
    SetConsoleTextAttribute(hOut, FOREGROUND_GREEN);
    type_out(credits_text, credits_ms);
    colorclear(hOut);
    cls();
}

// A failure costs time but the watch goes on from where it was.
void forbidden_key_watch() {
    for (int counter = watch_start; counter > 0; counter -= watch_step) {
        Sleep(watch_poll_ms);
        if (GetAsyncKeyState(forbidden_key) < 0) {
            cls();
            out << "你猜我想干什么?" << std::endl;
            Sleep(2000);
            cls();
            out << "我想硬控你n秒!" << std::endl;
            lose();
        }
    }
}

void flash_non_question() {
    for (int i = 0; i < flashes; ++i) {
        out << "请回答以下问题!" << std::endl;
        out << "1.人类如何才能长生不老?" << std::endl;
        out << "A.肘击水面  B.滑铲下坡  C.尖刀派对" << std::endl;
        Sleep(300);
        cls();
        out << "没有题目!!!真的!!!" << std::endl;
        Sleep(200);
        cls();
    }
}

// Only the upper-case letters count, as typed.
void questions() {
    const char first = read_char();
    cls();
    if (first == 'A' || first == 'B' || first == 'C') {
        out << "好啊,你试试?" << std::endl;
        lose();
    }
    out << "2.(纯干货)pvz的main.pak下,植物简介存在哪个文件夹里?" << std::endl;
    out << "A.reanim  B.images  C.properties  D.data" << std::endl;
    const char second = read_char();
    cls();
    if (second == right_second_answer) {
        out << "哦?这都能答对?" << std::endl;
    } else {
        out << "由于这道题太难了,作者后期调成了附加题~" << std::endl;
        out << "[A]reanim文件夹下存放的是植物和僵尸的贴图动画" << std::endl;
        out << "[B]images文件夹下存放的是一些背景,子弹等杂图片" << std::endl;
        out << "[D]data文件夹下存放的是一些字体之类的玩意儿" << std::endl;
        out << "排除ABD选项,本题选择C~" << std::endl;
    }
    Sleep(2000);
}

}  // namespace

void boss1(HANDLE hOut, int /*difficulty*/) {
    out << "boss关卡暂未制作,敬请期待下一个版本" << std::endl;
    Sleep(2000);
    cls();

    title_screen(hOut);
    read_int();  // the difficulty of the game stays as it is
    Sleep(3000);
    cls();

    type_out(lecture_start, lecture_ms);
    cls();
    out << "千万不要按下键盘上的数字1按键!" << std::endl;
    Sleep(200);
    cls();
    type_out(lecture_traps, lecture_ms);
    cls();

    open(2);
    out << "按下数字1即可修复成功" << std::endl;
    forbidden_key_watch();

    cls();
    type_out(lecture_goes_on, lecture_ms);
    cls();
    credits(hOut);
    type_out(lecture_end, lecture_ms);
    cls();

    flash_non_question();
    questions();

    cls();
    credits(hOut);
    out << "不是?你是怎么认出这个坑的?" << std::endl;
    Sleep(2000);
    out << "好吧,你正式过了这个boss关卡,第一章节的部分也结束了," << std::endl;
    out << "下一个章节我一定要坑倒你!" << std::endl;
    Sleep(2000);
    cls();
}

}  // namespace gulu
