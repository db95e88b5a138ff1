// Shared set-up of the shell tests: a fresh game state, a virtual console, a
// private working directory for userdata.tmp, and stand-in levels.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "shell/shell.h"
#include "common/state.h"
#include "tests/virtual_console.h"

namespace gulu {

// What the stand-in levels record: the level and the difficulty it got (-1: none).
struct LevelRun {
    int level;
    int difficulty;
    bool operator==(const LevelRun&) const = default;
};
inline std::vector<LevelRun> level_runs;

template <int N>
void stand_in(HANDLE, int difficulty) {
    level_runs.push_back({N, difficulty});
    out << "关卡" << N << "结束" << std::endl;
}

template <int N>
void stand_in_without_difficulty(HANDLE) {
    level_runs.push_back({N, -1});
    out << "关卡" << N << "结束" << std::endl;
}

// Puts a stand-in into every entry of the level table for the test's scope;
// levels 8 and 11 get stand-ins that take no difficulty, as the real ones.
class StandInLevels {
public:
    StandInLevels() : saved_(std::to_array(level_table)) {
        fill(std::make_index_sequence<level_count>{});
        level_runs.clear();
    }
    ~StandInLevels() { std::copy(saved_.begin(), saved_.end(), level_table); }
    StandInLevels(const StandInLevels&) = delete;
    StandInLevels& operator=(const StandInLevels&) = delete;

    // Replaces level n's stand-in with another function.
    template <typename F>
    void use(int n, F level) {
        level_table[n - 1].play = level;
    }

private:
    template <std::size_t... I>
    void fill(std::index_sequence<I...>) {
        ((level_table[I].play =
              (I + 1 == 8 || I + 1 == 11) ? LevelCall(stand_in_without_difficulty<I + 1>) : LevelCall(stand_in<I + 1>)),
         ...);
    }
    std::array<LevelEntry, level_count> saved_;
};

// Virtual time after which a scripted run counts as runaway.
constexpr std::int64_t run_limit_ms = 60 * 1000;

// A fresh state and a private working directory, so userdata.tmp never meets
// another test's.
class ShellTest : public ::testing::Test {
protected:
    ShellTest() {
        reset_state();
        dir_ = fresh_directory();
        previous_dir_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        vc.set_time_limit(run_limit_ms);
    }
    static std::filesystem::path fresh_directory() {
        std::random_device seed;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::filesystem::path dir =
                std::filesystem::temp_directory_path() / ("gulu-shell-" + std::to_string(seed()));
            if (std::filesystem::create_directory(dir)) return dir;
        }
        throw std::runtime_error("no fresh directory");
    }
    ~ShellTest() override {
        std::filesystem::current_path(previous_dir_);
        std::filesystem::remove_all(dir_);
    }

    // The save file's contents, or "<none>" when there is none.
    std::string saved() const {
        std::ifstream file(dir_ / "userdata.tmp", std::ios::binary);
        if (!file) return "<none>";
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // The text written between the n-th and the next clear ('\f').
    std::vector<std::string> screens() const {
        std::vector<std::string> all(1);
        for (char c : vc.transcript()) {
            if (c == '\f')
                all.emplace_back();
            else
                all.back() += c;
        }
        return all;
    }

    VirtualConsole vc;
    std::filesystem::path dir_, previous_dir_;
};

// Start-up in virtual time: three agreement screens and the load page.
constexpr std::int64_t startup_ms = 3 * 1000 + 1000;
constexpr std::int64_t frame_ms = 75;

// Key presses for the carousel, frame by frame in virtual time. A press
// lasts 1 ms, so it meets exactly one poll. A frame polls D and A at the same
// moment, except right after a chapter that took no time (no sleep since the
// last polls): then each poll waits 1 ms first.
class MenuScript {
public:
    explicit MenuScript(VirtualConsole& vc, std::int64_t first_frame = startup_ms)
        : vc_(vc), d_at_(first_frame), a_at_(first_frame) {}
    // D in this frame and the next ones.
    MenuScript& d(int times = 1) {
        for (int i = 0; i < times; ++i) {
            vc_.hold('D', d_at_, d_at_ + 1);
            next_frame(frame_ms);
        }
        return *this;
    }
    // Frames without a key.
    MenuScript& idle(int frames) {
        for (int i = 0; i < frames; ++i) next_frame(frame_ms);
        return *this;
    }
    // A on a page entry (or the empty frame); the page takes `takes` ms.
    MenuScript& page(std::int64_t takes = 0) {
        vc_.hold('A', a_at_, a_at_ + 1);
        next_frame(takes + frame_ms);
        return *this;
    }
    // A on a chapter; the list, the prompt and the level take `takes` ms, then
    // the carousel starts again.
    MenuScript& chapter(std::int64_t takes = 0) {
        vc_.hold('A', a_at_, a_at_ + 1);
        if (takes > 0) {
            next_frame(takes);
        } else {
            d_at_ = a_at_ + 1;
            a_at_ += 2;
        }
        return *this;
    }

private:
    void next_frame(std::int64_t after) { d_at_ = a_at_ = a_at_ + after; }
    VirtualConsole& vc_;
    std::int64_t d_at_, a_at_;
};

}  // namespace gulu
