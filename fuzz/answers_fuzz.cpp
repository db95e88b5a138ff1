// Typed answers of any content read by the game's readers in any order,
// through a backend that serves the input as lines: no overrun, and each
// reader gives what it promises.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/null_backend.h"

namespace {

// Shows nothing and waits for nothing, like the backend in force before a
// real one; only its input is the fuzzer's.
class Lines final : public gulu::NullBackend {
public:
    explicit Lines(std::string_view text) {
        for (std::size_t at = 0; at <= text.size();) {
            const std::size_t end = std::min(text.find('\n', at), text.size());
            lines_.emplace_back(text.substr(at, end - at));
            at = end + 1;
        }
    }
    std::optional<std::string> read_line() override {
        if (lines_.empty()) return std::nullopt;
        std::string line = std::move(lines_.front());
        lines_.pop_front();
        return line;
    }
    bool empty() const { return lines_.empty(); }

private:
    std::deque<std::string> lines_;
};

bool has_space(const std::string& s) {
    for (unsigned char c : s)
        if (std::isspace(c)) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first bytes choose the readers, the rest is what was typed.
    const std::size_t choices = std::min<std::size_t>(size, 4);
    Lines lines({reinterpret_cast<const char*>(data) + choices, size - choices});
    gulu::install_backend(&lines, 80, 25);
    for (int round = 0; round < 64 && !lines.empty(); ++round) {
        const int reader = choices ? data[static_cast<std::size_t>(round) % choices] % 4 : round % 4;
        switch (reader) {
            case 0: (void)gulu::read_int(); break;
            case 1:
                if (const char c = gulu::read_char(); c != ' ' && std::isspace(static_cast<unsigned char>(c)))
                    std::abort();
                break;
            case 2:
                if (has_space(gulu::read_word())) std::abort();
                break;
            default: (void)gulu::read_bool(); break;
        }
    }
    gulu::install_backend(nullptr, 80, 25);
    return 0;
}
