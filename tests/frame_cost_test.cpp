// What a frame costs when nothing changed: a clear at the window's size as it
// was builds nothing anew, and the rows a frame redraws are the only ones
// looked at again, however big the window.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "console/backend.h"
#include "common/stand_ins.h"
#include "console/null_backend.h"
#include "console/vt_renderer.h"

namespace {

std::atomic<long> allocations{0};

}  // namespace

// Every allocation of the test program is counted.
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace gulu {
namespace {

// A window whose size the test sets, as a terminal reports it.
class ResizableWindow final : public NullBackend {
public:
    bool window_size(int* columns, int* rows) override {
        *columns = columns_;
        *rows = rows_;
        return true;
    }
    int columns_ = 120;
    int rows_ = 30;
};

class FrameCost : public ::testing::Test {
protected:
    void SetUp() override { previous_ = install_backend(&window_, window_.columns_, window_.rows_); }
    void TearDown() override { install_backend(previous_, 120, 30); }

    // A track frame: two empty lines, the player row, the ground.
    static void frame() {
        const HANDLE hOut = GetStdHandle(STD_OUTPUT_HANDLE);
        cls();
        out << std::endl << std::endl;
        for (int cell = 0; cell < 13; ++cell) out << (cell == 4 ? "我" : "  ");
        out << std::endl;
        SetConsoleTextAttribute(hOut, FOREGROUND_GREEN);
        out << "地地地地地地地地地地地地地" << std::endl;
        colorclear(hOut);
    }

    ResizableWindow window_;
    Backend* previous_ = nullptr;
};

TEST_F(FrameCost, AClearAtTheSameSizeAllocatesNothingAndANewSizeIsTakenAtTheNextClear) {
    struct Case {
        int columns, rows;
    };
    for (const Case& c : {Case{120, 30}, Case{200, 60}, Case{84, 24}}) {
        window_.columns_ = c.columns;
        window_.rows_ = c.rows;
        frame();  // the new size, if any, is taken here
        EXPECT_EQ(screen_model().columns(), c.columns);
        EXPECT_EQ(screen_model().rows(), c.rows);
        for (int i = 0; i < 3; ++i) {
            out << "咕噜" << std::flush;
            const long before = allocations.load();
            cls();
            EXPECT_EQ(allocations.load() - before, 0) << c.columns << "x" << c.rows;
        }
    }
}

TEST_F(FrameCost, AFrameThatRedrawsWhatWasThereChangesOnlyItsRowsAndSendsNothing) {
    for (const int rows : {30, 500}) {
        window_.columns_ = 1000;
        window_.rows_ = rows;
        VtRenderer renderer;
        frame();
        EXPECT_FALSE(renderer.render(screen_model()).empty());
        frame();
        const ScreenModel::Span changed = screen_model().changed_rows();
        EXPECT_EQ(changed.from, 2) << rows;  // the player row and the ground, not the window
        EXPECT_EQ(changed.to, 4) << rows;
        EXPECT_EQ(renderer.render(screen_model()), "") << rows;
        EXPECT_TRUE(screen_model().changed_rows().empty());
    }
}

// The whole frame, text, colours and all, as the terminal's renderer takes
// it: drawing what is there again allocates nothing at any window size.
TEST_F(FrameCost, AFrameThatRedrawsWhatWasThereAllocatesNothingFromTextToTerminal) {
    for (const int rows : {30, 500}) {
        window_.columns_ = 1000;
        window_.rows_ = rows;
        VtRenderer renderer;
        frame();
        renderer.render(screen_model());
        for (int i = 0; i < 3; ++i) {
            const long before = allocations.load();
            frame();
            const std::string sent = renderer.render(screen_model());
            EXPECT_EQ(allocations.load() - before, 0) << rows << " rows, frame " << i;
            EXPECT_EQ(sent, "") << rows;
        }
    }
}

}  // namespace
}  // namespace gulu
