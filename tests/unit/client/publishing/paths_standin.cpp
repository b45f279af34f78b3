// Until the web client is part of the tree, the path split that the torrent maker takes from it.
#include "client/base/strings.h"

void splitFolderAndName(const ktWString& path, ktWString& folder, ktWString& name)
{
    folder = path;
    name.clear();
    if (folder.empty())
        return;
    const auto isSeparator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    std::size_t last = folder.size() - 1;
    if (isSeparator(folder[last]) && last > 0)
        --last;
    for (std::size_t i = last + 1; i-- > 1;) {
        if (isSeparator(folder[i])) {
            name = folder.substr(i + 1, last - i);
            folder.resize(i + 1);
            break;
        }
    }
    if (!isSeparator(folder.back()))
        folder.push_back(L'\\');
}
