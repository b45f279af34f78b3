// The service's web site in the user's browser: site addresses that follow the interface language, links that log the
// user in with a one-time token, and the one guarded way to hand an address to the system.
#pragma once

#include <windows.h>

#include "client/base/strings.h"

// The site root of the interface language ("ru": the Russian-language site) joined with the path by one "/".
ktWString buildSiteUrl(const ktWString& path);

// Opens the address with the system's handler, but only for http, https, mailto, kestra and ktchat: an address from
// the service's pages or replies must not start a local program. An address that holds a quote or a control
// character is refused too: it could split the command line that starts the browser. False when refused or not
// opened. Every way of the client to the system's handler goes through here.
bool isOpenableUrl(const wchar_t* url);
bool openUrlWithShell(HWND owner, const wchar_t* url, const wchar_t* verb, int show);

// An empty text when no token was obtained. Blocks its thread for one request.
ktWString fetchLoginToken();
// The exit's stop event: once it is set, a token request on its way ends at once and its link does not open. Null
// before the application has one.
void setTokenLinkStop(HANDLE stop);
// The path format holds "%s" for the token and "%I64i" for the user id; the token goes in percent-encoded. Returns at
// once: the token is asked on a worker, and the link opens on the UI thread once it came (unless the session ended
// meanwhile).
void openSiteWithToken(const wchar_t* pathFormat);
// What opens a site link (the system's handler); tests put their own here. Null puts the system's handler back.
// Returns the one before.
using ktLinkOpener = void (*)(const ktWString& url);
ktLinkOpener setLinkOpener(ktLinkOpener opener);
// The link, without opening it; exposed for tests.
ktWString buildTokenLink(const wchar_t* pathFormat, const ktWString& token, std::int64_t userId);

void openPurchasesPage();
void openUserPage();
void openRelatedPage();
void openSiteHome();
// The guid goes in percent-encoded.
void openItemPage(const ktWString& guid);
