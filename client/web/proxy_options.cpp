#include "client/web/proxy_options.h"

#include <windows.h>

#include <urlmon.h>
#include <wininet.h>

#include "client/web/http_rules.h"

#include <cstdlib>
#include <memory>

namespace {

constexpr DWORD kProxyRecordBytes = 4096;
constexpr DWORD kProbeFlags = INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_RESYNCHRONIZE |
                              INTERNET_FLAG_HYPERLINK | INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_AUTO_REDIRECT;

// The wide form of the proxy record; the system's headers declare only the one without a character width.
struct ProxyInfoW {
    DWORD accessType;
    LPCWSTR proxy;
    LPCWSTR bypass;
};

struct InternetCloser {
    void operator()(HINTERNET handle) const { InternetCloseHandle(handle); }
};
using UniqueInternet = std::unique_ptr<void, InternetCloser>;

// The status of the address's answer, following its redirects within the site; 0 when there is none. Opened handle
// by handle, as every request is: the time-outs hold only on the connection and request handles they are set on.
DWORD probeStatus(HINTERNET session, const char* url)
{
    ktString address = url;
    for (int round = 0; round <= kMaxRedirects; ++round) {
        ktUrlParts parts;
        if (!splitHttpUrl(address.c_str(), parts))
            return 0;
        const UniqueInternet connection(
            InternetConnectA(session, parts.host.c_str(), parts.port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
        if (!connection)
            return 0;
        setHttpTimeouts(connection.get());
        const DWORD flags = kProbeFlags | (parts.secure ? INTERNET_FLAG_SECURE : 0);
        const UniqueInternet page(
            HttpOpenRequestA(connection.get(), "GET", parts.path.c_str(), nullptr, nullptr, nullptr, flags, 0));
        if (!page)
            return 0;
        setHttpTimeouts(page.get());
        if (!HttpSendRequestA(page.get(), nullptr, 0, nullptr, 0))
            return 0;
        char status[16] = {};
        DWORD size = sizeof status;
        if (!HttpQueryInfoA(page.get(), HTTP_QUERY_STATUS_CODE, status, &size, nullptr))
            return 0;
        const DWORD code = strtoul(status, nullptr, 10);
        if (!isRedirectStatus(code))
            return code;
        // Elsewhere, or too many times: no answer of the page's own.
        address = sameSiteTarget(address, page.get());
        if (address.empty())
            return 0;
    }
    return 0;
}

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
    const UniqueInternet session(InternetOpenA("Kestra client", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session)
        return false;
    setHttpTimeouts(session.get());
    const DWORD status = probeStatus(session.get(), url);
    return status >= 200 && status <= 400;
}
