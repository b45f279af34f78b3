#include "prog/_launcher/appWnd/bitmaskRegion.h"

#include "platform/win/handles.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

namespace launcher {

namespace {

constexpr size_t kPixelOffsetAt = 10;
constexpr size_t kWidthAt = 18;
constexpr size_t kHeightAt = 22;
constexpr size_t kBitsAt = 28;
constexpr size_t kHeaderEnd = kBitsAt + 2;

// Rectangles handed to the system in one call; it is slow at combining regions one by one.
constexpr size_t kRectsPerCall = 2000;

template <typename T>
T readAt(const unsigned char* file, size_t offset)
{
    T value{};
    std::memcpy(&value, file + offset, sizeof value);
    return value;
}

HRGN regionOf(const RECT* rects, size_t count)
{
    std::vector<unsigned char> data(sizeof(RGNDATAHEADER) + count * sizeof(RECT));
    auto* header = reinterpret_cast<RGNDATAHEADER*>(data.data());
    header->dwSize = sizeof(RGNDATAHEADER);
    header->iType = RDH_RECTANGLES;
    header->nCount = static_cast<DWORD>(count);
    header->nRgnSize = static_cast<DWORD>(count) * DWORD{sizeof(RECT)};
    header->rcBound = {LONG_MAX, LONG_MAX, LONG_MIN, LONG_MIN};
    for (size_t i = 0; i < count; ++i) {
        header->rcBound.left = std::min(header->rcBound.left, rects[i].left);
        header->rcBound.top = std::min(header->rcBound.top, rects[i].top);
        header->rcBound.right = std::max(header->rcBound.right, rects[i].right);
        header->rcBound.bottom = std::max(header->rcBound.bottom, rects[i].bottom);
    }
    std::memcpy(data.data() + sizeof(RGNDATAHEADER), rects, count * sizeof(RECT));
    return ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), reinterpret_cast<RGNDATA*>(data.data()));
}

} // namespace

HRGN createRegionFromBitmask(const unsigned char* file, size_t size)
{
    if (!file || size < kHeaderEnd)
        return nullptr;
    const auto pixelOffset = readAt<uint32_t>(file, kPixelOffsetAt);
    const auto width = readAt<int32_t>(file, kWidthAt);
    const auto height = readAt<int32_t>(file, kHeightAt);
    if (readAt<uint16_t>(file, kBitsAt) != 1 || width <= 0 || height <= 0)
        return nullptr;
    const uint64_t rowSize = width % 32 == 0 ? uint64_t(width) / 8 : uint64_t(width) / 32 * 4 + 4;
    // The pixels may end exactly at the end of the file, as they do in every plain BMP.
    if (uint64_t{pixelOffset} + rowSize * uint64_t(height) > size)
        return nullptr;

    std::vector<RECT> runs;
    for (int32_t stored = 0; stored < height; ++stored) {
        const unsigned char* row = file + pixelOffset + rowSize * stored;
        const int32_t y = height - 1 - stored;
        int32_t x = 0;
        while (x < width) {
            while (x < width && !(row[x / 8] & (0x80 >> (x % 8))))
                ++x;
            const int32_t start = x;
            while (x < width && (row[x / 8] & (0x80 >> (x % 8))))
                ++x;
            if (x > start)
                runs.push_back({start, y, x, y + 1});
        }
    }
    if (runs.empty())
        return nullptr;
    HRGN shape = CreateRectRgn(0, 0, 0, 0);
    for (size_t first = 0; first < runs.size(); first += kRectsPerCall) {
        const UniqueRegion part(regionOf(runs.data() + first, std::min(kRectsPerCall, runs.size() - first)));
        CombineRgn(shape, shape, part.get(), RGN_OR);
    }
    return shape;
}

HRGN scaledRegion(HRGN region, int numerator, int denominator)
{
    const DWORD size = GetRegionData(region, 0, nullptr);
    if (size == 0 || numerator <= 0 || denominator <= 0)
        return nullptr;
    std::vector<unsigned char> data(size);
    if (GetRegionData(region, size, reinterpret_cast<RGNDATA*>(data.data())) != size)
        return nullptr;
    const float scale = static_cast<float>(numerator) / static_cast<float>(denominator);
    const XFORM stretch{scale, 0, 0, scale, 0, 0};
    return ExtCreateRegion(&stretch, size, reinterpret_cast<const RGNDATA*>(data.data()));
}

} // namespace launcher
