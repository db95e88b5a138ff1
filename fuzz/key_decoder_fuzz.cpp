// Any bytes from the terminal, whole or cut anywhere: the decoder stays within
// its buffer and yields only the key codes it promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/terminal/key_decoder.h"

namespace {

void check(const gulu::term::Decoded& d) {
    for (const gulu::term::KeyEvent& e : d.keys)
        if (e.key < gulu::term::key_quit || e.key > 255) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view all(reinterpret_cast<const char*>(data) + 1, size - 1);

    gulu::term::KeyDecoder whole;
    gulu::term::Decoded d;
    whole.feed(all, &d);
    whole.flush(&d);
    check(d);
    if (whole.pending()) std::abort();

    // Cut into pieces whose lengths come from the first byte.
    const std::size_t step = data[0] % 7 + 1;
    gulu::term::KeyDecoder pieces;
    gulu::term::Decoded p;
    for (std::size_t at = 0; at < all.size(); at += step) pieces.feed(all.substr(at, step), &p);
    pieces.flush(&p);
    check(p);
    return 0;
}
