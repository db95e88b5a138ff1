// Any bytes from the terminal, whole or cut anywhere: the decoder stays within
// its buffer, yields only the key codes it promises, and how the bytes were
// split into reads never changes what it yields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/key_decoder.h"

namespace {

using gulu::Decoded;
using gulu::KeyDecoder;
using gulu::KeyText;

void check(const Decoded& d) {
    for (const gulu::KeyEvent& e : d.keys)
        if (e.key < gulu::key_quit || e.key > 255) std::abort();
}

bool same(const Decoded& a, const Decoded& b) {
    return a.keys == b.keys && a.kitty_flags == b.kitty_flags && a.device_attributes == b.device_attributes;
}

}  // namespace

// The first byte picks the charset (its top bit) and the length of the pieces.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const KeyText text = data[0] & 0x80 ? KeyText::gb : KeyText::utf8;
    const std::string_view all(reinterpret_cast<const char*>(data) + 1, size - 1);

    KeyDecoder whole(text);
    Decoded d;
    whole.feed(all, &d);
    whole.flush(&d);
    check(d);
    if (whole.pending()) std::abort();

    const std::size_t step = data[0] % 7 + 1;
    KeyDecoder pieces(text);
    Decoded p;
    for (std::size_t at = 0; at < all.size(); at += step) pieces.feed(all.substr(at, step), &p);
    pieces.flush(&p);
    if (!same(d, p)) std::abort();

    // Byte by byte too: the finest split there is.
    KeyDecoder bytes(text);
    Decoded b;
    for (char c : all) bytes.feed(std::string_view(&c, 1), &b);
    bytes.flush(&b);
    if (!same(d, b)) std::abort();
    return 0;
}
