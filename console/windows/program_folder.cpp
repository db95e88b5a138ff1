#include "program_folder.h"

#include "win32.h"

namespace gulu::win {

namespace {

std::wstring program_path() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        // Cut short: a longer path (\\?\ prefixed, past MAX_PATH) needs more room.
        path.resize(path.size() * 2);
    }
}

}  // namespace

std::wstring program_folder() {
    const std::wstring path = program_path();
    const std::size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return {};
    return path.substr(0, slash);
}

}  // namespace gulu::win
