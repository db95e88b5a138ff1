// A track long enough to measure a key hold in a real terminal window: the
// game's frame loop and terminal backend, one frame every N ms (10: a track,
// 75: the main menu). Each frame shows the player's cell, its own number, the
// key source and the window id; D moves right, Q ends.
#include <cstdlib>
#include <cstdio>
#include <string>

#include "common/stand_ins.h"
#include "console/terminal/terminal_backend.h"
#include "levels/common/track.h"

int main(int argc, char** argv) {
    using namespace gulu;
    const int frame_ms = argc > 1 ? std::atoi(argv[1]) : 10;
    term::TtyFds fds;
    if (!term::open_terminal(&fds)) return 1;
    term::TerminalBackend backend(fds, term::locale_charset());
    if (!backend.start()) return 1;
    install_backend(&backend, backend.columns(), backend.rows());

    const char* window = std::getenv("WINDOWID");
    const HANDLE hOut = GetStdHandle(STD_OUTPUT_HANDLE);
    track::State t;
    t.map = std::string(1000000, '0');
    long frames = 0;
    track::Frame f;
    f.player_row = [&] {
        out << "cell " << t.player << " frame " << ++frames << " keys " << backend.key_source() << " window "
            << (window ? window : "-") << " end" << std::endl;
    };
    f.ground_row = [] {};
    f.play = [&] {
        if (track::key_down('Q')) return track::Step::end;
        if (track::key_down('D')) ++t.player;
        return track::Step::next;
    };
    f.ends_at_last_cell = false;
    f.delay = static_cast<DWORD>(frame_ms);
    track::run(hOut, t, f);

    install_backend(nullptr, backend.columns(), backend.rows());
    backend.shutdown();
    return 0;
}
