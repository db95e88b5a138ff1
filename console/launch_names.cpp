#include "launch_names.h"

#include <string_view>

namespace gulu {

namespace {

struct Rename {
    std::string_view game_name;
    std::string_view platform_name;
};

// The levels' scripts were batch and script-host files; here they are shell scripts.
constexpr Rename renames[] = {
    {"/window-code/remain.vbs", "/window-code/remain.sh"},
    {"/window-code/boss1.bat", "/window-code/boss1.sh"},
    {"/window-code/boss2.bat", "/window-code/boss2.sh"},
};

}  // namespace

std::string platform_file(const std::string& game_path) {
    const std::string_view path = game_path;
    for (const Rename& r : renames) {
        if (path.size() >= r.game_name.size() && path.substr(path.size() - r.game_name.size()) == r.game_name)
            return std::string(path.substr(0, path.size() - r.game_name.size())) + std::string(r.platform_name);
    }
    return game_path;
}

}  // namespace gulu
