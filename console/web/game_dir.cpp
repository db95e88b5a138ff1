// The game folder in the browser: the page finds the game folder's files beside itself.
#include "console/run_game.h"

namespace gulu {

const std::string& game_folder() {
    static const std::string dir = ".";
    return dir;
}

}  // namespace gulu
