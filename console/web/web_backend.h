// The backend of the browser build: the page draws the screen model's cells
// (page_grid.h); the page hands every key press and release (keyboard or
// touch) to the layer's key rule, so holds are exact; typed answers are edited
// here and drawn over the window as the console would echo them; the
// blocking waits yield to the page through Asyncify.
#pragma once

#include <optional>
#include <string_view>

#include "console/backend.h"
#include "console/line_editor.h"
#include "console/key_state.h"
#include "console/web/page_grid.h"

namespace gulu {

namespace web {

class WebBackend final : public Backend {
public:
    // One at a time: the page's calls reach the one that exists.
    WebBackend();
    ~WebBackend() override;
    WebBackend(const WebBackend&) = delete;
    WebBackend& operator=(const WebBackend&) = delete;

    // The window the page has set up for the game.
    int columns() const;
    int rows() const;
    // The game is over: the page says so.
    void ended(int status);

    void sleep(std::uint32_t ms) override;
    void idle_poll() override;
    std::int64_t now_ms() override;
    std::int64_t epoch_seconds() override;
    bool key_held(int vk) override;
    std::optional<std::string> read_line() override;
    void wait_any_key() override;
    void message_box(std::string_view text, std::string_view caption, unsigned type) override;
    void move_pointer(int x, int y) override;
    void launch(const std::string& path) override;

    // What changed on the screen goes to the page's grid.
    void flush();

    // From the page: a key went down (`repeat`: again, by auto-repeat) or up.
    void key_event(int vk, bool down, bool repeat);
    // The page lost the keyboard: whatever is held counts as released.
    void release_keys() { keys_.release_all(); }
    // Typed text while an answer is read; true once the line is complete.
    bool typed(std::string_view utf8);

private:
    PageGrid grid_;
    KeyState keys_;
    std::optional<LineEditor> editor_;  // while an answer is read
    int backdrop_ = 0;                  // the console colour behind the window that the page shows
};

}  // namespace web
}  // namespace gulu
