// The system's proxy settings and a link probe, over WinINet and the URL-moniker layer. No state; any thread.
#pragma once

#include "client/base/strings.h"

// Gives the process's URL-moniker session a proxy (or direct access); the lists are passed also for direct access.
bool setUrlmonProxy(bool useProxy, const ktWString& proxyList, const ktWString& bypassList);

// The system's current WinINet proxy; false, with the outputs untouched, when it cannot be read.
bool queryInternetProxy(bool& useProxy, ktWString& proxyList, ktWString& bypassList);

// True when the address answers with a status from 200 to 400; no body is read. Holds to the time-outs and the
// redirect rule of every request (http_rules.h): a redirect off the site, or one too many, is no answer.
bool openUrlStatus(const char* url);
