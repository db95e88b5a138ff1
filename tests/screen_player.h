// A scripted player for the track levels: at every key poll it looks at the
// frame on screen (the text since the last clear, from the key help "A:向左走"
// on) and holds the keys that its script picks for that frame. Each frame is
// decided once, so all polls of one frame agree; a frame that polls no key
// (one that ends in a meeting before its keys) is not seen.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "console/text.h"
#include "tests/virtual_console.h"

namespace gulu {

struct TrackFrame {
    int index = 0;                   // frames seen before this one
    int cell = -1;                   // the player's cell as drawn; -1 when "我" is not in the row
    std::vector<std::string> lines;  // the frame's text lines, from the key help on
    std::int64_t at = 0;             // virtual time of its first key poll
    WORD window = 7;                 // attribute of the window's last cell: the window's own colours
};

class ScreenPlayer {
public:
    // `player_row`: the line of the player row, counted from the key help's first line.
    // `keys`: the keys held through the frame, as letters ("AD", "W", "").
    ScreenPlayer(VirtualConsole& vc, int player_row, std::function<std::string(const TrackFrame&)> keys)
        : vc_(vc), player_row_(player_row), keys_(std::move(keys)) {
        vc_.on_key([this](int vk) { return held(vk); });
    }
    ~ScreenPlayer() { vc_.on_key(nullptr); }
    ScreenPlayer(const ScreenPlayer&) = delete;
    ScreenPlayer& operator=(const ScreenPlayer&) = delete;

    const std::vector<TrackFrame>& frames() const { return frames_; }
    std::vector<int> cells() const {
        std::vector<int> all;
        for (const TrackFrame& f : frames_) all.push_back(f.cell);
        return all;
    }

    // The cell that "我" takes in a player row: every glyph and every blank is one cell.
    static int cell_of_player(const std::string& row) {
        int cell = 0;
        for (std::size_t pos = 0, n = 0; pos < row.size(); pos += n, ++cell) {
            utf8_decode(row, pos, &n);
            if (row.compare(pos, n, "我") == 0) return cell;
        }
        return -1;
    }

private:
    bool held(int vk) {
        const std::string& text = vc_.transcript();
        const std::size_t cleared = text.rfind('\f');
        const std::size_t from = cleared == std::string::npos ? 0 : cleared + 1;
        const std::size_t help = text.rfind("A:向左走\n");
        if (help == std::string::npos || help < from || (help > 0 && text[help - 1] != '\n' && text[help - 1] != '\f'))
            return false;  // no frame on screen (a clear just happened)
        if (help != frame_start_) {
            frame_start_ = help;
            TrackFrame f;
            f.index = static_cast<int>(frames_.size());
            for (std::size_t pos = help; pos < text.size();) {
                const std::size_t end = text.find('\n', pos);
                f.lines.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
                if (end == std::string::npos) break;
                pos = end + 1;
            }
            if (static_cast<int>(f.lines.size()) > player_row_) f.cell = cell_of_player(f.lines[player_row_]);
            f.at = vc_.now();
            f.window = vc_.attribute_at(119, 29);  // last cell of the default 120 x 30 window
            frames_.push_back(f);
            frame_keys_ = keys_(frames_.back());
        }
        return frame_keys_.find(static_cast<char>(vk)) != std::string::npos;
    }

    VirtualConsole& vc_;
    int player_row_;
    std::function<std::string(const TrackFrame&)> keys_;
    std::vector<TrackFrame> frames_;
    std::size_t frame_start_ = std::string::npos;
    std::string frame_keys_;
};

}  // namespace gulu
