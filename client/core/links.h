// The core's services for reaching the browser and the client's own files. UI thread for openUrl; the others any.
#pragma once

#include "client/base/strings.h"

// A link from one of the client's pages, opened with the system's handler, owned by the main window; only web, mail
// and the client's own schemes are opened.
void openUrlFromPage(const ktWString& url);
// The client's folder, the folders that are given, and the file name (without one leading separator).
ktWString clientFilePath(const wchar_t* folder1, const wchar_t* folder2, const wchar_t* folder3,
                         const ktWString& fileName);
const wchar_t* getClientVersionText();
