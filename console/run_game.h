// What the program's entry needs from the platform, outside the game itself.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace gulu {

// Runs the game on the platform's console and gives the console back; when
// there is no console it says so on stderr and returns 1.
int run_game(int (*game)());

// The program's own messages (usage, version), shown right on the platform's
// console whatever its encoding; bytes as they are when the stream is redirected.
void print_message(std::FILE* stream, std::string_view utf8);

// The game's folder on this platform, handed to the layer with the backend
// (GameDir) and named in the help text.
const std::string& game_folder();

// A game started from the desktop menu works in the player's own data folder,
// so its userdata.tmp lands there and not wherever the menu started it.
// "" on success (the folder is left in `dir`), otherwise the reason.
std::string enter_desktop_work_dir(std::string& dir);

}  // namespace gulu
