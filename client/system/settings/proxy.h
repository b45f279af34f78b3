// Proxy detection: the proxy comes from the system's Internet settings, the default Firefox profile, the Opera
// profile or the address the user typed, as the proxy mode says, and is handed to the web layer. UI thread.
#pragma once

#include "client/base/strings.h"
#include "client/system/settings/settings.h"

// One row of a browser's per-protocol table: its two source keys, the prefix in the joined list, and what was read.
struct ktProxyProtocolEntry {
    const wchar_t* switchOrHostKey;
    const wchar_t* serverOrPortKey;
    const wchar_t* prefix;
    ktWString target;
};

// Fills proxyAddress, proxyBypass and proxyInUse from the mode's source, then gives the URL-moniker layer the
// addresses and the web client the addresses with the proxy's login and password (empty ones without a proxy).
void detectProxy(ktConnectionSettings& settings);

void readSystemProxy(ktConnectionSettings& settings);
void readFirefoxProxy(ktConnectionSettings& settings);
void readOperaProxy(ktConnectionSettings& settings);
// Where the files are looked for; the reader of each browser joins its own path below it.
void readFirefoxProxyFrom(ktConnectionSettings& settings, const ktWString& appDataFolder);
void readOperaProxyFrom(ktConnectionSettings& settings, const ktWString& appDataFolder);

// The single form when row 0 is empty, rows 1 to 4 are all empty, or all five are equal; else "http=... https=...".
void buildProxyList(ktWString& target, const ktProxyProtocolEntry* table);

// The position after the quoted name and the commas, blanks and tabs behind it; null when the name is absent.
const char* findPrefValue(const char* text, const char* quotedName);
ktWString readPrefValue(const char* position);

// The address that the options dialog shows: the single address, or the "http" entry of a list.
ktWString buildProxyUrl(const ktConnectionSettings& settings);
void parseProxyList(const ktWString& proxyText, ktMap<ktWString, ktWString>& map);
