#include "client/base/text/format.h"
#include "client/base/text/texttable.h"
#include "client/base/web/download.h"

#include <cwchar>

ktWString formatScaledValue(std::uint64_t count, ktTextId gigabytes, ktTextId megabytes, ktTextId kilobytes)
{
    const double v = static_cast<double>(static_cast<std::int64_t>(count));
    double value;
    ktTextId unit;
    if (v / 1073741824.0 > 0.5) {
        value = v / 1073741824.0;
        unit = gigabytes;
    } else if (v / 1048576.0 > 1.0) {
        value = v / 1048576.0;
        unit = megabytes;
    } else {
        value = v / 1024.0;
        if (value < 0.01)
            value = 0.01;
        unit = kilobytes;
    }
    return formatWString(L"%.2f%s", value, lookupText(unit).c_str());
}

ktWString formatByteSize(std::uint64_t count)
{
    return formatScaledValue(count, "SIZE_GB"_id, "SIZE_MB"_id, "SIZE_KB"_id);
}

ktWString formatProgressText(ktTextId templateId, const ktWString& first, const ktWString& second, std::int32_t number,
                             const ktWString& third)
{
    const ktWString text = lookupText(templateId);
    const wchar_t* specs[4] = {};
    const auto is = [](const wchar_t* at, const wchar_t* letters) { return *at && wcschr(letters, *at); };
    if (findFormatSpecs(text.c_str(), specs, 4) == 4 && *specs[0] == L's' && *specs[1] == L's' &&
        is(specs[2], L"idu") && *specs[3] == L's')
        return formatWString(text.c_str(), first.c_str(), second.c_str(), number, third.c_str());
    return text;
}
