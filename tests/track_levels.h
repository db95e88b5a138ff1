// Helpers for the track level tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

#include "tests/virtual_console.h"

namespace gulu {

// Runs a level until the virtual clock passes `ms` and stops it there, so the
// screen shows that moment (a level that has not ended by then is stopped in a wait).
template <class Level>
void run_until(VirtualConsole& vc, std::int64_t ms, Level level) {
    vc.set_time_limit(ms);
    EXPECT_THROW(level(), std::runtime_error) << "the level ended before " << ms << " ms";
}

}  // namespace gulu
