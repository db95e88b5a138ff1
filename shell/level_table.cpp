// The fifteen levels as the main menu runs them: the level function and what
// happens to its flag in `a` after it returns.
#include "shell/shell.h"

namespace gulu {

LevelEntry level_table[level_count] = {
    {nullptr, Flag::set},      // 1
    {nullptr, Flag::set},      // 2
    {nullptr, Flag::set},      // 3
    {nullptr, Flag::set},      // 4
    {nullptr, Flag::set},      // 5
    {nullptr, Flag::counted},  // 6
    {nullptr, Flag::set},      // 7
    {nullptr, Flag::counted},  // 8
    {nullptr, Flag::set},      // 9
    {nullptr, Flag::set},      // 10
    {nullptr, Flag::set},      // 11
    {nullptr, Flag::set},      // 12
    {nullptr, Flag::set},      // 13
    {nullptr, Flag::counted},  // 14
    {nullptr, Flag::set},      // 15
};

}  // namespace gulu
