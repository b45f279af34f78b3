#include <windows.h>

#include "prog/_launcher/programPaths.h"

#include "prog/_launcher/textConv.h"

namespace launcher {

std::wstring programPathW()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::string programPath()
{
    return wideToAnsi(programPathW());
}

std::wstring programFolderW()
{
    std::wstring path = programPathW();
    path.resize(path.find_last_of(L"\\/") + 1);
    return path;
}

std::string programFolder()
{
    return wideToAnsi(programFolderW());
}

} // namespace launcher
