#include "client/system/settings/proxy.h"

#include <windows.h>

#include <shlobj.h>

#include "client/base/files/files.h"
#include "client/base/text/convert.h"
#include "client/base/text/format.h"
#include "client/base/text/replyfields.h"
#include "client/system/settings/host.h"

#include <cstring>

namespace {

constexpr int kRows = 5;

ktWString appDataFolder()
{
    wchar_t folder[1024] = {};
    if (!SHGetSpecialFolderPathW(nullptr, folder, CSIDL_APPDATA, FALSE))
        return {};
    return folder;
}

ktWString profileString(const wchar_t* section, const wchar_t* key, const ktWString& file, size_t capacity)
{
    ktWString value(capacity, L'\0');
    const DWORD length =
        GetPrivateProfileStringW(section, key, L"", value.data(), static_cast<DWORD>(capacity), file.c_str());
    value.resize(length);
    return value;
}

} // namespace

void detectProxy(ktConnectionSettings& settings)
{
    if (settings.proxy_mode != PROXY_CUSTOM) {
        settings.proxyInUse = false;
        settings.proxyAddress.clear();
        settings.proxyBypass.clear();
    }
    switch (settings.proxy_mode) {
    case PROXY_SYSTEM:
        readSystemProxy(settings);
        break;
    case PROXY_FIREFOX:
        readFirefoxProxy(settings);
        break;
    case PROXY_OPERA:
        readOperaProxy(settings);
        break;
    case PROXY_CUSTOM:
        settings.proxyBypass = settings.proxyAddress;
        break;
    default:
        break;
    }
    settings.proxyInUse = !settings.proxyAddress.empty();
    setUrlmonProxy(settings.proxyInUse, settings.proxyAddress, settings.proxyBypass);
    if (settings.proxyInUse)
        setWebClientProxy(settings.proxyAddress, settings.proxyBypass, settings.proxy_login, settings.proxy_pass);
    else
        setWebClientProxy(ktWString(), ktWString(), ktWString(), ktWString());
}

void readSystemProxy(ktConnectionSettings& settings)
{
    queryInternetProxy(settings.proxyInUse, settings.proxyAddress, settings.proxyBypass);
}

void readOperaProxy(ktConnectionSettings& settings)
{
    const ktWString folder = appDataFolder();
    if (!folder.empty())
        readOperaProxyFrom(settings, folder);
}

void readOperaProxyFrom(ktConnectionSettings& settings, const ktWString& folder)
{
    const ktWString file = combinePath(folder, L"Opera\\Opera\\profile\\opera6.ini");
    if (!isReadableFile(file))
        return;
    ktProxyProtocolEntry table[kRows] = {
        {L"Use HTTP", L"HTTP server", L"http", {}}, {L"Use HTTPS", L"HTTPS server", L" https", {}},
        {L"Use FTP", L"FTP server", L" ftp", {}},   {L"Use GOPHER", L"GOPHER server", L" gopher", {}},
        {nullptr, nullptr, L" socks", {}},
    };
    for (int row = 0; row < 4; ++row) {
        const ktWString use = profileString(L"Proxy", table[row].switchOrHostKey, file, 512);
        if (use.empty() || use[0] != L'1')
            continue;
        const ktWString server = profileString(L"Proxy", table[row].serverOrPortKey, file, 512);
        if (!server.empty())
            table[row].target = server;
    }
    buildProxyList(settings.proxyAddress, table);
    settings.proxyBypass = table[0].target;
}

void readFirefoxProxy(ktConnectionSettings& settings)
{
    const ktWString folder = appDataFolder();
    if (!folder.empty())
        readFirefoxProxyFrom(settings, folder);
}

