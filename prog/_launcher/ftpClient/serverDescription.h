// Add-on and mod descriptions as the server sends them: DataBlock text that must read no other file.
#pragma once

class DataBlock;

namespace launcher {

// A description from the server, read with includes refused: false when it does not load.
bool loadServerDescription(const char* path, DataBlock& description);

} // namespace launcher
