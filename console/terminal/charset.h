// The terminal's character set: UTF-8, or GBK / GB18030 through iconv when
// the locale says so. Escape sequences are ASCII and pass through unchanged.
#pragma once

#include <string>
#include <string_view>

namespace gulu::term {

// The charset of the user's locale that we convert to ("GBK", "GB18030"),
// or "" for UTF-8 (and anything else).
std::string locale_charset();

class Charset {
public:
    explicit Charset(const std::string& name);  // "" means UTF-8
    ~Charset();
    Charset(const Charset&) = delete;
    Charset& operator=(const Charset&) = delete;

    bool is_utf8() const { return to_terminal_ == nullptr; }
    std::string to_terminal(std::string_view utf8) const;
    std::string from_terminal(std::string_view bytes) const;

private:
    void* to_terminal_ = nullptr;  // iconv_t
    void* from_terminal_ = nullptr;
};

}  // namespace gulu::term
