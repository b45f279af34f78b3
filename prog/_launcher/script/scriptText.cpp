#include "prog/_launcher/script/scriptText.h"

#include <cstdlib>
#include <vector>

namespace launcher {

namespace {

std::vector<int> versionFields(const char* text)
{
    std::vector<int> fields;
    const std::string_view view = text ? text : "";
    size_t start = 0;
    while (start <= view.size()) {
        size_t dot = view.find('.', start);
        if (dot == std::string_view::npos)
            dot = view.size();
        if (dot > start)
            fields.push_back(std::atoi(std::string(view.substr(start, dot - start)).c_str()));
        start = dot + 1;
    }
    return fields;
}

} // namespace

int compareStrVersion(const char* first, const char* second)
{
    const std::vector<int> a = versionFields(first);
    const std::vector<int> b = versionFields(second);
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    if (a.size() == b.size())
        return 0;
    return a.size() > b.size() ? 1 : -1;
}

std::wstring foldToAscii(std::wstring_view text)
{
    std::wstring folded(text);
    for (wchar_t& c : folded) {
        const bool fullWidth =
            (c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A);
        if (fullWidth)
            c = static_cast<wchar_t>(c - 0xFEE0);
        else if (c >= 128)
            c = L' ';
    }
    return folded;
}

} // namespace launcher
