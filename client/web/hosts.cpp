#include "client/web/hosts.h"

#include <windows.h>

#include "client/base/text/convert.h"
#include "client/web/forms.h"

namespace {

struct HostKey {
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* fallback;
    ktWString ktHosts::*field;
};

// The defaults stay under the reserved domain, so an unconfigured client reaches nobody by accident.
constexpr HostKey kKeys[] = {
    {L"Service", L"api", L"https://api.kestra.example", &ktHosts::api},
    {L"Service", L"stats", L"https://stats.kestra.example", &ktHosts::stats},
    {L"Service", L"update", L"http://update.kestra.example", &ktHosts::update},
    {L"Service", L"files", L"https://files.kestra.example", &ktHosts::files},
    {L"Service", L"site", L"https://www.kestra.example", &ktHosts::site},
    {L"Service", L"site_ru", L"https://ru.kestra.example", &ktHosts::siteRu},
    {L"Service", L"chat", L"irc.kestra.example", &ktHosts::chat},
    {L"Signature", L"publisher", L"Kestra", &ktHosts::publisher},
};

ktWString iniBesideProgram()
{
    wchar_t path[MAX_PATH * 2] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
    ktWString result(path, length);
    const size_t cut = result.find_last_of(L"\\/");
    result.resize(cut == ktWString::npos ? 0 : cut + 1);
    result += L"Kestra.ini";
    return result;
}

// A host is used without a trailing separator, so that paths join with exactly one.
void dropTrailingSlash(ktWString& text)
{
    while (!text.empty() && (text.back() == L'/' || text.back() == L' '))
        text.pop_back();
}

} // namespace

ktHosts readHostsFile(const wchar_t* path)
{
    ktHosts hosts;
    for (const HostKey& entry : kKeys) {
        wchar_t value[1024] = {};
        GetPrivateProfileStringW(entry.section, entry.key, entry.fallback, value, 1024, path);
        ktWString text(value);
        dropTrailingSlash(text);
        hosts.*entry.field = text.empty() ? ktWString(entry.fallback) : text;
    }
    return hosts;
}

const ktHosts& kestraHosts()
{
    static const ktHosts hosts = readHostsFile(iniBesideProgram().c_str());
    return hosts;
}

ktString apiHostName()
{
    const ktWString& api = kestraHosts().api;
    size_t start = api.find(L"://");
    start = start == ktWString::npos ? 0 : start + 3;
    size_t end = api.find_first_of(L":/", start);
    return wideToUtf8(api.substr(start, end == ktWString::npos ? ktWString::npos : end - start));
}

ktString apiUrl(const char* path)
{
    return wideToUtf8(buildQueryUrl(kestraHosts().api.c_str(), ansiToWide(path).c_str()));
}
