// In the browser the save lives in the page's local storage, under the file's
// name. One setItem replaces the whole value at once.
#include "console/replace_file.h"

#include <emscripten.h>

// JavaScript inside: the C++ formatter would break its operators.
// clang-format off
EM_JS(int, gulu_page_save, (const char* name, const char* bytes, int length),
      { return Module.page.save(UTF8ToString(name), UTF8ToString(bytes, length)) ? 1 : 0; });
// clang-format on

namespace gulu {

bool replace_file(const std::string& path, std::string_view bytes) {
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return gulu_page_save(name.c_str(), bytes.data(), static_cast<int>(bytes.size())) != 0;
}

}  // namespace gulu
