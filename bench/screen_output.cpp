// What the game sends its terminal when only what changed goes out, beside
// the earlier way (every operation sent as it came: each frame cleared and
// drawn again, a whole-window colour as a repaint of every cell), kept here as
// the baseline and measured in the same run: bytes per track frame idle and
// with D held, bytes per second of a track, bytes per repaint of level 10's
// flash at two window sizes, and the game's CPU per track frame at two sizes.
// Bytes are counted as the terminal backend writes them (one write per wait).
#include <time.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>

#include "console/backend.h"
#include "common/stand_ins.h"
#include "console/output_record.h"
#include "console/text.h"
#include "console/vt_renderer.h"
#include "levels/common/track.h"
#include "levels/levels.h"

namespace {

using namespace gulu;

// The earlier writer, as it was: the terminal's own colours for attribute 7,
// an erase for every clear, a repaint of every cell for a whole-window colour,
// every frame in synchronized-update mode.
class WholeFrames {
public:
    void text(std::string_view utf8, std::uint16_t attribute) {
        use(attribute);
        for (std::size_t pos = 0, n = 0; pos < utf8.size(); pos += n) {
            utf8_decode(utf8, pos, &n);
            glyph(utf8.substr(pos, n));
        }
    }
    void new_line() { bytes_ += "\r\n"; }
    void clear(std::uint16_t attribute) {
        use(attribute);
        bytes_ += "\x1b[2J\x1b[H";
    }
    void move_cursor(int x, int y) { bytes_ += "\x1b[" + std::to_string(y + 1) + ';' + std::to_string(x + 1) + 'H'; }
    void caret(bool visible) { bytes_ += visible ? "\x1b[?25h" : "\x1b[?25l"; }
    void repaint(const ScreenModel& model) {
        for (int y = 0; y < model.rows(); ++y) {
            move_cursor(0, y);
            for (int x = 0; x < model.columns(); ++x) {
                const Cell& c = model.cell(x, y);
                if (c.right_half()) continue;
                use(c.attribute);
                std::string g;
                utf8_append(g, c.ch);
                glyph(g);
            }
        }
        move_cursor(model.cursor_x(), model.cursor_y());
        use(model.attribute());
    }
    std::string take() {
        if (bytes_.empty()) return {};
        std::string frame = "\x1b[?2026h" + bytes_ + "\x1b[?2026l";
        bytes_.clear();
        return frame;
    }

private:
    static int ansi(int c) { return ((c & 1) << 2) | (c & 2) | ((c & 4) >> 2); }
    void use(std::uint16_t attribute) {
        if (attribute_ == attribute) return;
        const int fg = attribute & 0x0F, bg = (attribute >> 4) & 0x0F;
        bytes_ += "\x1b[0";
        if (!(fg == 7 && bg == 0)) bytes_ += ';' + std::to_string((fg & 8 ? 90 : 30) + ansi(fg));
        if (bg != 0) bytes_ += ';' + std::to_string((bg & 8 ? 100 : 40) + ansi(bg));
        bytes_ += 'm';
        attribute_ = attribute;
    }
    void glyph(std::string_view utf8) {
        bytes_ += utf8;
        std::size_t n = 0;
        const char32_t c = utf8_decode(utf8, 0, &n);
        if (console_columns(c) > terminal_columns(c)) bytes_ += ' ';
    }
    std::string bytes_;
    int attribute_ = -1;
};

enum class Way { changes, whole };

struct TrackFigures {
    double bytes_per_frame;
    double cpu_us_per_frame;
};
const char* name(Way way) { return way == Way::changes ? "changes only" : "earlier way "; }

struct Stop {};

// A backend in virtual time that counts what the terminal backend would write.
class Counting final : public Backend, OutputRecord {
public:
    Counting(Way way, int columns, int rows, TerminalTraits traits = {}) : way_(way), renderer_(traits) {
        install_backend(this, columns, rows);
        record_output(this);
    }
    ~Counting() override {
        record_output(nullptr);
        install_backend(nullptr, 80, 24);
    }

    long bytes = 0;
    long writes = 0;
    int recolours = 0;
    std::set<int> held;
    std::function<void(std::uint32_t ms)> on_sleep;
    std::function<void(long frame_bytes)> on_flush;

    // What the earlier writer sent for each operation.
    void text(std::string_view utf8, std::uint16_t attribute) override {
        if (way_ == Way::whole) whole_.text(utf8, attribute);
    }
    void line_end() override {
        if (way_ == Way::whole) whole_.new_line();
    }
    void cleared(std::uint16_t attribute) override {
        if (way_ == Way::whole) whole_.clear(attribute);
    }
    void cursor(int x, int y) override {
        if (way_ == Way::whole) whole_.move_cursor(x, y);
    }
    void caret(bool visible) override {
        if (way_ == Way::whole) whole_.caret(visible);
    }
    void recolour_window(std::uint16_t) override {
        ++recolours;
        if (way_ == Way::whole) whole_.repaint(screen_model());
    }
    void sleep(std::uint32_t ms) override {
        flush();
        now_ += ms;
        if (on_sleep) on_sleep(ms);
    }
    void idle_poll() override {
        flush();
        ++now_;
    }
    std::int64_t now_ms() override { return now_; }
    std::int64_t epoch_seconds() override { return 0; }
    bool key_held(int vk) override { return held.count(vk) > 0; }
    std::optional<std::string> read_line() override { return std::nullopt; }
    void wait_any_key() override { flush(); }
    void message_box(std::string_view, std::string_view, unsigned) override { flush(); }
    void move_pointer(int, int) override {}
    void launch(const std::string&) override {}

private:
    void flush() {
        const std::string frame = way_ == Way::changes ? renderer_.render(screen_model()) : whole_.take();
        if (frame.empty()) return;
        bytes += static_cast<long>(frame.size());
        ++writes;
        if (on_flush) on_flush(static_cast<long>(frame.size()));
    }

