// Kept apart: <term.h> defines macros named like common words (columns, lines).
#include "terminal_traits.h"

#include <term.h>

#include <cstdlib>
#include <string_view>

namespace gulu::term {

namespace {

bool has_back_colour_erase(int fd) {
    int error = 0;
    // With a null error pointer, setupterm would print a message and exit the process on failure.
    if (setupterm(nullptr, fd, &error) != 0) return false;
    // tigetflag returns -1 for a name that is no boolean capability, which must not count as true.
    const bool bce = tigetflag(const_cast<char*>("bce")) > 0;
    // Detached before it is freed, so cur_term is not left dangling.
    TERMINAL* entry = set_curterm(nullptr);
    del_curterm(entry);
    return bce;
}

bool has_true_colour() {
    const char* colorterm = std::getenv("COLORTERM");
    if (!colorterm) return false;
    const std::string_view value = colorterm;
    // Exact, case-sensitive match: "TrueColor" gives false.
    return value == "truecolor" || value == "24bit";
}

}  // namespace

TerminalTraits terminal_traits(int fd) { return {has_back_colour_erase(fd), has_true_colour()}; }

}  // namespace gulu::term
