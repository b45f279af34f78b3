/*
 * Fills two values into a translated text after checking its conversions, because the arguments'
 * types must match them.
 */
#include "client/publishing/manifest/messages.h"

#include "client/base/text/format.h"
#include "client/base/text/texttable.h"

namespace {

bool isIntegerConversion(wchar_t c)
{
    return c == L'i' || c == L'd' || c == L'u';
}

} // namespace

ktWString formatLocalizedText2(ktTextId id, const ktWString& first, const ktWString& second)
{
    const ktWString text = lookupText(id);
    const wchar_t* specs[2] = {};
    // The count is tested first: with fewer than two conversions a pointer in `specs` may still be
    // null.
    if (findFormatSpecs(text.c_str(), specs, 2) == 2 && *specs[0] == L's' && *specs[1] == L's')
        return formatWString(text.c_str(), first.c_str(), second.c_str());
    return text;
}

ktWString formatCountAndText(ktTextId id, std::int32_t count, const ktWString& text)
{
    const ktWString format = lookupText(id);
    const wchar_t* specs[2] = {};
    // "%d: %s" is filled in; "%s: %d" comes back unfilled, since its first conversion would take
    // the number for a pointer.
    if (findFormatSpecs(format.c_str(), specs, 2) == 2 && isIntegerConversion(*specs[0]) && *specs[1] == L's')
        return formatWString(format.c_str(), count, text.c_str());
    return format;
}
