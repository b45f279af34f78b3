// What the publishing tools need from the folders beside them, which are built apart: the game channels' item
// downloader. Defined there; a unit test that reaches it defines its own. UI thread.
#pragma once

#include "client/base/strings.h"

#include <cstdint>

// Fetches the item's downloader and starts it to fetch the item into the folder; 0 when it started.
std::uint32_t runItemDownloader(const ktWString& guid, const ktWString& targetFolder);
