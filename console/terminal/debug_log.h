// The debug log (console/debug_log.h) under the names the terminal code uses.
#pragma once

#include "console/debug_log.h"

namespace gulu::term {

using gulu::debug_escape;
using gulu::debug_log;
using gulu::debug_logging;

}  // namespace gulu::term
