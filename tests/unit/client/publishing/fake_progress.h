// What the upload steps did with their progress windows and the item downloader, as the unit tests' fakes saw it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct ktProgressLog {
    std::vector<std::uint32_t> opened; // captions, as text ids
    int open = 0;                      // windows alive now
    std::vector<std::pair<int, std::wstring>> lines;
    std::vector<std::wstring> downloads; // guid|folder
};

ktProgressLog& progressLog();
bool hasCurrentProgressWindow();
