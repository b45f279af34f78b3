#include "client/core/language.h"

#include "client/base/files/files.h"
#include "client/base/text/format.h"
#include "client/base/text/texttable.h"
#include "client/base/win/menu.h"
#include "client/core/application.h"
#include "client/system/settings/settings.h"
#include "client/web/account.h"

#include <algorithm>
#include <cwctype>

ktWString carriedLanguage(const ktWString& code)
{
    const bool letters =
        code.size() == 2 && std::all_of(code.begin(), code.end(), [](wchar_t c) { return iswascii(c) && iswalpha(c); });
    ktByteBuffer bytes;
    if (letters && loadResourceData(code + L"_locale", bytes))
        return code;
    return defaultLanguage();
}

void applyLanguage(const ktWString& chosen)
{
    ktSettings& settings = getSettings();
    const ktWString code = carriedLanguage(chosen);
    settings.setInterfaceLanguage(code);
    // A post of the earlier choice may be in the middle of its call: it ends at its next step, never in the middle.
    stopLanguagePost();
    loadTextTable(code + L"_locale");
    if (settings.loggedIn) {
        ktApplication* application = getApplication();
        startLanguagePost(application ? application->stopEvent.handle : nullptr);
    }
}

bool languageName(const ktWString& code, ktWString& name)
{
    ktByteBuffer bytes;
    if (!loadResourceData(code + L"_locale", bytes) || bytes.size() < 2)
        return false;
    const auto* units = reinterpret_cast<const wchar_t*>(bytes.data());
    const size_t count = bytes.size() / 2;
    size_t start = count > 0 && units[0] == 0xFEFF ? 1 : 0;
    for (size_t i = start; i < count; ++i) {
        if (units[i] == L'\0')
            return false;
        if (units[i] == L'\r' || units[i] == L'\n') {
            name.assign(units + start, units + i);
            return true;
        }
    }
    return false;
}

void appendLanguageItem(ktPopupMenu& menu, const ktWString& code, std::uint32_t command)
{
    ktWString name;
    if (!languageName(code, name))
        return;
    const UINT flags = equalsNoCase(code.c_str(), getSettings().language.c_str()) ? MF_CHECKED : 0;
    menu.appendWStringItemEx(flags, command, name);
}
