/*
 * Works out an absolute data folder from the environment, creates it and makes it the process's
 * current directory. An absolute XDG_DATA_HOME wins; otherwise the folder hangs off HOME, or off
 * the password entry's home when HOME is not absolute. A failed step leaves its cause in errno,
 * which becomes the returned text.
 */
#include "desktop_dir.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace gulu::term {

namespace {

bool absolute(const char* path) { return path && path[0] == '/'; }

std::string home_dir() {
    const char* home = std::getenv("HOME");
    if (absolute(home)) return home;
    const passwd* entry = ::getpwuid(::getuid());
    return entry && absolute(entry->pw_dir) ? entry->pw_dir : "";
}

// mkdir -p with mode 0700 for whatever is created.
bool make_dirs(const std::string& path) {
    // Starting at 1 skips the root slash: "/a/b" makes "/a", then "/a/b" when no slash is left.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    // EEXIST is also what mkdir gives for a plain file, so the finished path must prove to be a
    // folder.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

}  // namespace

std::string desktop_work_dir(const char* xdg_data_home, const char* home) {
    // Without their trailing slashes ("/" becomes ""), so the joins below stay clean.
    const auto trimmed = [](std::string path) {
        while (!path.empty() && path.back() == '/') path.pop_back();
        return path;
    };
    if (absolute(xdg_data_home)) return trimmed(xdg_data_home) + "/gulu";
    if (absolute(home)) return trimmed(home) + "/.local/share/gulu";
    return {};
}

std::string enter_desktop_work_dir(std::string& dir) {
    const std::string home = home_dir();
    dir = desktop_work_dir(std::getenv("XDG_DATA_HOME"), home.empty() ? nullptr : home.c_str());
    if (dir.empty()) return "no home folder";
    if (!make_dirs(dir) || ::chdir(dir.c_str()) != 0) return std::strerror(errno);
    return {};
}

}  // namespace gulu::term
