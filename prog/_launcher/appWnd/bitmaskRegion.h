// The window's shape from a one-bit mask picture: every set pixel is inside.
#pragma once

#include <windows.h>

#include <cstddef>

namespace launcher {

// The region of the set pixels of a bottom-up, one-bit BMP file held whole in memory; null when the picture is of
// another kind, its pixels do not fit in the bytes, or no pixel is set. The caller owns the region.
HRGN createRegionFromBitmask(const unsigned char* file, size_t size);

} // namespace launcher
