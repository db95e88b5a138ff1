// The folder a game started from the desktop menu plays in.
#include "console/terminal/desktop_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace gulu::term {
namespace {

namespace fs = std::filesystem;

// Tests how the desktop folder is chosen and then how it is made and entered. desktop_work_dir
// works on two values passed in, so a plain table covers it. enter_desktop_work_dir depends on the
// environment and changes the working directory of the whole process, so its tests run in a
// fixture that points the variables into a scratch folder and restores both afterwards. It returns
// an empty text on success and a reason otherwise, and fills in the folder's path in both cases.
TEST(DesktopDir, FromTheEnvironment) {
    struct Case {
        const char* xdg;
        const char* home;
        std::string dir;
    };
    // A slash at the end is not doubled, so "/data" and "/data/" give the same folder. An empty
    // value counts as unset, and with no absolute path in either variable the result is empty.
    const Case cases[] = {
        {"/data", "/home/p", "/data/gulu"},
        {"/data/", "/home/p", "/data/gulu"},
        {nullptr, "/home/p", "/home/p/.local/share/gulu"},
        {"", "/home/p", "/home/p/.local/share/gulu"},
        {"relative/share", "/home/p", "/home/p/.local/share/gulu"},  // relative values are ignored
        {"/", "/home/p", "/gulu"},
        {nullptr, "/", "/.local/share/gulu"},
        {nullptr, nullptr, ""},
        {"", "not/absolute", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(desktop_work_dir(c.xdg, c.home), c.dir)
            << "XDG_DATA_HOME=" << (c.xdg ? c.xdg : "(unset)") << " HOME=" << (c.home ? c.home : "(unset)");
}

// Sets (or unsets) an environment variable and the working directory for one
// test, and puts both back.
class DesktopDirEntered : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/gulu-desktop-XXXXXX";
        scratch_ = ::mkdtemp(pattern);
        cwd_ = fs::current_path();
        for (const char* name : {"XDG_DATA_HOME", "HOME"}) {
            const char* value = std::getenv(name);
            // The optional keeps "unset" apart from "set to nothing", so TearDown can restore
            // either. The value is copied because a later setenv may invalidate the pointer from
            // getenv.
            saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
        }
    }
    void TearDown() override {
        // The process leaves the scratch folder before it is deleted, so the next test does not
        // start in a folder that no longer exists.
        fs::current_path(cwd_);
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        // With an error code a failed removal is ignored instead of throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(scratch_, ignored);
    }

    fs::path scratch_;
    fs::path cwd_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

mode_t mode_of(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    // If stat fails the zeroed structure gives mode 0, which no expectation here accepts. The mask
    // drops the file type and keeps the permission and special bits.
    return info.st_mode & 07777;
}

TEST_F(DesktopDirEntered, MakesTheMissingFoldersPrivateAndEntersThem) {
    ::setenv("XDG_DATA_HOME", (scratch_ / "data" / "share").c_str(), 1);
    std::string dir;
    EXPECT_EQ(enter_desktop_work_dir(dir), "");
    EXPECT_EQ(dir, (scratch_ / "data" / "share" / "gulu").string());
    EXPECT_EQ(fs::current_path(), fs::path(dir));
    // Three levels were missing, data, share and gulu, and each of them must be private, not just
    // the last.
    for (const fs::path& made : {scratch_ / "data", scratch_ / "data" / "share", fs::path(dir)})
        EXPECT_EQ(mode_of(made), 0700u) << made;
    EXPECT_EQ(mode_of(scratch_), 0700u) << "mkdtemp's own folder, untouched";

    // A save then lands there, and a second start finds the folder as it is.
    std::ofstream("userdata.tmp") << "aaafaaa";
    // The second start begins outside the folder again, so it has to enter an existing one and
    // leave the save in place.
    fs::current_path(cwd_);
    EXPECT_EQ(enter_desktop_work_dir(dir), "");
    EXPECT_TRUE(fs::exists(fs::path(dir) / "userdata.tmp"));
}

TEST_F(DesktopDirEntered, FallsBackToHomeAndReportsWhatBlocksIt) {
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", scratch_.c_str(), 1);
    // A plain file called .local stands where a folder is needed, so nothing can be made below it.
    // Removing it further down lets the same call succeed.
    std::ofstream(scratch_ / ".local") << "a file where a folder should be";
    std::string dir;
    EXPECT_NE(enter_desktop_work_dir(dir), "");
    EXPECT_EQ(dir, (scratch_ / ".local" / "share" / "gulu").string());
    EXPECT_EQ(fs::current_path(), cwd_) << "a failure leaves the working directory alone";

    fs::remove(scratch_ / ".local");
    EXPECT_EQ(enter_desktop_work_dir(dir), "");
    EXPECT_EQ(fs::current_path(), scratch_ / ".local" / "share" / "gulu");
}

}  // namespace
}  // namespace gulu::term
