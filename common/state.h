// The game's program-wide state: read and changed directly by the menu, the
// pages and the levels.
#pragma once

#include <cstdint>

namespace gulu {

struct ShopItem {
    std::int32_t owned;
    std::int32_t price;
};

extern std::int32_t coin;
extern std::int32_t a[22];  // a[n]: cleared flag of level n (1..15)
extern std::int32_t chengjiu1, chengjiu2, chengjiu3;
extern ShopItem pop[22];  // pop[1] shotgun, pop[2] key, pop[3] oxygen and space suit

// Everything back to zero, as at program start (tests start from here).
void reset_state();

}  // namespace gulu
