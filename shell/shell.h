// The game's shell: the spine `main` and the pages around the levels.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/screens.h"
#include "common/stand_ins.h"

namespace gulu {

// The game from the agreement screen to its end; returns the exit status (0).
int main();

// ---- game state and load code ----
// The shop prices, once at start-up.
void init();
// The seven characters of the current state's load code.
std::string load_code();
// Sets the saved part of the state from a typed code: only its first seven
// characters count, and a shorter code leaves the fields past its end alone.
void apply_load_code(std::string_view code);
// Whether `code` is one the save can write: what a save file holds.
bool is_saved_code(std::string_view code);
// Writes the load code into userdata.tmp; if that fails, shows the code instead.
void SAVE();
// SAVE in two steps, for the exit entry: the write (false when it failed), and
// the code shown for the player to write down.
bool write_save();
void show_unsaved_code();

// ---- start-up ----
void idmain();
int titleout(HANDLE hOut);

// ---- level lists and prompts ----
void zhangjie1(HANDLE hOut);
void zhangjie2(HANDLE hOut);
void yes(HANDLE hOut);
int no_404();

// ---- pages ----
// The new difficulty (1 to 3) or coin count; nothing on the way back.
std::optional<int> setup(HANDLE hOut);
void job(HANDLE hOut);
void shop(HANDLE hOut);
void titleclose(HANDLE hOut);

// ---- the level table ----
// One level function: the game's levels take the difficulty, except levels 8
// and 11.
class LevelCall {
public:
    constexpr LevelCall(void (*level)(HANDLE, int)) : with_difficulty_(level) {}
    constexpr LevelCall(void (*level)(HANDLE)) : without_difficulty_(level) {}

    void operator()(HANDLE hOut, int difficulty) const {
        if (with_difficulty_)
            with_difficulty_(hOut, difficulty);
        else
            without_difficulty_(hOut);
    }

private:
    void (*with_difficulty_)(HANDLE, int) = nullptr;
    void (*without_difficulty_)(HANDLE) = nullptr;
};

// What main does to a level's flag after it returns.
enum class Flag { set, counted };

struct LevelEntry {
    LevelCall play;
    Flag flag;
};

constexpr int level_count = 15;
// level_table[n - 1] is level n. Mutable on purpose: tests swap an entry for a
// stand-in level and put it back.
extern LevelEntry level_table[level_count];

}  // namespace gulu
