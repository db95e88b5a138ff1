// The seam between the console layer and what carries it out: one backend per
// platform (a POSIX terminal, the Windows console, the browser's page) for
// players, the virtual console for tests. The layer keeps the attribute and
// the cursor model (see screen_model.h); a backend only acts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "screen_model.h"

namespace gulu {

class Backend {
public:
    virtual ~Backend() = default;

    // A clear of the whole window; the model already holds the result, so a
    // backend that draws from it at its next wait needs nothing here.
    virtual void clear(std::uint16_t /*attribute*/) {}
    // "color XY": every cell of the window takes the attribute at once.
    virtual void recolour_window(std::uint16_t /*attribute*/) {}

    // Time. sleep() is a blocking wait; idle_poll() is the short wait between
    // two polls of one key with no sleep in between.
    virtual void sleep(std::uint32_t ms) = 0;
    virtual void idle_poll() = 0;
    virtual std::int64_t now_ms() = 0;         // monotonic, for the layer's bookkeeping
    virtual std::int64_t epoch_seconds() = 0;  // wall clock, for time()

    // The window's size now: each new screen (cls) is laid out for it. False
    // where the window keeps the size it was installed with.
    virtual bool window_size(int* /*columns*/, int* /*rows*/) { return false; }

    // Input.
    virtual bool key_held(int vk) = 0;
    virtual std::optional<std::string> read_line() = 0;  // nullopt at end of input
    virtual void wait_any_key() = 0;

    // The desktop.
    virtual void message_box(std::string_view text, std::string_view caption, unsigned type) = 0;
    virtual void move_pointer(int x, int y) = 0;
    virtual void launch(const std::string& path) = 0;
};

// The layer's state, shared with backends that need to redraw.
ScreenModel& screen_model();

// Whether the typed line being read answers with a number (read_int,
// read_bool): a page can offer a numeric keyboard.
bool number_wanted();

// Installs a backend (not owned) and resets the layer's state to a fresh console
// of the backend's size, whose game folder (GameDir) is `game_dir`. Returns the
// previous backend.
Backend* install_backend(Backend* backend, int columns, int rows, std::string game_dir = ".");
Backend* current_backend();

}  // namespace gulu
