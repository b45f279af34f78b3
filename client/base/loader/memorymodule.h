// Maps a 32-bit library image that lies in memory (the HTML engine's, from the program's resources) without writing
// it to disk. The system's loader does not know such a module: its exports are found with getMemoryProcAddress only.
// UI thread (start-up and exit); no shared state besides each module.
#pragma once

#include <cstddef>

struct ktMemoryModule;

// The bytes need to stay readable only during the call. Null when the image is malformed or truncated, an import is
// missing, or the library's entry point refuses to attach; everything made so far is released then.
ktMemoryModule* loadLibraryFromMemory(const void* image, std::size_t size);
// An export by name, compared without regard to case; null when there is none.
void* getMemoryProcAddress(ktMemoryModule* module, const char* name);
// Detaches and releases; null is ignored.
void freeMemoryLibrary(ktMemoryModule* module);
