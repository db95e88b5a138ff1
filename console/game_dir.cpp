// GameDir: fixed by the build, never asked from the player or the environment.
// On Windows it is the folder of gulu.exe, always: the zip unpacks anywhere.
// Elsewhere an installed binary finds the folder installed beside it, and a
// binary run from the build tree uses the build tree's copy.
#include "game_dir.h"

#include "console.h"

#ifdef _WIN32
#include "windows/program_folder.h"
#include "windows/wide.h"
#else
#include <filesystem>
#include <system_error>
#endif

namespace gulu {

#ifdef _WIN32

const std::string& GameDir() {
    static const std::string dir = [] {
        const std::wstring folder = win::program_folder();
        return folder.empty() ? std::string(".") : win::to_utf8(folder);
    }();
    return dir;
}

#else

#ifndef GULU_GAME_DIR
#define GULU_GAME_DIR "."
#endif
#ifndef GULU_GAME_DIR_FROM_BINARY
#define GULU_GAME_DIR_FROM_BINARY "../share/gulu"
#endif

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

const std::string& GameDir() {
    static const std::string dir = [] {
        std::error_code error;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
        std::string installed = installed_game_dir(error ? std::string() : self.string());
        return installed.empty() ? std::string(GULU_GAME_DIR) : installed;
    }();
    return dir;
}

#endif

}  // namespace gulu
