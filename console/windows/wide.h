// UTF-8 (the game's texts) to and from UTF-16 (the console's and the
// desktop's own encoding), so the texts show right whatever the code page.
#pragma once

#include <string>
#include <string_view>

namespace gulu::win {

// A broken sequence becomes U+FFFD; characters past U+FFFF become surrogate pairs.
std::wstring to_utf16(std::string_view utf8);
// A lone surrogate becomes U+FFFD.
std::string to_utf8(std::wstring_view utf16);

}  // namespace gulu::win
