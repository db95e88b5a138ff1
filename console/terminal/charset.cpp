#include "charset.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstring>

namespace gulu::term {

namespace {

// iconv_open says "failed" with this very value.
const iconv_t no_iconv = reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)

// Converts as much as it can; a character the target lacks becomes '?'.
std::string convert(void* handle, std::string_view in) {
    auto cd = static_cast<iconv_t>(handle);
    std::string out;
    char buffer[4096];
    char* src = const_cast<char*>(in.data());
    std::size_t src_left = in.size();
    // The handle is reused between calls; this puts it back in its initial state, so nothing from
    // an earlier text carries over.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    while (src_left > 0) {
        char* dst = buffer;
        std::size_t dst_left = sizeof buffer;
        const std::size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
        // Appended before the result is checked, because iconv may have converted part of the
        // input before it stopped. A full buffer is no error: the loop goes on with what is left.
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        if (r != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // EILSEQ or a cut-off character: skip one byte of it.
        out += '?';
        ++src;
        --src_left;
        // Skips the continuation bytes of a rejected UTF-8 character, so one of four bytes gives a
        // single '?' and not four.
        while (src_left > 0 && (static_cast<unsigned char>(*src) & 0xC0) == 0x80 && errno == EILSEQ) {
            ++src;
            --src_left;
        }
    }
    return out;
}

}  // namespace

// The charset is the character type's alone: no other category is loaded.
std::string locale_charset() {
    const char* previous = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = previous ? previous : "C";
    std::string name;
    if (std::setlocale(LC_CTYPE, "")) {
        const std::string codeset = nl_langinfo(CODESET);
        if (codeset == "GBK" || codeset == "GB18030") name = codeset;
    }
    // The game itself runs in the "C" locale: only the terminal's charset matters.
    std::setlocale(LC_CTYPE, saved.c_str());
    return name;
}

Charset::Charset(const std::string& name) {
    if (name.empty()) return;
    const iconv_t to = iconv_open(name.c_str(), "UTF-8");
    const iconv_t from = iconv_open("UTF-8", name.c_str());
    // Both directions or neither: if only one opens, it is closed again, so input and output never
    // use different charsets.
    if (to == no_iconv || from == no_iconv) {
        if (to != no_iconv) iconv_close(to);
        if (from != no_iconv) iconv_close(from);
        return;
    }
    to_terminal_ = to;
    from_terminal_ = from;
}

Charset::~Charset() {
    if (to_terminal_) iconv_close(static_cast<iconv_t>(to_terminal_));
    if (from_terminal_) iconv_close(static_cast<iconv_t>(from_terminal_));
}

std::string Charset::to_terminal(std::string_view utf8) const {
    return to_terminal_ ? convert(to_terminal_, utf8) : std::string(utf8);
}

std::string Charset::from_terminal(std::string_view bytes) const {
    return from_terminal_ ? convert(from_terminal_, bytes) : std::string(bytes);
}

}  // namespace gulu::term
