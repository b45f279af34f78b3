// Where the publishing tools send things: the web API, the file server and the tracker. The hosts come from the
// client's host configuration; the paths and the tracker's port are the service's.
#pragma once

#include "client/base/strings.h"

struct ktCredentials;

// "https://files-host/path" on the file server.
ktString fileServerUrl(const char* path);
// The announce address written into every .torrent: plain HTTP on port 27022, path /announce.
ktString trackerAnnounceUrl();
// The multipart boundary of every upload of the logged-in account: the MD5 of its login's UTF-16LE units, as
// lower-case hexadecimal text.
ktString accountBoundary(const ktWString& login);
// Starts the multipart form of a title's request with the account's login and password and the title id; gives the
// boundary that the rest of the form uses.
ktString startTitleForm(ktByteBuffer& form, const ktCredentials& credentials, const ktWString& titleId);
