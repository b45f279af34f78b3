/*
 * Checks a translation's conversions before using it as a format, because formatWString trusts the
 * format to match its single argument.
 */
#include "client/base/text/localized.h"

#include "client/base/text/format.h"
#include "client/base/text/texttable.h"

ktWString formatLocalizedText(ktTextId id, const ktWString& argument)
{
    const ktWString text = lookupText(id);
    const wchar_t* specs[1] = {};
    if (findFormatSpecs(text.c_str(), specs, 1) == 1 && *specs[0] == L's')
        return formatWString(text.c_str(), argument.c_str());
    return text;
}
