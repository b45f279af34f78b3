#include "client/web/http_rules.h"

#include "client/web/http_request.h"

#include <cstring>

void setHttpTimeouts(HINTERNET handle)
{
    for (const DWORD option :
         {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT,
          INTERNET_OPTION_DATA_SEND_TIMEOUT, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT}) {
        DWORD timeout = kHttpTimeoutMs;
        InternetSetOptionA(handle, option, &timeout, sizeof timeout);
    }
}

bool splitHttpUrl(const char* url, ktUrlParts& parts)
{
    char scheme[32] = {};
    char host[1024] = {};
    char path[1024] = {};
    char extra[1024] = {};
    URL_COMPONENTSA cracked{};
    cracked.dwStructSize = sizeof cracked;
    cracked.lpszScheme = scheme;
    cracked.dwSchemeLength = sizeof scheme;
    cracked.lpszHostName = host;
    cracked.dwHostNameLength = sizeof host;
    cracked.lpszUrlPath = path;
    cracked.dwUrlPathLength = sizeof path;
    cracked.lpszExtraInfo = extra;
    cracked.dwExtraInfoLength = sizeof extra;
    if (!InternetCrackUrlA(url, 0, 0, &cracked) || !*host)
        return false;
    if (cracked.nScheme != INTERNET_SCHEME_HTTP && cracked.nScheme != INTERNET_SCHEME_HTTPS)
        return false;
    parts.scheme = scheme;
    parts.host = host;
    parts.secure = cracked.nScheme == INTERNET_SCHEME_HTTPS;
    parts.port =
        cracked.nPort ? cracked.nPort : (parts.secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
    parts.path = ktString(path) + extra;
    if (parts.path.empty())
        parts.path = "/";
    return true;
}

ktString sameSiteTarget(const ktString& from, HINTERNET request)
{
    DWORD size = 0;
    HttpQueryInfoA(request, HTTP_QUERY_LOCATION, nullptr, &size, nullptr);
    if (size == 0 || size > 4096)
        return {};
    ktString location(size, '\0');
    if (!HttpQueryInfoA(request, HTTP_QUERY_LOCATION, location.data(), &size, nullptr))
        return {};
    location.resize(size);
    char combined[4096] = {};
    DWORD length = sizeof combined;
    if (!InternetCombineUrlA(from.c_str(), location.c_str(), combined, &length, ICU_NO_ENCODE))
        return {};
    ktUrlParts origin;
    ktUrlParts target;
    if (!splitHttpUrl(from.c_str(), origin) || !splitHttpUrl(combined, target))
        return {};
    if (_stricmp(origin.scheme.c_str(), target.scheme.c_str()) != 0 ||
        _stricmp(origin.host.c_str(), target.host.c_str()) != 0 || origin.port != target.port)
        return {};
    return ktString(combined);
}

bool isRedirectStatus(DWORD status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}
