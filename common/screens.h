// The shell's screens that levels show too: level 4 and level 9 fake a
// restart with the title, level 9 shows menu boxes as traps.
#pragma once

#include "common/stand_ins.h"

namespace gulu {

// The carousel's entries in the order D walks through them; the last shows nothing.
enum MenuEntry {
    chapter1_entry,
    chapter2_entry,
    settings_entry,
    achievements_entry,
    shop_entry,
    exit_entry,
    official_page_entry,
    no_entry,
};
// An entry's box (not no_entry): five lines, no line end after the last.
// Level 9 shows two of them as traps.
const char* menu_box(MenuEntry entry);

// The title word in its five colours and the difficulty menu.
void title_screen(HANDLE hOut);

}  // namespace gulu
