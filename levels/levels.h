// The fifteen levels, as the main menu calls them. The function names are the
// game's own (boss1 is level 4, boss2 level 8, boss3 level 11, case11 level 12);
// each lives in levels/chapterN/levelM.cpp, named by the number the player sees.
#pragma once

#include "common/stand_ins.h"

namespace gulu {

void case1(HANDLE hOut, int difficulty);   // level 1
void case2(HANDLE hOut, int difficulty);   // level 2
void case3(HANDLE hOut, int difficulty);   // level 3
void boss1(HANDLE hOut, int difficulty);   // level 4
void case5(HANDLE hOut, int difficulty);   // level 5
void case6(HANDLE hOut, int difficulty);   // level 6
void case7(HANDLE hOut, int difficulty);   // level 7
void boss2(HANDLE hOut);                   // level 8
void case9(HANDLE hOut, int difficulty);   // level 9
void case10(HANDLE hOut, int difficulty);  // level 10
void boss3(HANDLE hOut);                   // level 11
void case11(HANDLE hOut, int difficulty);  // level 12
void case13(HANDLE hOut, int difficulty);  // level 13
void case14(HANDLE hOut, int difficulty);  // level 14
void case15(HANDLE hOut, int difficulty);  // level 15

}  // namespace gulu
