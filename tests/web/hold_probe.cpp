// A track long enough to measure a key hold in the browser: the game's frame
// loop and the page's backend, one frame every 10 ms. Each frame shows the
// player's cell and its own number; D moves right. Built by web.cmake (gulu_hold_probe), played by the browser
// test through the real page.
#include "common/stand_ins.h"
#include "console/run_game.h"
#include "levels/common/track.h"

namespace {

int probe() {
    using namespace gulu;
    const HANDLE hOut = GetStdHandle(STD_OUTPUT_HANDLE);
    track::State t;
    t.map = std::string(1000000, '0');
    long frames = 0;
    track::Frame f;
    f.player_row = [&] { out << "cell " << t.player << " frame " << ++frames << " end" << std::endl; };
    f.ground_row = [] {};
    f.play = [&] {
        if (track::key_down('D')) ++t.player;
        return track::Step::next;
    };
    f.ends_at_last_cell = false;
    f.delay = 10;
    track::run(hOut, t, f);
    return 0;
}

}  // namespace

int main() { return gulu::run_game(probe); }
