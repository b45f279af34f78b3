/*
 * Grows a buffer until the module path fits, then cuts the folder out of that result.
 */
#include <windows.h>

#include "ktgameclient/src/programPath.h"

namespace ktgc {

std::wstring programPath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        // A length equal to the buffer size means a truncated path, so 260 characters become 520
        // and the call is repeated.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring programFolder()
{
    std::wstring path = programPath();
    const size_t slash = path.find_last_of(L"\\/");
    path.resize(slash == std::wstring::npos ? 0 : slash);
    return path;
}

} // namespace ktgc
