/*
 * Saves a file whole: the bytes go to a new temporary file beside the target, are flushed to disk,
 * and that file is then moved over the target. A failure before the move leaves the old file as it
 * was.
 */
#include "console/replace_file.h"

#include "win32.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "wide.h"

namespace gulu {

namespace {

// A name beside `path` that nobody else uses: the process and a counter.
std::wstring temporary_name(const std::wstring& path, unsigned attempt) {
    static std::atomic<unsigned> counter{0};
    return path + L".~" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++) + L"-" +
           std::to_wstring(attempt);
}

}  // namespace

bool replace_file(const std::string& path, std::string_view bytes) {
    const std::wstring target = win::to_utf16(path);
    std::wstring temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = temporary_name(target, attempt);
        file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Only a name already taken is worth another try; any other error ends the save at once.
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        // A write that succeeds with nothing written counts as a failure, or the loop could go on
        // forever.
        ok = WriteFile(file, bytes.data() + done, chunk, &written, nullptr) && written > 0;
        done += written;
    }
    ok = ok && FlushFileBuffers(file);
    // Closed even after a failure, and before the move: the file was opened without sharing, so it
    // cannot be renamed while this handle is open.
    ok = CloseHandle(file) && ok;
    if (ok) ok = MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) DeleteFileW(temporary.c_str());
    return ok;
}

}  // namespace gulu
