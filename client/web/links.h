// The service's web site in the user's browser: site addresses that follow the interface language, links that log the
// user in with a one-time token, and the one guarded way to hand an address to the system.
#pragma once

#include <windows.h>

#include "client/base/strings.h"

// The site root of the interface language ("ru": the Russian-language site) joined with the path by one "/".
ktWString buildSiteUrl(const ktWString& path);

// Opens the address with the system's handler, but only for http, https, mailto, kestra and ktchat: an address from
// the service's pages or replies must not start a local program. False when refused or not opened.
bool isOpenableUrl(const wchar_t* url);
bool openUrlWithShell(HWND owner, const wchar_t* url, const wchar_t* verb, int show);

// An empty text when no token was obtained. Blocks its thread for one request.
ktWString fetchLoginToken();
// The path format holds "%s" for the token and "%I64i" for the user id.
void openSiteWithToken(const wchar_t* pathFormat);
// The link, without opening it; exposed for tests.
ktWString buildTokenLink(const wchar_t* pathFormat, const ktWString& token, std::int64_t userId);

void openPurchasesPage();
void openUserPage();
void openRelatedPage();
void openSiteHome();
void openItemPage(const ktWString& guid);
