#include "client/ui/text/counts.h"

#include "client/base/text/format.h"
#include "client/base/text/texttable.h"

namespace {

bool holdsIntegers(const ktWString& text, std::uint32_t wanted)
{
    const wchar_t* specs[3] = {};
    if (findFormatSpecs(text.c_str(), specs, static_cast<std::int32_t>(wanted)) != wanted)
        return false;
    for (std::uint32_t i = 0; i < wanted; ++i) {
        if (*specs[i] != L'i' && *specs[i] != L'd' && *specs[i] != L'u')
            return false;
    }
    return true;
}

} // namespace

ktWString formatLocaleText2(ktTextId id, std::int32_t first, std::int32_t second)
{
    const ktWString text = lookupText(id);
    return holdsIntegers(text, 2) ? formatWString(text.c_str(), first, second) : text;
}

ktWString formatLocaleText3(ktTextId id, std::int32_t first, std::int32_t second, std::int32_t third)
{
    const ktWString text = lookupText(id);
    return holdsIntegers(text, 3) ? formatWString(text.c_str(), first, second, third) : text;
}

ktWString formatLocaleTextS(ktTextId id, const ktWString& value)
{
    const ktWString text = lookupText(id);
    const wchar_t* specs[1] = {};
    if (findFormatSpecs(text.c_str(), specs, 1) != 1 || *specs[0] != L's')
        return text;
    return formatWString(text.c_str(), value.c_str());
}
