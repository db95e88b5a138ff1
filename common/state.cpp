/*
 * Defines the program-wide globals, which static initialization already leaves at zero, and
 * returns them to that state on demand.
 */
#include "state.h"

#include <algorithm>
#include <iterator>

namespace gulu {

std::int32_t coin;
std::int32_t a[22];
std::int32_t chengjiu1, chengjiu2, chengjiu3;
ShopItem pop[22];

void reset_state() {
    coin = 0;
    std::fill(std::begin(a), std::end(a), 0);
    chengjiu1 = chengjiu2 = chengjiu3 = 0;
    std::fill(std::begin(pop), std::end(pop), ShopItem{0, 0});
}

}  // namespace gulu
