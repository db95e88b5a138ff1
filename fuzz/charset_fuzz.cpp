// Any bytes both ways through the GBK and GB18030 conversions: no overrun, and
// towards the terminal every escape byte passes through, so no drawing
// sequence is ever cut or glued to text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/terminal/charset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const gulu::term::Charset gbk("GBK");
    static const gulu::term::Charset gb18030("GB18030");
    static const gulu::term::Charset utf8("");
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const auto escapes = [](std::string_view s) { return std::count(s.begin(), s.end(), '\x1b'); };
    for (const gulu::term::Charset* c : {&gbk, &gb18030, &utf8}) {
        const std::string out = c->to_terminal(in);
        if (escapes(out) != escapes(in)) std::abort();
        const std::string back = c->from_terminal(in);
        (void)back;
    }
    if (utf8.to_terminal(in) != in || utf8.from_terminal(in) != in) std::abort();
    return 0;
}
