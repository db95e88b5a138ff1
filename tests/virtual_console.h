// The virtual console: installs itself in place of the terminal for a test.
// Time is virtual (Sleep costs nothing real), keys and typed answers are
// scripted, desktop actions are logged, and the screen is what libvterm shows
// after the same VT bytes players' terminals get: the renderer's output at
// the same waits. Looking at the screen between two waits shows it as the
// next flush would.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/backend.h"
#include "console/key_state.h"
#include "console/output_record.h"
#include "console/vt_renderer.h"

struct VTerm;
struct VTermScreen;

namespace gulu {

class VirtualConsole final : public Backend {
public:
    // `traits`: the terminal it stands for. Without back-colour erase, an
    // erase blanks in the terminal's default colours, as such terminals do.
    explicit VirtualConsole(int columns = 120, int rows = 30, TerminalTraits traits = {});
    ~VirtualConsole() override;
    VirtualConsole(const VirtualConsole&) = delete;
    VirtualConsole& operator=(const VirtualConsole&) = delete;

    // ---- script ----
    // Hold `vk` from virtual time `from` (inclusive) to `to` (exclusive), in ms.
    void hold(int vk, std::int64_t from, std::int64_t to);
    // When `text` first appears in the output (after this call), hold `vk` for
    // `ms`, starting `after` ms later.
    void hold_when(const std::string& text, int vk, std::int64_t ms, std::int64_t after = 0);
    // Asked at every key poll besides the holds: a script that plays by what
    // the screen shows at that moment.
    void on_key(std::function<bool(int vk)> held) { on_key_ = std::move(held); }
    // One typed line; its tokens answer the prompts in order.
    void type(const std::string& line);
    // Keys as a terminal reports them, answered by the terminal backend's key
    // state instead of the holds themselves: a hold becomes a press, then
    // auto-repeats after `repeat_delay` every `repeat_interval` while held
    // (legacy terminals), and a release when `exact` (kitty keyboard protocol).
    void terminal_keys(bool exact, std::int64_t repeat_delay = 500, std::int64_t repeat_interval = 33);
    // Gives up with an exception once the clock passes this (a runaway level).
    void set_time_limit(std::int64_t ms) { time_limit_ = ms; }
    // Called whenever the game starts a wait, with the screen as it stands
    // then (to see screens a later clear takes away): every Sleep with its
    // length; a typed line, a key wait and a message box with 0.
    void on_wait(std::function<void(std::uint32_t ms)> look) { on_wait_ = std::move(look); }

    // ---- what happened ----
    struct Box {
        std::string text, caption;
        unsigned type;
        std::int64_t at;
    };
    std::int64_t now() const { return now_; }
    const std::vector<Box>& boxes() const { return boxes_; }
    const std::vector<std::pair<int, int>>& pointer_moves() const { return pointer_moves_; }
    const std::vector<std::string>& launches() const { return launches_; }
    const std::vector<std::uint16_t>& window_colours() const { return window_colours_; }
    const std::vector<std::uint32_t>& sleeps() const { return sleeps_; }
    int key_waits() const { return key_waits_; }
    int unread_lines() const { return static_cast<int>(typed_.size()); }
    // Everything written, in order: '\n' for line ends, '\f' for each clear.
    const std::string& transcript() const { return transcript_; }
    // Count of `text` in the transcript.
    int count(const std::string& text) const;
    // What reached the terminal: writes that sent something, and their bytes.
    int writes() const { return writes_; }
    std::size_t bytes_sent() const { return bytes_sent_; }

    // ---- the screen, as libvterm sees it ----
    std::string row(int y) const;  // right-trimmed
    std::string screen() const;    // all rows, right-trimmed, joined by '\n'
    bool shows(const std::string& text) const { return screen().find(text) != std::string::npos; }
    // Console attribute of the cell: fg/bg colours read back from libvterm,
    // a default colour counting as grey (7) or black (0).
    std::uint16_t attribute_at(int x, int y) const;
    int cursor_x() const;
    int cursor_y() const;
    bool caret_visible() const { return screen_model().caret_visible(); }
    // Terminal cell where `text` starts in row y, or -1.
    int column_of(int y, const std::string& text) const;

    // ---- Backend ----
    void recolour_window(std::uint16_t attribute) override;
    void sleep(std::uint32_t ms) override;
    void idle_poll() override;
    std::int64_t now_ms() override { return now_; }
    std::int64_t epoch_seconds() override { return 1'800'000'000 + now_ / 1000; }
    bool key_held(int vk) override;
    std::optional<std::string> read_line() override;
    void wait_any_key() override;
    void message_box(std::string_view text, std::string_view caption, unsigned type) override;
    void move_pointer(int x, int y) override;
    void launch(const std::string& path) override;

private:
    struct Hold {
        int vk;
        std::int64_t from, to;
        std::int64_t next_report = from;  // with terminal keys
        bool reported = false;
    };
    struct TerminalKeys {
        KeyState state;
        std::int64_t repeat_delay, repeat_interval;
    };
    struct Trigger {
        std::string text;
        int vk;
        std::int64_t ms;
        std::int64_t after;
        std::size_t search_from;
    };
    void advance(std::int64_t ms);
    // The terminal's flush: what changed on the screen model goes to libvterm.
    void flush() const;
    void feed(const std::string& bytes) const;
    void note_output(std::string_view text);
    struct Transcript final : OutputRecord {
        explicit Transcript(VirtualConsole& c) : console(c) {}
        void text(std::string_view utf8, std::uint16_t attribute) override;
        void line_end() override;
        void cleared(std::uint16_t attribute) override;
        VirtualConsole& console;
    };
    void report_keys();

    VTerm* vt_;
    VTermScreen* vt_screen_;
    mutable VtRenderer writer_;
    mutable int writes_ = 0;
    mutable std::size_t bytes_sent_ = 0;
    int columns_, rows_;
    std::int64_t now_ = 0;
    std::int64_t time_limit_ = 48LL * 3600 * 1000;
    std::vector<Hold> holds_;
    std::vector<Trigger> triggers_;
    std::deque<std::string> typed_;
    std::vector<Box> boxes_;
    std::vector<std::pair<int, int>> pointer_moves_;
    std::vector<std::string> launches_;
    std::vector<std::uint16_t> window_colours_;
    std::vector<std::uint32_t> sleeps_;
    int key_waits_ = 0;
    std::string transcript_;
    Transcript transcript_record_{*this};
    Backend* previous_;
    std::function<void(std::uint32_t)> on_wait_;
    std::function<bool(int vk)> on_key_;
    std::optional<TerminalKeys> terminal_keys_;
};

}  // namespace gulu
