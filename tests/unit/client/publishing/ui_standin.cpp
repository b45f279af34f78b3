// Until the user interface is part of the tree, the number formatting that the screenshot check takes from it.
#include "client/base/text/format.h"
#include "client/base/text/texttable.h"

#include <cstdint>

namespace {

ktWString formatCounts(ktTextId id, std::uint32_t wanted, std::int32_t a, std::int32_t b, std::int32_t c)
{
    const ktWString text = lookupText(id);
    const wchar_t* specs[3] = {};
    if (findFormatSpecs(text.c_str(), specs, 3) != wanted)
        return text;
    return formatWString(text.c_str(), a, b, c);
}

} // namespace

ktWString formatLocaleText2(ktTextId id, std::int32_t first, std::int32_t second)
{
    return formatCounts(id, 2, first, second, 0);
}

ktWString formatLocaleText3(ktTextId id, std::int32_t first, std::int32_t second, std::int32_t third)
{
    return formatCounts(id, 3, first, second, third);
}
