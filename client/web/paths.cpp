#include "client/web/paths.h"

namespace {

bool isSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

} // namespace

ktWString folderOfPath(const ktWString& path)
{
    for (size_t i = path.size(); i-- > 1;) {
        if (isSeparator(path[i]))
            return path.substr(0, i);
    }
    return {};
}

void splitFolderAndName(const ktWString& path, ktWString& folder, ktWString& name)
{
    folder.reserve(1024);
    folder = path;
    name.clear();
    if (folder.empty())
        return;
    size_t last = folder.size() - 1;
    if (isSeparator(folder[last]) && last > 0)
        --last;
    if (last > 0) {
        for (size_t i = last + 1; i-- > 1;) {
            if (isSeparator(folder[i])) {
                name = folder.substr(i + 1, last - i);
                folder.resize(i + 1);
                break;
            }
        }
    }
    if (!folder.empty() && !isSeparator(folder.back()))
        folder.push_back(L'\\');
}
