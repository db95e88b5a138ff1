// Helpers for the tests of the two 6 by 6 grid levels: a key script of one
// frame at a time, and the grids read back from what was written.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/virtual_console.h"

namespace gulu::grid_play {

// Holds keys for one poll at a time; the levels poll once a frame, every 100 ms.
class Route {
public:
    Route(VirtualConsole& vc, std::int64_t first_poll) : vc_(vc), poll_(first_poll) {}
    // `keys` are held at the next poll; `scenes_ms` is time the frame spends on
    // scenes (a shop, a door) before it polls.
    Route& frame(const std::string& keys, std::int64_t scenes_ms = 0) {
        poll_ += scenes_ms;
        for (char key : keys) vc_.hold(key, poll_, poll_ + 1);
        poll_ += 100;
        return *this;
    }
    Route& frames(const std::vector<std::string>& keys) {
        for (const std::string& k : keys) frame(k);
        return *this;
    }
    // Time spent between two polls, outside the frames (a scene after the poll).
    Route& wait(std::int64_t ms) {
        poll_ += ms;
        return *this;
    }
    std::int64_t next_poll() const { return poll_; }

private:
    VirtualConsole& vc_;
    std::int64_t poll_;
};

inline std::vector<std::string> split(const std::string& text, char at) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == at)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// The screens of a transcript, split at each clear.
inline std::vector<std::string> screens(const std::string& transcript) { return split(transcript, '\f'); }

inline std::vector<std::string> lines(const std::string& text) { return split(text, '\n'); }

// The grid rows of every screen that starts with `first_line` and draws the
// grid after `skip` lines (fewer than six rows when the screen was cleared
// mid-grid).
inline std::vector<std::vector<std::string>> grids(const std::string& transcript, const std::string& first_line,
                                                   std::size_t skip) {
    std::vector<std::vector<std::string>> found;
    for (const std::string& screen : screens(transcript)) {
        if (screen.rfind(first_line, 0) != 0) continue;
        std::vector<std::string> rows = lines(screen);
        rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(std::min(skip, rows.size())));
        if (rows.size() > 6) rows.resize(6);
        if (!rows.empty() && rows.back().empty()) rows.pop_back();
        found.push_back(rows);
    }
    return found;
}

// The glyph at row r, column c: every glyph of the grids is one Chinese character.
inline std::string glyph(const std::vector<std::string>& grid, int r, int c) {
    return grid.at(static_cast<std::size_t>(r)).substr(static_cast<std::size_t>(c) * 3, 3);
}

// Where "我" is drawn, or (-1, -1).
inline std::pair<int, int> player(const std::vector<std::string>& grid) {
    for (std::size_t r = 0; r < grid.size(); ++r) {
        const std::size_t at = grid[r].find("我");
        if (at != std::string::npos) return {static_cast<int>(r), static_cast<int>(at / 3)};
    }
    return {-1, -1};
}

}  // namespace gulu::grid_play
