// The terminal backend's pieces that need no terminal: launches (argument
// vectors, never a shell), the message box as a terminal draws it, and the
// GBK / GB18030 conversion.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

extern "C" {
#include <vterm.h>
}

#include "console/console.h"
#include "console/terminal/charset.h"
#include "console/terminal/desktop.h"
#include "console/message_box.h"

namespace gulu::term {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A scratch folder whose name a shell would misread.
class Scratch {
public:
    // mkdtemp fills in the X's in place, so the template has to be a writable array. root_ keeps a
    // plain name, and the awkward one is only used for the folder beneath it.
    Scratch() {
        char name[] = "/tmp/gulu-launch-XXXXXX";
        root_ = ::mkdtemp(name);
        // Holds spaces, both kinds of quotes, a command substitution and a semicolon: a shell that
        // parsed this path unquoted would run touch and leave pwned or pwned2 behind, which the
        // launch test looks for.
        dir_ = root_ / "my game 'x' \"y\" $(touch pwned) ;touch pwned2";
        fs::create_directories(dir_ / "window-code");
    }
    ~Scratch() { fs::remove_all(root_); }
    const fs::path& dir() const { return dir_; }
    const fs::path& root() const { return root_; }
    // The stream is a temporary, closed at the end of its statement. The script must not be open
    // for writing when it is started, or Linux refuses to execute it.
    void script(const fs::path& path, const std::string& body) {
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(path, fs::perms::owner_all);
    }

private:
    fs::path root_, dir_;
};

// With something in it: the shell creates the file before it writes.
bool appears(const fs::path& file) {
    std::error_code error;
    const auto written = [&] { return fs::exists(file) && fs::file_size(file, error) > 0; };
    // Gives up after 500 sleeps of 10 ms, about 5 s. The check after the loop still counts a file
    // written during the last sleep.
    for (int i = 0; i < 500 && !written(); ++i) std::this_thread::sleep_for(10ms);
    return written();
}

std::string content(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Launch, AScriptRunsDirectlyWhateverTheFolderIsCalled) {
    Scratch s;
    const fs::path marker = s.root() / "ran";
    // The marker lies in root(), whose path has no quotes, so single quotes are enough in the
    // script. The script writes its own $0, which shows the path it was started by.
    s.script(s.dir() / "window-code/boss1.sh", "echo \"$0\" > '" + marker.string() + "'");
    // Asks for boss1.bat although only boss1.sh exists: the launch has to find the script of the
    // same name beside it.
    launch_detached(s.dir().string() + "/window-code/boss1.bat");
    ASSERT_TRUE(appears(marker));
    EXPECT_EQ(content(marker), (s.dir() / "window-code/boss1.sh").string() + "\n");
    reap_children();
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(s.dir() / "pwned"));
    EXPECT_FALSE(fs::exists("pwned2"));
}

TEST(Launch, APageGoesToTheOpenerAsOneArgument) {
    Scratch s;
    const fs::path bin = s.root() / "bin";
    fs::create_directories(bin);
    const fs::path marker = s.root() / "opened";
    // The fake opener records its argument count and first argument. A path split at its spaces
    // would give a count above 1.
    s.script(bin / "xdg-open", "printf '%s|%s' \"$#\" \"$1\" > '" + marker.string() + "'");
    std::ofstream(s.dir() / "https.html") << "<html></html>";
    // Copied into a string because setenv may invalidate the pointer getenv returned.
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", bin.c_str(), 1);
    launch_detached(s.dir().string() + "/https.html");
    // Put back before the assertion, which may leave the test early and would otherwise pass the
    // changed PATH on to later tests.
    setenv("PATH", old_path.c_str(), 1);
    ASSERT_TRUE(appears(marker));
    EXPECT_EQ(content(marker), "1|" + (s.dir() / "https.html").string());
}

// Has no expectations: it passes when both launches return without throwing or crashing.
TEST(Launch, AMissingFileOrOpenerIsIgnored) {
    Scratch s;
    launch_detached(s.dir().string() + "/window-code/remain.vbs");  // no such file
    std::ofstream(s.dir() / "https.html") << "<html></html>";
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", s.root().c_str(), 1);  // no opener there
    launch_detached(s.dir().string() + "/https.html");
    setenv("PATH", old_path.c_str(), 1);
    reap_children();
}

