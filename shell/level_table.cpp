// The fifteen levels as the main menu runs them: the level function and what
// happens to its flag in `a` after it returns.
#include "levels/levels.h"
#include "shell/shell.h"

namespace gulu {

LevelEntry level_table[level_count] = {
    {case1, Flag::set},       // 1
    {case2, Flag::set},       // 2
    {case3, Flag::set},       // 3
    {boss1, Flag::set},       // 4
    {case5, Flag::set},       // 5
    {case6, Flag::counted},   // 6
    {case7, Flag::set},       // 7
    {boss2, Flag::counted},   // 8
    {case9, Flag::set},       // 9
    {case10, Flag::set},      // 10
    {boss3, Flag::set},       // 11
    {case11, Flag::set},      // 12
    {case13, Flag::set},      // 13
    {case14, Flag::counted},  // 14
    {case15, Flag::set},      // 15
};

}  // namespace gulu