    Way way_;
    VtRenderer renderer_;
    WholeFrames whole_;
    std::int64_t now_ = 0;
};

double thread_cpu_us() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// A track of 30 cells as the running levels draw it; D steps right. The
// first two frames (drawn below what was there, then the first clear) are
// not counted.
TrackFigures track_frames(Way way, int columns, int rows, bool hold_d, int frames_wanted) {
    Counting backend(way, columns, rows);
    if (hold_d) backend.held.insert('D');
    track::State t;
    t.map = std::string(29, '0') + "2";
    t.door = t.last();
    track::Frame f;
    f.key_help = [] { track::say({"A:向左走", "D:向右走", "规则1:不要向右走!"}); };
    f.empty_lines = true;
    f.play = [&] {
        if (track::key_down('D') && ++t.player == t.last()) t.reset();  // round and round
        return track::Step::next;
    };
    int frames = 0;
    long bytes = 0;
    double cpu = 0;
    backend.on_sleep = [&](std::uint32_t) {
        if (++frames == 2) {
            bytes = backend.bytes;
            cpu = thread_cpu_us();
        }
        if (frames == frames_wanted + 2) throw Stop{};
    };
    try {
        HideCursor();
        track::run(GetStdHandle(STD_OUTPUT_HANDLE), t, f);
    } catch (const Stop&) {}
    return {double(backend.bytes - bytes) / frames_wanted, (thread_cpu_us() - cpu) / frames_wanted};
}

// Level 10 with D held at once: the punishment's flash, 100 whole-window colours.
double flash_bytes_per_repaint(Way way, int columns, int rows, TerminalTraits traits) {
    Counting backend(way, columns, rows, traits);
    backend.held.insert('D');
    long flash_bytes = 0;
    int repaints = 0;
    int seen = 0;
    backend.on_flush = [&](long frame_bytes) {
        if (backend.recolours == seen) return;
        seen = backend.recolours;
        flash_bytes += frame_bytes;
        ++repaints;
    };
    backend.on_sleep = [&](std::uint32_t) {
        if (backend.recolours >= 100) throw Stop{};
    };
    try {
        case10(GetStdHandle(STD_OUTPUT_HANDLE), 2);
    } catch (const Stop&) {}
    return repaints ? double(flash_bytes) / repaints : 0;
}

// A whole-window colour on an empty window: what the colour itself costs.
long empty_window_recolour_bytes(Way way, int columns, int rows) {
    Counting backend(way, columns, rows);
    cls();
    Sleep(50);
    const long before = backend.bytes;
    gulu::system("color 4A");
    Sleep(50);
    return backend.bytes - before;
}

}  // namespace

int main() {
    std::printf("track frame at 120x30 (bytes per frame, bytes per second at the 10 ms frame delay):\n");
    for (Way way : {Way::whole, Way::changes}) {
        const TrackFigures idle = track_frames(way, 120, 30, false, 500);
        const TrackFigures step = track_frames(way, 120, 30, true, 500);
        std::printf("  %s  idle %6.1f B/frame %8.0f B/s   D held %6.1f B/frame %8.0f B/s\n", name(way),
                    idle.bytes_per_frame, idle.bytes_per_frame * 100, step.bytes_per_frame, step.bytes_per_frame * 100);
    }
    std::printf("  goal: 0 B idle, at most 24 B per step\n");

    std::printf("level 10 flash, bytes per repaint (frame with its text; goal the same at both sizes, <= 64 B):\n");
    for (Way way : {Way::whole, Way::changes}) {
        std::printf("  %s", name(way));
        for (auto [columns, rows] : {std::pair{80, 24}, std::pair{300, 90}})
            std::printf("  %dx%d %8.0f B", columns, rows, flash_bytes_per_repaint(way, columns, rows, {true, false}));
        std::printf("\n");
    }
    for (Way way : {Way::whole, Way::changes}) {
        std::printf("  %s on an empty window", name(way));
        for (auto [columns, rows] : {std::pair{80, 24}, std::pair{300, 90}})
            std::printf("  %dx%d %8ld B", columns, rows, empty_window_recolour_bytes(way, columns, rows));
        std::printf("\n");
    }
    std::printf("  without back-colour erase (painted):");
    for (auto [columns, rows] : {std::pair{80, 24}, std::pair{300, 90}})
        std::printf("  %dx%d %8.0f B", columns, rows,
                    flash_bytes_per_repaint(Way::changes, columns, rows, {false, false}));
    std::printf("\n");

    std::printf("game CPU per idle track frame (goal: 500x150 within 1.5x of 120x30):\n");
    for (Way way : {Way::whole, Way::changes}) {
        track_frames(way, 120, 30, false, 500);  // warm up
        const double small = track_frames(way, 120, 30, false, 5000).cpu_us_per_frame;
        const double large = track_frames(way, 500, 150, false, 5000).cpu_us_per_frame;
        std::printf("  %s  120x30 %6.2f us   500x150 %6.2f us   ratio %.2f\n", name(way), small, large, large / small);
    }
    return 0;
}
