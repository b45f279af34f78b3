#include "client/web/proxy_options.h"

#include <windows.h>

#include <urlmon.h>
#include <wininet.h>

#include <cstdlib>

namespace {

constexpr DWORD kProxyRecordBytes = 4096;
constexpr DWORD kProbeFlags = INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_RESYNCHRONIZE |
                              INTERNET_FLAG_HYPERLINK | INTERNET_FLAG_NO_UI;

// The wide form of the proxy record; the system's headers declare only the one without a character width.
struct ProxyInfoW {
    DWORD accessType;
    LPCWSTR proxy;
    LPCWSTR bypass;
};

} // namespace

bool setUrlmonProxy(bool useProxy, const ktWString& proxyList, const ktWString& bypassList)
{
    ProxyInfoW info{useProxy ? static_cast<DWORD>(INTERNET_OPEN_TYPE_PROXY)
                             : static_cast<DWORD>(INTERNET_OPEN_TYPE_DIRECT),
                    proxyList.c_str(), bypassList.c_str()};
    return UrlMkSetSessionOption(INTERNET_OPTION_PROXY, &info, sizeof info, 0) == S_OK;
}

bool queryInternetProxy(bool& useProxy, ktWString& proxyList, ktWString& bypassList)
{
    alignas(ProxyInfoW) unsigned char record[kProxyRecordBytes] = {};
    DWORD size = sizeof record;
    if (!InternetQueryOptionW(nullptr, INTERNET_OPTION_PROXY, record, &size))
        return false;
    const auto* info = reinterpret_cast<const ProxyInfoW*>(record);
    useProxy = info->accessType == INTERNET_OPEN_TYPE_PROXY;
    proxyList = info->proxy ? ktWString(info->proxy) : ktWString();
    bypassList = info->bypass ? ktWString(info->bypass) : ktWString();
    return true;
}

bool openUrlStatus(const char* url)
{
    const HINTERNET session = InternetOpenA("Kestra client", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!session)
        return false;
    const HINTERNET page = InternetOpenUrlA(session, url, nullptr, 0, kProbeFlags, 0);
    if (!page) {
        InternetCloseHandle(session);
        return false;
    }
    char status[16] = {};
    DWORD size = sizeof status;
    bool answered = false;
    if (HttpQueryInfoA(page, HTTP_QUERY_STATUS_CODE, status, &size, nullptr)) {
        const long code = strtol(status, nullptr, 10);
        answered = code >= 200 && code <= 400;
    }
    InternetCloseHandle(page);
    InternetCloseHandle(session);
    return answered;
}
