// The window's shape from a one-bit mask picture: every set pixel is inside.
#pragma once

#include <windows.h>

#include <cstddef>

namespace launcher {

// The region of the set pixels of a bottom-up, one-bit BMP file held whole in memory; null when the picture is of
// another kind, its pixels do not fit in the bytes, or no pixel is set. The caller owns the region.
HRGN createRegionFromBitmask(const unsigned char* file, size_t size);
// A new region, the given one with every coordinate multiplied by numerator / denominator (the edges rounded, so that
// neighbouring rectangles still meet); null when the system fails. The caller owns both.
HRGN scaledRegion(HRGN region, int numerator, int denominator);

} // namespace launcher
