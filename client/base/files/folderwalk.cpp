#include <windows.h>

#include "client/base/files/folderwalk.h"

#include "client/base/files/files.h"

#include <cwchar>

bool scanFolderTree(const ktWString& base, const ktWString& relative, ktFolderScanVisitor& visitor)
{
    const ktWString full = combinePath(base, relative);
    if (!isDirectoryPath(full.c_str()))
        return visitor.onFile(full, relative);
    if (!visitor.onFolder(full, relative))
        return false;
    WIN32_FIND_DATAW entry{};
    const HANDLE search = FindFirstFileW((full + L"\\*.*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    ktWString prefix = relative;
    if (!prefix.empty() && prefix.back() != L'\\' && prefix.back() != L'/')
        prefix += L'\\';
    bool complete = true;
    do {
        if (std::wcscmp(entry.cFileName, L".") == 0 || std::wcscmp(entry.cFileName, L"..") == 0)
            continue;
        if (!scanFolderTree(base, prefix + entry.cFileName, visitor)) {
            complete = false;
            break;
        }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return complete;
}
