// Any typed load code: applying it and saving gives a code of seven typable
// characters that loads back to the same code; and the save's file replace
// writes exactly the bytes, leaving no temporary file beside them.
#include <dirent.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "console/replace_file.h"
#include "shell/shell.h"
#include "common/state.h"

namespace {

// A folder of its own, removed when the run ends.
class ScratchDir {
public:
    ScratchDir() {
        // tmpfs when there is one: the save's fsync costs nothing there.
        char dir_template[] = "/dev/shm/gulu-fuzz-XXXXXX";
        char fallback[] = "/tmp/gulu-fuzz-XXXXXX";
        const char* made = ::mkdtemp(dir_template);
        if (!made) made = ::mkdtemp(fallback);
        if (!made) std::abort();
        path_ = made;
    }
    ~ScratchDir() { std::filesystem::remove_all(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

int entries(const std::string& dir) {
    int n = 0;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
        ::closedir(d);
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScratchDir scratch;
    static const std::string& dir = scratch.path();
    static const std::string save = dir + "/userdata.tmp";
    const std::string_view typed(reinterpret_cast<const char*>(data), size);

    gulu::reset_state();
    gulu::apply_load_code(typed);
    const std::string code = gulu::load_code();
    if (code.size() != 7) std::abort();
    for (char c : code)
        if (c < '!' || c > '~') std::abort();
    gulu::reset_state();
    gulu::apply_load_code(code);
    if (gulu::load_code() != code) std::abort();

    if (!gulu::replace_file(save, typed)) std::abort();
    std::ifstream in(save, std::ios::binary);
    const std::string back{std::istreambuf_iterator<char>(in), {}};
    if (back != typed || entries(dir) != 1) std::abort();
    return 0;
}
