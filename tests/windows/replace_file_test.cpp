// The save's all-at-once replace on Windows: the new bytes or the old file,
// never half of one, and never a temporary file left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "console/replace_file.h"

namespace gulu {
namespace {

namespace fs = std::filesystem;

// Gives each test its own new directory under the system's temporary one and removes it with its
// contents afterwards. Tests can therefore compare the full list of names in it.
class WindowsReplaceFile : public ::testing::Test {
protected:
    WindowsReplaceFile() {
        dir_ = fs::temp_directory_path() / ("gulu-replace-" + std::to_string(std::random_device{}()));
        fs::create_directory(dir_);
    }
    ~WindowsReplaceFile() override { fs::remove_all(dir_); }
    std::string read(const fs::path& p) {
        // Binary mode, because a text-mode read would turn \r\n into \n and hide a translation
        // made while writing.
        std::ifstream file(p, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // Lists files and folders alike, in no promised order; the tests compare it only with
    // single-name lists.
    std::vector<std::string> names() {
        std::vector<std::string> all;
        for (const auto& e : fs::directory_iterator(dir_)) all.push_back(e.path().filename().string());
        return all;
    }
    fs::path dir_;
};

TEST_F(WindowsReplaceFile, NewAndExistingFilesTakeTheBytesExactly) {
    const fs::path save = dir_ / "userdata.tmp";
    ASSERT_TRUE(replace_file(save.string(), "aaafaaa"));
    EXPECT_EQ(read(save), "aaafaaa");
    // The length is given because the bytes include a NUL: two letters, \n, two letters, \r, \n
    // and the NUL make 8. Without it the string would end after 7.
    ASSERT_TRUE(replace_file(save.string(), std::string("ab\ncd\r\n\0x", 8)));
    EXPECT_EQ(read(save), std::string("ab\ncd\r\n\0x", 8)) << "binary, no line-end translation";
    EXPECT_EQ(fs::file_size(save), 8u);
    EXPECT_EQ(names(), std::vector<std::string>{"userdata.tmp"});
}

TEST_F(WindowsReplaceFile, AFailureLeavesThePathAsItWas) {
    // A directory already holds the target's name, so the replace cannot succeed, and it must
    // still be a directory afterwards.
    const fs::path folder = dir_ / "userdata.tmp";
    fs::create_directory(folder);
    EXPECT_FALSE(replace_file(folder.string(), "aaafaaa"));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(names(), std::vector<std::string>{"userdata.tmp"}) << "no temporary file remains";

    // Here the parent folder does not exist. The call must fail without creating it, so the
    // listing stays the same.
    EXPECT_FALSE(replace_file((dir_ / "missing" / "userdata.tmp").string(), "aaafaaa"));
    EXPECT_EQ(names(), std::vector<std::string>{"userdata.tmp"});
}

TEST_F(WindowsReplaceFile, ChinesePathsWork) {
    const fs::path save = dir_ / u8"咕噜" / "userdata.tmp";
    fs::create_directory(save.parent_path());
    // u8string() gives the path as UTF-8 whatever the system's code page is; string() would
    // convert to that code page and could lose the Chinese name. The cast is for C++20, where the
    // characters are char8_t.
    ASSERT_TRUE(replace_file(reinterpret_cast<const char*>(save.u8string().c_str()), "baafaaa"));
    EXPECT_EQ(read(save), "baafaaa");
}

}  // namespace
}  // namespace gulu
