// The Windows backend on a real console (wine's, under the tests): one write
// per frame, nothing written when a frame repeats, the cells and colours the
// console then holds, and the console given back as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "console/windows/wide.h"
#include "console/windows/windows_backend.h"
#include "tests/windows/frame_driver.h"

namespace gulu::win {
namespace {

// The name is resolved at the call: the handle stays with the screen buffer active at that moment,
// even if another becomes active later. The caller closes it.
HANDLE active_screen() {
    return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

// The row as the console holds it: the text without trailing halves, and the attributes.
struct Row {
    // Positions here are not columns, since a wide character counts once in the text but has two
    // entries in the attributes. In "咕噜a" the "a" is the third character, yet its colour is at
    // attributes[4].
    std::string text;
    std::vector<WORD> attributes;
};

// Reads one full row from column 0. If the read fails the row comes back empty, so check that the
// text is as expected before indexing the attributes.
Row read_row(HANDLE screen, int y, int width) {
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>(width));
    SMALL_RECT region{0, static_cast<SHORT>(y), static_cast<SHORT>(width - 1), static_cast<SHORT>(y)};
    Row row;
    if (!ReadConsoleOutputW(screen, cells.data(), {static_cast<SHORT>(width), 1}, {0, 0}, &region)) return row;
    std::wstring text;
    for (const CHAR_INFO& c : cells) {
        // Keeps the colour byte and drops the half flags, so both halves of a wide character
        // compare equal to a plain colour.
        row.attributes.push_back(c.Attributes & 0xFF);
        if (!(c.Attributes & COMMON_LVB_TRAILING_BYTE)) text += c.Char.UnicodeChar;
    }
    while (!text.empty() && text.back() == L' ') text.pop_back();
    row.text = to_utf8(text);
    return row;
}

class WindowsBackendTest : public ::testing::Test {
protected:
    // Notes the size of the console as it was found, then starts the backend and installs it. The
    // size must be read before start(), because the give-back test compares against it.
    void SetUp() override {
        AllocConsole();  // fails when there is one already: that one will do
        HANDLE before = active_screen();
        CONSOLE_SCREEN_BUFFER_INFO info{};
        // The test framework runs TearDown even after a skip, so shutdown() must also cope with a
        // backend that was never started.
        if (!GetConsoleScreenBufferInfo(before, &info)) GTEST_SKIP() << "no console can be had here";
        found_size_ = info.dwSize;
        CloseHandle(before);
        ASSERT_TRUE(backend_.start());
        // Comes after start(), so that the layer is given the columns and rows the backend really
        // has.
        install_backend(&backend_, backend_.columns(), backend_.rows());
    }
    void TearDown() override {
        // Detach first, so the console layer no longer points at the backend while it shuts down.
        install_backend(nullptr, 80, 25);
        // May be the second call, since the give-back test shuts the backend down itself; shutting
        // down twice must do no harm.
        backend_.shutdown();
    }
    WindowsBackend backend_;
    COORD found_size_{};
};

TEST_F(WindowsBackendTest, ATrackFrameIsOneWriteAndARepeatedFrameNone) {
    test_driver::track_frame(3);
    // Only a baseline: the number of writes needed to get this far is not checked, just how it
    // grows from here.
    const long first = backend_.writes();
    // The frame clears and redraws everything, but the state in between must not reach the
    // console. Only what stands at the wait is compared with what was last sent.
    test_driver::track_frame(3);
    EXPECT_EQ(backend_.writes(), first) << "the same frame again changes nothing on the console";
    test_driver::track_frame(4);
    EXPECT_EQ(backend_.writes(), first + 1) << "a moved player is one write";

    const HANDLE screen = active_screen();
    const Row player = read_row(screen, 2, backend_.columns());
    // Player 4 is at column 8 and covers 8 and 9; ten blanks fill columns 10 to 19, which puts the
    // door at column 20.
    EXPECT_EQ(player.text, std::string(8, ' ') + "我" + std::string(10, ' ') + "门");
    EXPECT_EQ(player.attributes[8], FOREGROUND_BLUE | FOREGROUND_INTENSITY);
    EXPECT_EQ(player.attributes[9], FOREGROUND_BLUE | FOREGROUND_INTENSITY);
    EXPECT_EQ(player.attributes[20], 7);
    EXPECT_EQ(player.attributes[6], 7) << "the old place is blank again";
    const Row ground = read_row(screen, 3, backend_.columns());
    EXPECT_EQ(ground.text, "地地地地地地地地地地地");
    // Eleven wide characters cover columns 0 to 21, so this is the right half of the last one.
    EXPECT_EQ(ground.attributes[21], FOREGROUND_GREEN);
    CloseHandle(screen);
}

// A figure, not a limit: how many 10 ms track frames (a cell each while D is
// held) this console really runs in a second.
TEST_F(WindowsBackendTest, TrackFramePace) {
    constexpr int frames = 200;
    const auto start = std::chrono::steady_clock::now();
    // The player moves on every frame, going from column 18 back to 0 after ten, so no frame
    // repeats the one before and gets by without a write.
    for (int i = 0; i < frames; ++i) test_driver::track_frame(i % 10);
    // 200 frames ask for 2 seconds of waiting in total, so a result near 100 a second means that
    // drawing adds little to the waits.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int per_second = static_cast<int>(frames / seconds);
    RecordProperty("track_frames_per_second", per_second);
    std::printf("track frames per second: %d\n", per_second);
}

TEST_F(WindowsBackendTest, CellsKeepTheGamesColumnsAndWholeWindowColours) {
    test_driver::text_at(0, 0, 7, "×√ok");
    test_driver::text_at(0, 1, 0x4F, "咕噜a");
    const HANDLE screen = active_screen();
    EXPECT_EQ(read_row(screen, 0, backend_.columns()).text, "× √ ok") << "narrow signs keep their two columns";
    const Row wide = read_row(screen, 1, backend_.columns());
    EXPECT_EQ(wide.text, "咕噜a");
    // The two wide characters take columns 0 to 3, so column 4 is the "a".
    EXPECT_EQ(wide.attributes[4], 0x4F);

    test_driver::window_colour("color 1E");
    // Samples the first and last rows and columns as well as the text, because the new pair has to
    // reach cells that were never written to.
    for (int y : {0, 1, backend_.rows() - 1}) {
        const Row row = read_row(screen, y, backend_.columns());
        for (int x : {0, 4, backend_.columns() - 1}) EXPECT_EQ(row.attributes[x], 0x1E) << x << "," << y;
    }
    EXPECT_EQ(read_row(screen, 1, backend_.columns()).text, "咕噜a") << "colours only, the text stays";
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(screen, &info);
    EXPECT_EQ(info.wAttributes, 0x1E) << "new text takes the window's pair";
    CloseHandle(screen);
}

TEST_F(WindowsBackendTest, TheWindowIsAtLeastTheGamesSizeWithNoScrollBack) {
    const HANDLE screen = active_screen();
    const COORD largest = GetLargestConsoleWindowSize(screen);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ASSERT_TRUE(GetConsoleScreenBufferInfo(screen, &info));
    const int width = info.srWindow.Right - info.srWindow.Left + 1;
    const int height = info.srWindow.Bottom - info.srWindow.Top + 1;
    // As big as the screens need, where the console can grow that far.
    EXPECT_GE(width, std::min<int>(84, largest.X));
    EXPECT_GE(height, std::min<int>(25, largest.Y));
    // Scroll-back exists only where the buffer is larger than the window, so equal sizes in both
    // directions mean there is none.
    EXPECT_EQ(info.dwSize.X, width);
    EXPECT_EQ(info.dwSize.Y, height);
    EXPECT_EQ(backend_.columns(), width);
    EXPECT_EQ(backend_.rows(), height);
    CloseHandle(screen);
}

// The player drags the window: the console changes the buffer (and may
// rewrap what it holds), then says so with a window event.
TEST_F(WindowsBackendTest, AResizedWindowIsDrawnAnewWithNoScrollBack) {
    test_driver::text_at(0, 0, 0x4F, "咕噜a");
    const HANDLE screen = active_screen();
    const SHORT width = static_cast<SHORT>(backend_.columns() - 4);
    const SHORT height = static_cast<SHORT>(backend_.rows() - 2);
    // The rectangle's edges are inclusive, hence the minus one.
    const SMALL_RECT window{0, 0, static_cast<SHORT>(width - 1), static_cast<SHORT>(height - 1)};
    // The window has to shrink before the buffer, because Windows refuses a buffer narrower or
    // lower than its window.
    ASSERT_TRUE(SetConsoleWindowInfo(screen, TRUE, &window));
    // Leaves 50 rows more than the window shows, the scroll-back that the backend has to take away
    // again.
    ASSERT_TRUE(SetConsoleScreenBufferSize(screen, {width, static_cast<SHORT>(height + 50)}));
    DWORD done = 0;
    // Spoils cells without the backend knowing. By its own record they are still right, so
    // comparing with that record would not repair them; only a full redraw does.
    FillConsoleOutputCharacterW(screen, L'x', 300, {0, 0}, &done);
    const HANDLE keys = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    INPUT_RECORD resized{};
    resized.EventType = WINDOW_BUFFER_SIZE_EVENT;
    resized.Event.WindowBufferSizeEvent.dwSize = {width, static_cast<SHORT>(height + 50)};
    // Must be queued before the next text_at, whose wait is where the backend reads it.
    ASSERT_TRUE(WriteConsoleInputW(keys, &resized, 1, &done));
    CloseHandle(keys);

    test_driver::text_at(0, 2, 7, "ok");  // its wait takes the event
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ASSERT_TRUE(GetConsoleScreenBufferInfo(screen, &info));
    EXPECT_EQ(info.dwSize.X, width);
    EXPECT_EQ(info.dwSize.Y, height) << "the buffer is the window again";
    EXPECT_EQ(backend_.columns(), width);
    EXPECT_EQ(backend_.rows(), height);
    const Row first = read_row(screen, 0, width);
    EXPECT_EQ(first.text, "咕噜a");
    EXPECT_EQ(first.attributes[0], 0x4F);
    EXPECT_EQ(read_row(screen, 1, width).text, "") << "what the console left there is gone";
    EXPECT_EQ(read_row(screen, 2, width).text, "ok");
    CloseHandle(screen);
}

TEST_F(WindowsBackendTest, TheConsoleIsGivenBackAsItWas) {
    test_driver::text_at(0, 0, 0x4F, "game");
    // The same order as in TearDown: detach, then shut down.
    install_backend(nullptr, 80, 25);
    backend_.shutdown();
    // Opened only after the shutdown, so that it refers to the buffer that is active then and not
    // to the one the game drew in.
    const HANDLE screen = active_screen();
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ASSERT_TRUE(GetConsoleScreenBufferInfo(screen, &info));
    EXPECT_EQ(info.dwSize.X, found_size_.X);
    EXPECT_EQ(info.dwSize.Y, found_size_.Y) << "the screen buffer that was active is active again";
    // The game's text was on row 0, so finding it here would mean it had been drawn into the
    // player's own screen.
    EXPECT_EQ(read_row(screen, 0, info.dwSize.X).text.find("game"), std::string::npos);
    CloseHandle(screen);
}

}  // namespace
}  // namespace gulu::win
