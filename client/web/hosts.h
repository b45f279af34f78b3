// Where the service lives: its web hosts and the publisher's name that downloaded programs must be signed by.
// Read once, on first use, from "Kestra.ini" beside the program; a missing file or key keeps the built-in default.
// Any thread may read; nothing changes the values afterwards.
#pragma once

#include "client/base/strings.h"

struct ktHosts {
    ktWString api;       // the web API, "https://host" without a path
    ktWString stats;     // the statistics calls of the games
    ktWString update;    // the update page, plain HTTP
    ktWString files;     // installers of the downloader
    ktWString site;      // the international site, plain HTTP
    ktWString siteRu;    // the Russian-language site, plain HTTP
    ktWString chat;      // the chat server's host name
    ktWString publisher; // the signer's name on downloaded installers
};

const ktHosts& kestraHosts();

// The host of the web API alone ("api.kestra.example"), for the connectivity probe.
ktString apiHostName();

// The full 8-bit URL of a path on the web API: "https://api.kestra.example/check_login.php".
ktString apiUrl(const char* path);

// Reads the values from an ini file; exposed for tests.
ktHosts readHostsFile(const wchar_t* path);
