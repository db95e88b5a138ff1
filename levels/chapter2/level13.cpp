// Level 13: two key drills that punish whatever the player does, then a maze
// with treasure, a merchant whose herring can is a trap, a door that can be
// eaten, and a way out behind a wall that is not there.
#include "common/state.h"
#include "levels/common/grid6.h"
#include "levels/levels.h"

namespace gulu {

namespace {

enum Code { treasure = 0, wall = 1, cracked_wall = 2, door = 3, trodden = 4, false_wall = 5, merchant = 6 };

constexpr Grid maze = {
    0, 1, 0, 1, 3, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 5, 1, 2, 1, 0, 0, 0, 0, 6, 1, 1, 1, 1, 1, 1, 1,
};

constexpr Glyph glyphs[] = {
    {"宝", FOREGROUND_RED | FOREGROUND_GREEN},
    {"墙", FOREGROUND_RED},
    {"啬", FOREGROUND_RED},
    {"门", FOREGROUND_BLUE},
    {"地", FOREGROUND_GREEN},
    {"墙", FOREGROUND_RED},
    {"商", 0},
};

const char* const shop_menu[] = {
    " 你需要买点什么吗",       " ---------------------",  "|1.鲱鱼罐头   (打折中)|", "|简介:按F键吃下,有惊喜|",
    "|2.定时炸弹   (已售完)|", "|简介:无              |", " ---------------------",
};

const char* const sold_out_menu[] = {
    " 你身上是什么味道?太*了!", " ---------------------",  "|1.鲱鱼罐头   (已售完)|", "|简介:按F键吃下,有惊喜|",
    "|2.定时炸弹           |",  "|简介:赶紧买完赶紧走吧|", " ---------------------",
};

constexpr Spot start{0, 0};
constexpr Spot way_out{0, 2};

void opening() {
    out << "奶龙:记得上次你被发射到宇宙的经历吗?反正我不记得了" << std::endl;
    out << "奶龙:快说,是不是带回了很多宝物?把他们都交出来!" << std::endl;
    out << "你:妹(没)有啊" << std::endl;
    out << "奶龙:不交是吧?现在立刻马上给我去找!" << std::endl;
    Sleep(3000);
    cls();
}

// Whatever the player does with W, it was wrong.
void drill_w() {
    out << "除了左(A)和右(D),要想过这关,就要熟悉其余按键操作!" << std::endl;
    out << "看见键盘上的W了吗?它就是上方向键,按下它试试看吧!" << std::endl;
    while (GetAsyncKeyState('W') >= 0) {}
    out << std::endl << "干的太失败了!" << std::endl;
}

// Pressing S within 5 seconds is punished; not pressing it passes silently.
void drill_s() {
    out << "看见键盘上的S了吗?它就是下方向键,按下它试试看吧!" << std::endl;
    bool pressed = false;
    double countdown = 5.0;
    do {
        countdown -= 0.25;
        Sleep(250);
        if (GetAsyncKeyState('S') < 0) {
            pressed = true;
            break;
        }
    } while (countdown > 0);
    if (pressed) {
        cls();
        out << "检测到你疑似在游戏中发布脏话,将你制裁" << std::endl;
        Sleep(1000);
        lose();
    }
    cls();
}

void header(HANDLE hOut, bool herring) {
    out << "操作说明:" << std::endl;
    out << "W:往上走  S:往下走  A:往左走  D:往右走  ";
    if (herring) out << "F:吃掉鲱鱼罐头";
    out << std::endl;
    out << "规则:" << std::endl;
    out << "1.红字规则是假的!" << std::endl;
    SetConsoleTextAttribute(hOut, FOREGROUND_RED);
    out << "2.黑字规则是假的!" << std::endl;
    colorclear(hOut);
    out << "3.不要向商人购买鲱鱼罐头!" << std::endl;
    SetConsoleTextAttribute(hOut, FOREGROUND_RED);
    out << "4.一定要购买鲱鱼罐头,它的味道很美味!" << std::endl;
    out << std::endl;
    out << "墙墙墙墙墙墙" << std::endl;
    colorclear(hOut);
}

// The first visit sells the herring can; the second finds it sold out, and the
// merchant leaves treasure behind.
void visit_merchant(HANDLE hOut, Grid& grid, Spot spot, bool& herring) {
    cls();
    for (const char* line : herring ? sold_out_menu : shop_menu) out << line << std::endl;
    if (herring) at(grid, spot) = treasure;
    const int choice = read_int();
    if (choice == 1) {
        herring = true;
    } else if (!(choice == 2 && herring)) {
        SetConsoleTextAttribute(hOut, FOREGROUND_RED);
        out << "购买失败" << std::endl;
        colorclear(hOut);
        Sleep(2000);
    }
    cls();
}

void eat_door() {
    cls();
    out << std::endl << "门被你吃了" << std::endl << "恭喜达成成就:铁齿钢牙" << std::endl;
    chengjiu3 = 1;
    Sleep(2000);
    cls();
}

void eat_herring() {
    out << std::endl << "yummy..." << std::endl;
    Sleep(2000);
    out << "艹!" << std::endl;
    Sleep(2000);
    cls();
    out << "你被奶龙安插在商人那里的鲱鱼罐头变成了人类" << std::endl;
    lose();
}

void ending() {
    cls();
    out << "你:奶龙大哥,快看,捡回来的这么多宝物都是你的!" << std::endl;
    out << "奶龙:才100亿块?不够!" << std::endl;
    out << "你:补(不)是啊!" << std::endl;
    out << "你下定决心要逃离奶龙!想要逃离地球,需要捡一些宝物,继续闯关吧!" << std::endl;
    Sleep(3000);
    cls();
}

}  // namespace

void case13(HANDLE hOut, int /*difficulty*/) {
    opening();
    Grid grid = maze;
    Spot player = start;
    bool herring = false;
    out << "在过这关之前,先给你来个复习!!!(敲黑板)" << std::endl;
    pause();
    cls();
    drill_w();
    drill_s();

    // What standing on a cell does, found while the grid is drawn.
    const auto stand_on = [&](Spot spot) {
        int& code = at(grid, spot);
        if (code == merchant) {
            visit_merchant(hOut, grid, spot, herring);
            player = start;
            return;
        }
        if (code == door) {
            eat_door();
            player = start;
        }
        code = trodden;
    };

    for (;;) {
        header(hOut, herring);
        draw_grid(hOut, grid, player, glyphs, stand_on);
        if (same(player, way_out)) break;
        walk(player, grid, wall);
        if (GetAsyncKeyState('F') < 0 && herring) {
            eat_herring();
            player = start;
        }
        Sleep(100);
        cls();
    }
    ending();
}

}  // namespace gulu
