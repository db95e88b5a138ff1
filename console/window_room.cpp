#include "window_room.h"

#include "console.h"

namespace gulu {

bool ask_for_room(int columns, int rows, const WaitForRoom& wait_for_room) {
    if (columns >= needed_columns && rows >= needed_rows) return false;
    out << "窗口太小:游戏需要 " << needed_columns << "x" << needed_rows << " 的窗口,现在是 " << columns << "x" << rows
        << "。" << std::endl
        << "请放大窗口,或按回车键继续。" << std::endl
        << "The window is " << columns << "x" << rows << "; the game needs " << needed_columns << "x" << needed_rows
        << "." << std::endl
        << "Make it bigger, or press Enter to go on." << std::flush;
    const bool grown = wait_for_room(needed_columns, needed_rows);
    cls();
    return grown;
}

}  // namespace gulu
