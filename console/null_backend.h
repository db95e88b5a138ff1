// The backend in force until a real one is installed: shows nothing, waits for
// nothing, and reads end of input.
#pragma once

#include <ctime>

#include "backend.h"

namespace gulu {

class NullBackend : public Backend {
public:
    void sleep(std::uint32_t) override {}
    void idle_poll() override {}
    std::int64_t now_ms() override { return 0; }
    std::int64_t epoch_seconds() override { return static_cast<std::int64_t>(std::time(nullptr)); }
    bool key_held(int) override { return false; }
    std::optional<std::string> read_line() override { return std::nullopt; }
    void wait_any_key() override {}
    void message_box(std::string_view, std::string_view, unsigned) override {}
    void move_pointer(int, int) override {}
    void launch(const std::string&) override {}
};

}  // namespace gulu