// The box drawn into a terminal of the given size; returns its rows.
std::vector<std::string> draw_box(std::string_view text, std::string_view caption, unsigned type, int cols, int rows) {
    // libvterm takes rows before columns, the reverse of this function's own parameters.
    VTerm* vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    const std::string bytes = message_box_bytes(text, caption, type, cols, rows);
    vterm_input_write(vt, bytes.data(), bytes.size());
    std::vector<std::string> lines;
    for (int y = 0; y < rows; ++y) {
        std::string line(16 * cols, '\0');
        // The rectangle is start row, end row, start column, end column, with the ends exclusive.
        // The call returns the bytes written, and resize cuts the unused rest of the buffer.
        line.resize(vterm_screen_get_text(screen, line.data(), line.size(), VTermRect{y, y + 1, 0, cols}));
        lines.push_back(line);
    }
    vterm_free(vt);
    return lines;
}

TEST(MessageBox, CaptionIconTextAndButtonCentredInTheWindow) {
    const auto lines = draw_box("我已同意以上协议,并且严格遵守", "用户协议确认", MB_ICONINFORMATION, 100, 30);
    const auto row_with = [&](const std::string& s) {
        for (std::size_t y = 0; y < lines.size(); ++y)
            if (lines[y].find(s) != std::string::npos) return static_cast<int>(y);
        return -1;
    };
    const int caption = row_with("用户协议确认");
    const int text = row_with("我已同意以上协议,并且严格遵守");
    const int button = row_with("[ 确定 ]");
    // Only the caption needs this check: a missing text or button gives -1 and fails the order
    // checks that follow.
    ASSERT_GE(caption, 0);
    EXPECT_LT(caption, text);
    EXPECT_LT(text, button);
    EXPECT_NE(lines[static_cast<std::size_t>(text)].find(" i "), std::string::npos);
    // Rows run from 0 to 29, so a caption and button placed evenly about the middle add up to 29;
    // sums from 26 to 34 pass.
    EXPECT_NEAR(caption + button, 30, 4);  // in the middle
    bool error_mark = false;
    for (const std::string& l : draw_box("出错了", "病毒", MB_ICONERROR, 80, 24))
        error_mark |= l.find(" X   出错了") != std::string::npos;
    EXPECT_TRUE(error_mark);
}

TEST(MessageBox, ALongTextWrapsInsideANarrowWindow) {
    const std::string text(200, 'x');
    const auto lines = draw_box(text, "标题", MB_ICONINFORMATION, 40, 24);
    std::size_t xs = 0;
    for (const std::string& l : lines) {
        xs += static_cast<std::size_t>(std::count(l.begin(), l.end(), 'x'));
        // size() counts bytes, not columns, so the extra 20 leave room for characters of several
        // bytes.
        EXPECT_LE(l.size(), 40u + 20u);
    }
    // Counted over all rows: a letter lost at a wrap or drawn twice would change the sum.
    EXPECT_EQ(xs, 200u);
}

TEST(Charset, GbkBothWaysAndACharacterItLacks) {
    Charset gbk("GBK");
    ASSERT_FALSE(gbk.is_utf8());
    // The expected literal is split because a hex escape would take the following "a" as another
    // digit.
    EXPECT_EQ(gbk.to_terminal("\x1b[0;32m地a"),
              "\x1b[0;32m\xb5\xd8"
              "a");
    EXPECT_EQ(gbk.from_terminal("\xb5\xd8"
                                "aaafaaa"),
              "地aaafaaa");
    // GBK has no code for the emoji, so one question mark replaces the whole character. GB18030
    // covers all of Unicode, so the same emoji survives the round trip below.
    EXPECT_EQ(gbk.to_terminal("a😀b"), "a?b");
    Charset gb18030("GB18030");
    EXPECT_EQ(gb18030.from_terminal(gb18030.to_terminal("咕噜😀")), "咕噜😀");
    Charset utf8("");
    EXPECT_TRUE(utf8.is_utf8());
    EXPECT_EQ(utf8.to_terminal("地"), "地");
}

}  // namespace
}  // namespace gulu::term
