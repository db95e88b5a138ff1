/* The lightest full-screen terminal program the usual way: ncurses draws the
   game's first screen (the same text and colours), then waits for a key. */
#include <curses.h>
#include <locale.h>

int main(void) {
    setlocale(LC_ALL, "");
    initscr();
    cbreak();
    noecho();
    keypad(stdscr, TRUE);
    start_color();
    init_pair(1, COLOR_RED, COLOR_BLACK);
    addstr("用户协议\n1.未满12周岁人群请");
    attron(COLOR_PAIR(1));
    addstr("在监护人的陪同下");
    attroff(COLOR_PAIR(1));
    addstr("游玩!\n\n3.本游戏运行环境为");
    attron(COLOR_PAIR(1));
    addstr("win32(win64),建议在win10及以上环境运行");
    attroff(COLOR_PAIR(1));
    addstr(",游戏内容全为虚构,请勿当真!\n\n\n游戏将在3秒后开始\n");
    refresh();
    getch();
    endwin();
    return 0;
}
