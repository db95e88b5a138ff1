// The backend of the browser build: the page's terminal (xterm.js) gets the
// same VT bytes the terminal backend writes; keys come from the page's
// keydown/keyup events, so holds are exact; the blocking waits yield to the
// page through Asyncify.
#pragma once

#include "console/backend.h"
#include "console/vt_renderer.h"

namespace gulu {

// Runs the game in the page (the page has set up its terminal and chosen the
// window size) and returns the game's status.
int run_in_page(int (*game)());

namespace web {

class WebBackend final : public Backend {
public:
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

    // What changed on the screen goes to the page's terminal.
    void flush();

private:
    void repaint();

    VtRenderer writer_;  // the page's terminal has bce; its theme holds the console colours
    int backdrop_ = 0;   // the console colour behind the window that the page shows
};

}  // namespace web
}  // namespace gulu
