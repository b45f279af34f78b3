// What the publishing tools need from the folders beside them, which are built apart: the game channels' item
// downloader. Defined there; a unit test that reaches it defines its own. UI thread.
#pragma once

#include "client/base/strings.h"

#include <cstdint>

// What runItemDownloader gives: 0 when the downloader started, else the step at which it stopped. A program that
// was fetched and then did not start is deleted.
inline constexpr std::uint32_t kDownloaderStarted = 0;
inline constexpr std::uint32_t kDownloaderNotFetched = 1; // no answer, a failed request, or the service's refusal
inline constexpr std::uint32_t kDownloaderNotSigned = 2;  // not the service's signed program
inline constexpr std::uint32_t kDownloaderNotStarted = 3;

// Fetches the item's downloader and starts it to fetch the item into the folder.
std::uint32_t runItemDownloader(const ktWString& guid, const ktWString& targetFolder);
