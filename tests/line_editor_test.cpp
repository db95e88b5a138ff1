// Typed answers edited in a terminal with no line discipline (the browser's):
// what the line holds and what goes back to be echoed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/line_editor.h"

namespace gulu {
namespace {

// Feeds typed input to a LineEditor piece by piece and checks both the line it keeps and the bytes
// it returns for echoing. Each table case gets a fresh editor, joins the echoes of all its pieces,
// and expects the line to be finished. A separate test fills the line to its limit.
struct LineCase {
    const char* name;
    std::vector<std::string> input;
    std::string line;
    std::string echo;
};

TEST(LineEditor, EditsAndEchoes) {
    const std::vector<LineCase> cases = {
        {"typed text echoes and Enter ends it", {"aaa", "faaa", "\r"}, "aaafaaa", "aaafaaa\r\n"},
        {"backspace takes back an ASCII character", {"35", "\x7f", "\r"}, "3", "35\b \b\r\n"},
        {"backspace takes back a whole Chinese character, two columns",
         {"咕噜", "\x7f", "\r"},
         "咕",
         "咕噜\b\b  \b\b\r\n"},
        {"backspace takes back a character outside the BMP whole",
         {"a\U00020000", "\b", "\r"},
         "a",
         "a\U00020000\b\b  \b\b\r\n"},
        {"backspace on an empty line does nothing", {"\x7f", "\x7f", "1", "\r"}, "1", "1\r\n"},
        {"composed IME text arrives whole", {"你好", "世界", "\r"}, "你好世界", "你好世界\r\n"},
        {"arrow and function keys type nothing", {"1", "\x1b[D", "\x1b[1;5C", "\x1bOP", "2", "\r"}, "12", "12\r\n"},
        {"control characters type nothing",
         {std::string("\x03"
                      "a\x01\t\x1b"),
          "\r"},
         "a",
         "a\r\n"},
        {"C1 controls type nothing", {"a\u0085\u009b", "\r"}, "a", "a\r\n"},
        {"broken UTF-8 types a replacement character", {"a\xff", "\r"}, "a\uFFFD", "a\uFFFD\r\n"},
        {"pasted text ends at its first line end", {"12\r34\r"}, "12", "12\r\n"},
        {"a line feed also ends it", {"x\n"}, "x", "x\r\n"},
        {"input after the end is ignored", {"1\r", "2"}, "1", "1\r\n"},
    };
    for (const LineCase& c : cases) {
        LineEditor editor;
        std::string echo;
        // Pieces stand for separate arrivals from the terminal, so the editor must carry its state
        // between feeds; the joined echo is what the screen would receive.
        for (const std::string& part : c.input) echo += editor.feed(part);
        EXPECT_TRUE(editor.done()) << c.name;
        EXPECT_EQ(editor.line(), c.line) << c.name;
        EXPECT_EQ(echo, c.echo) << c.name;
    }
}

TEST(LineEditor, AnOverlongLineIsCutNotGrownWithoutEnd) {
    LineEditor editor;
    // 50 more than fits: the surplus is dropped while the line stays open for editing.
    editor.feed(std::string(LineEditor::max_line + 50, 'x'));
    EXPECT_EQ(editor.line().size(), LineEditor::max_line);
    // A character that would not fit whole is dropped, not cut in half.
    EXPECT_EQ(editor.feed("咕"), "");
    // One column is erased: step back, overwrite with a blank, step back again. That the echo is
    // one column wide shows an x was removed, so the rejected character left nothing behind.
    EXPECT_EQ(editor.feed("\x7f"), "\b \b");
    EXPECT_EQ(editor.feed("\r"), "\r\n");
    // One less than the limit, because the backspace freed one byte and Enter is not stored.
    EXPECT_EQ(editor.line().size(), LineEditor::max_line - 1);
}

}  // namespace
}  // namespace gulu
