// The game folder on Windows: the folder of gulu.exe, always (the zip unpacks anywhere).
#include "console/run_game.h"
#include "program_folder.h"
#include "wide.h"

namespace gulu {

const std::string& game_folder() {
    static const std::string dir = [] {
        const std::wstring folder = win::program_folder();
        return folder.empty() ? std::string(".") : win::to_utf8(folder);
    }();
    return dir;
}

}  // namespace gulu