void readFirefoxProxyFrom(ktConnectionSettings& settings, const ktWString& folder)
{
    const ktWString list = combinePath(folder, L"Mozilla\\Firefox\\profiles.ini");
    wchar_t sections[2048] = {};
    if (GetPrivateProfileSectionNamesW(sections, 2048, list.c_str()) == 0)
        return;

    ktWString prefsFile;
    for (const wchar_t* section = sections; *section; section += wcslen(section) + 1) {
        if (_wcsnicmp(section, L"Profile", 7) != 0)
            continue;
        const ktWString name = profileString(section, L"Name", list, 256);
        const ktWString relative = profileString(section, L"IsRelative", list, 8);
        const ktWString path = profileString(section, L"Path", list, 1024);
        if (name.empty() || relative.empty() || path.empty() || !equalsNoCase(name.c_str(), L"default"))
            continue;
        if (relative[0] == L'1')
            prefsFile = combinePath(combinePath(combinePath(folder, L"Mozilla\\Firefox"), path), L"prefs.js");
        else
            prefsFile = combinePath(path, L"prefs.js");
        break;
    }
    if (prefsFile.empty())
        return;
    ktByteBuffer contents;
    if (!readWholeFile(prefsFile, contents))
        return;
    contents.push_back(0);
    const auto* text = reinterpret_cast<const char*>(contents.data());

    ktProxyProtocolEntry table[kRows] = {
        {L"network.proxy.http", L"network.proxy.http_port", L"http", {}},
        {L"network.proxy.ssl", L"network.proxy.ssl_port", L" https", {}},
        {L"network.proxy.ftp", L"network.proxy.ftp_port", L" ftp", {}},
        {L"network.proxy.gopher", L"network.proxy.gopher_port", L" gopher", {}},
        {L"network.proxy.socks", L"network.proxy.socks_port", L" socks", {}},
    };
    for (ktProxyProtocolEntry& row : table) {
        const ktString host = "\"" + wideToAnsi(row.switchOrHostKey) + "\"";
        const char* found = findPrefValue(text, host.c_str());
        if (!found)
            continue;
        row.target = readPrefValue(found);
        const ktString port = "\"" + wideToAnsi(row.serverOrPortKey) + "\"";
        if (const char* portAt = findPrefValue(text, port.c_str()))
            row.target += L":" + readPrefValue(portAt);
    }
    buildProxyList(settings.proxyAddress, table);
    settings.proxyBypass = table[0].target;
}

const char* findPrefValue(const char* text, const char* quotedName)
{
    const char* found = strstr(text, quotedName);
    if (!found)
        return nullptr;
    found += strlen(quotedName);
    while (*found == ',' || *found == ' ' || *found == '\t')
        ++found;
    return found;
}

ktWString readPrefValue(const char* position)
{
    ktString value;
    if (*position == '"') {
        const char* close = strchr(position + 1, '"');
        if (close)
            value.assign(position + 1, close);
    } else if (*position) {
        const char* end = position + 1;
        while (*end >= '0' && *end <= '9')
            ++end;
        value.assign(position, end);
    }
    return ansiToWide(value.c_str());
}

void buildProxyList(ktWString& target, const ktProxyProtocolEntry* table)
{
    bool othersEmpty = true;
    bool allEqual = true;
    for (int row = 1; row < kRows; ++row) {
        othersEmpty = othersEmpty && table[row].target.empty();
        allEqual = allEqual && table[row].target == table[0].target;
    }
    if (table[0].target.empty() || othersEmpty || allEqual) {
        target = table[0].target;
        return;
    }
    target.clear();
    for (int row = 0; row < kRows; ++row)
        target += ktWString(table[row].prefix) + L"=" + table[row].target;
}

void parseProxyList(const ktWString& proxyText, ktMap<ktWString, ktWString>& map)
{
    map.clear();
    ktWideBuffer lines(proxyText.begin(), proxyText.end());
    for (wchar_t& unit : lines) {
        if (unit == L' ')
            unit = L'\n';
    }
    parseReplyFieldsRaw(lines, map);
}

ktWString buildProxyUrl(const ktConnectionSettings& settings)
{
    ktMap<ktWString, ktWString> map;
    parseProxyList(settings.proxyAddress, map);
    if (map.empty())
        return settings.proxyAddress;
    const auto http = map.find(ktWString(L"http"));
    return http == map.end() ? ktWString() : http->second;
}
