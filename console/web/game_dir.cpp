// GameDir in the browser: the page finds the game folder's files beside itself.
#include "console/console.h"

namespace gulu {

const std::string& GameDir() {
    static const std::string dir = ".";
    return dir;
}

}  // namespace gulu
