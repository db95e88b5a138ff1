// A track as the game runs one, for the side-by-side bench: the game's entry
// glue, terminal backend and frame loop with the first track's frame (two
// empty lines, the player row, the ground), its trap keys 1 and 9 and D
// polled every frame, 10 ms frames. D steps right, round the map;
// it runs until a signal ends it.
#include <string>

#include "console/console.h"
#include "console/run_game.h"
#include "levels/common/track.h"

namespace {

int idle_track() {
    using namespace gulu;
    track::State t;
    t.map = std::string(11, '0');  // the first track's length
    t.door = t.last();
    t.trap_keys = {{'1', 2}, {'9', 6}};
    track::Frame f;
    f.empty_lines = true;
    f.play = [&] {
        if (track::key_down('D')) t.player = (t.player + 1) % t.cells();
        return track::Step::next;
    };
    f.ends_at_last_cell = false;
    f.delay = 10;
    track::run(GetStdHandle(STD_OUTPUT_HANDLE), t, f);
    return 0;
}

}  // namespace

int main() { return gulu::run_game(idle_track); }
