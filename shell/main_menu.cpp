// The spine of the game: start-up, then the carousel menu and the levels
// until the player leaves.
#include <algorithm>
#include <iterator>

#include "common/state.h"
#include "shell/shell.h"

namespace gulu {

namespace {

constexpr int last_position = no_entry;

// Runs level n (1..15) if it is open or the player insists, then pays and marks it.
void play_level(HANDLE hOut, int n, int difficulty) {
    const bool open = n == 1 || a[n - 1] > 0;
    if (!open && no_404() == 0) return;
    const LevelEntry& level = level_table[n - 1];
    level.play(hOut, difficulty);
    coin += (n == 10 && !open) ? 10 : 100;
    if (level.flag == Flag::counted)
        a[n] += 1;
    else
        a[n] = 1;
}

void apply_settings(std::optional<int> result, int& difficulty) {
    if (!result) return;
    if (*result >= 1 && *result <= 3)
        difficulty = *result;
    else
        coin = *result % 601;
}

// One frame every 75 ms until a chapter list is shown (true) or the player
// leaves through the exit entry (false).
bool carousel(HANDLE hOut, int& difficulty) {
    int position = chapter1_entry;
    for (;;) {
        if (GetAsyncKeyState('D') < 0 && ++position > last_position) position = chapter1_entry;
        if (GetAsyncKeyState('A') < 0) {
            switch (position) {
                case chapter1_entry: zhangjie1(hOut); return true;
                case chapter2_entry: zhangjie2(hOut); return true;
                case settings_entry: apply_settings(setup(hOut), difficulty); break;
                case achievements_entry: job(hOut); break;
                case shop_entry: shop(hOut); break;
                case exit_entry: {
                    // Saved before the credits, so a player who closes the
                    // window while they roll keeps the save; a failed write is
                    // still told after them, where the player would see it.
                    const bool saved = write_save();
                    titleclose(hOut);
                    if (!saved) show_unsaved_code();
                    return false;
                }
                case official_page_entry: system(("start " + GameDir() + "/https.html").c_str()); break;
                default: break;
            }
        }
        if (position != no_entry) out << menu_box(static_cast<MenuEntry>(position)) << std::endl;
        Sleep(75);
        cls();
    }
}

// Reads the level number under the list; false when it ends the game.
bool level_prompt(HANDLE hOut, int difficulty) {
    const int n = read_int();
    cls();
    if (n == 0 || n > level_count) return false;
    if (n > 0) play_level(hOut, n, difficulty);
    return true;
}

}  // namespace

int main() {
    const HANDLE hOut = GetStdHandle(STD_OUTPUT_HANDLE);
    idmain();
    cls();
    init();
    int difficulty = titleout(hOut);
    std::fill(std::begin(a), std::end(a), 0);
    while (carousel(hOut, difficulty) && level_prompt(hOut, difficulty)) {}
    return 0;
}

}  // namespace gulu
