// What every request of the client to a web server holds to, whichever WinINet call makes it: time-outs on connect,
// send and receive, and redirects that the caller follows itself, a few at most and only within the site. Any thread.
#pragma once

#include <windows.h>

#include <wininet.h>

#include "client/base/strings.h"

// Redirects are followed by the caller, not by WinINet (INTERNET_FLAG_NO_AUTO_REDIRECT), so that each one can be
// judged: at most this many for one request.
inline constexpr int kMaxRedirects = 3;

// Connect, send and receive on the handle, and on the handles opened from it, give up after kHttpTimeoutMs.
void setHttpTimeouts(HINTERNET handle);

struct ktUrlParts {
    ktString scheme;
    ktString host;
    INTERNET_PORT port = 0;
    ktString path; // with the query
    bool secure = false;
};

// An http or https address in its parts; false for any other scheme or one without a host.
bool splitHttpUrl(const char* url, ktUrlParts& parts);

bool isRedirectStatus(DWORD status);

// The place that a redirect reply to the request names, resolved against the request's own address `from`; empty
// unless it keeps the same scheme, host and port.
ktString sameSiteTarget(const ktString& from, HINTERNET request);
