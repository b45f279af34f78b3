// What the settings need from the web client above them; the web client defines these, a unit test its own.
#pragma once

#include "client/base/strings.h"

// The URL-moniker layer's proxy for the process.
bool setUrlmonProxy(bool useProxy, const ktWString& proxyList, const ktWString& bypassList);
// The system's WinINet proxy; false, with the outputs untouched, when it cannot be read.
bool queryInternetProxy(bool& useProxy, ktWString& proxyList, ktWString& bypassList);
// The proxy that the client's own requests use from now on; empty lists mean a direct connection.
void setWebClientProxy(const ktWString& proxyList, const ktWString& bypassList, const ktWString& login,
                       const ktWString& password);
