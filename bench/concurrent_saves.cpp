// Three games saving into one folder at once, each again and again: how many
// saves failed (another game's cleanup must never take a save's temporary),
// for the game's way of making the temporary and the portable one. The folder
// is on tmpfs where there is one: the race is in the names and locks, not the
// disk. Arguments: saves per game (10000), folder (/dev/shm, else /tmp).
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "console/terminal/replace_file_ways.h"

namespace {

constexpr int games = 3;

// Saves `count` times; the failures.
long save_again_and_again(const std::string& save, int count, gulu::term::TemporaryWay way) {
    long failed = 0;
    const std::string codes[] = {"aaafaaa", "baafaaa", "caafaaa"};
    for (int i = 0; i < count; ++i) failed += !gulu::term::replace_file_by(save, codes[i % 3], way);
    return failed;
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    using gulu::term::TemporaryWay;
    const int per_game = argc > 1 ? std::atoi(argv[1]) : 10000;
    std::string base = argc > 2 ? argv[2] : fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string folder_template = base + "/gulu-saves-XXXXXX";
    if (!::mkdtemp(folder_template.data())) {
        std::perror(base.c_str());
        return 1;
    }
    const fs::path folder = folder_template;
    const std::string save = (folder / "userdata.tmp").string();
    // Each game's failures, where the parent can read them.
    auto* failures = static_cast<long*>(
        mmap(nullptr, games * sizeof(long), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (failures == MAP_FAILED) return 1;
    for (const TemporaryWay way : {TemporaryWay::unnamed_first, TemporaryWay::named_at_once}) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<pid_t> savers;
        for (int g = 0; g < games; ++g) {
            const pid_t pid = fork();
            if (pid == 0) {
                failures[g] = save_again_and_again(save, per_game, way);
                _exit(0);
            }
            savers.push_back(pid);
        }
        long failed = 0;
        for (int g = 0; g < games; ++g) {
            int status = 0;
            waitpid(savers[static_cast<std::size_t>(g)], &status, 0);
            failed += WIFEXITED(status) && WEXITSTATUS(status) == 0 ? failures[g] : per_game;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        int left = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++left;
        std::printf("%d games saving into one folder, temporary %s: %d saves, %ld failed, %.2f s, %d file(s) left\n",
                    games,
                    way == TemporaryWay::unnamed_first ? "unnamed first (O_TMPFILE)" : "named at once (portable)",
                    games * per_game, failed, seconds, left);
    }
    fs::remove_all(folder);
    return 0;
}
