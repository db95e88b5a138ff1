// The game folder on POSIX: fixed by the build, never asked from the player or the
// environment. An installed binary finds the folder installed beside it, and a
// binary run from the build tree uses the build tree's copy.
#include "game_dir.h"

#include <filesystem>
#include <system_error>

#include "console/run_game.h"

#ifndef GULU_GAME_DIR
#define GULU_GAME_DIR "."
#endif
#ifndef GULU_GAME_DIR_FROM_BINARY
#define GULU_GAME_DIR_FROM_BINARY "../share/games/gulu"
#endif

namespace gulu {

std::string installed_game_dir(const std::string& binary_path) {
    if (binary_path.empty()) return {};
    const std::filesystem::path dir =
        (std::filesystem::path(binary_path).parent_path() / GULU_GAME_DIR_FROM_BINARY).lexically_normal();
    std::error_code error;
    if (!dir.is_absolute() || !std::filesystem::is_directory(dir, error)) return {};
    std::string text = dir.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

const std::string& game_folder() {
    static const std::string dir = [] {
        std::error_code error;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
        std::string installed = installed_game_dir(error ? std::string() : self.string());
        return installed.empty() ? std::string(GULU_GAME_DIR) : installed;
    }();
    return dir;
}

}  // namespace gulu
