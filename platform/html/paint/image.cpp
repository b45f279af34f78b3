/*
 * Turns encoded picture bytes into 32-bit bitmaps with GDI+ and paints them with GDI, either
 * scaled into a rectangle or repeated over an area. Decoding returns nothing until the decoder has
 * been started, and it checks the size claimed in the header against the shared budget before it
 * spends memory on pixels. The decoded pixels are copied into a bitmap that the image owns, so
 * painting no longer needs GDI+. Tiling keeps a larger prepared bitmap inside the image and reuses
 * it while the tile and pattern sizes stay the same.
 */
#include "platform/html/paint/image.h"

#include "platform/html/style/values.h"

#include <gdiplus.h>
#include <objidl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace hl {

namespace {

// Zero means that GDI+ is not running; starting, decoding and releasing all test this value.
ULONG_PTR g_gdiplusToken = 0;

constexpr int kMaxSide = 8192;

// The first byte is the highest: 0x01 0x2C gives 300. n may be at most 4, or the high bytes are
// shifted out.
unsigned bigEndian(const BYTE* p, int n)
{
    unsigned v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Walks from the last byte to the first, so 0x2C 0x01 gives 300.
unsigned littleEndian(const BYTE* p, int n)
{
    unsigned v = 0;
    for (int i = n; i-- > 0;)
        v = (v << 8) | p[i];
    return v;
}

} // namespace

// Calls are not counted: a second start returns true without doing anything, and a single
// releaseImageDecoder ends the decoder for all callers.
bool startImageDecoder()
{
    if (g_gdiplusToken)
        return true;
    Gdiplus::GdiplusStartupInput input;
    return Gdiplus::GdiplusStartup(&g_gdiplusToken, &input, nullptr) == Gdiplus::Ok;
}

// One budget shared by the whole process. It is returned by reference, and decode reads it on each
// call, so a change applies from the next picture on.
PictureBudget& pictureBudget()
{
    static PictureBudget budget;
    return budget;
}

// Reads the size from the header alone, without decoding, for PNG, GIF, BMP and JPEG. False means
// that the size could not be told, not that the picture is bad; decode then goes on and checks the
// real size later.
bool pictureSize(const BYTE* d, size_t size, int& width, int& height)
{
    width = height = 0;
    if (size >= 24 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0 && std::memcmp(d + 12, "IHDR", 4) == 0) {
        // The cap keeps the value positive as an int, and the product of two such sides still fits
        // in a long long.
        width = static_cast<int>(std::min(bigEndian(d + 16, 4), 1u << 30));
        height = static_cast<int>(std::min(bigEndian(d + 20, 4), 1u << 30));
        return true;
    }
    if (size >= 10 && std::memcmp(d, "GIF8", 4) == 0) {
        width = static_cast<int>(littleEndian(d + 6, 2));
        height = static_cast<int>(littleEndian(d + 8, 2));
        return true;
    }
    if (size >= 26 && d[0] == 'B' && d[1] == 'M') {
        const int w = static_cast<int>(littleEndian(d + 18, 4)), h = static_cast<int>(littleEndian(d + 22, 4));
        // A BMP height is negative when its rows run from the top down, hence the absolute value.
        // The lower bound comes first because the absolute value of the smallest int does not fit
        // in an int.
        width = std::abs(std::max(w, -(1 << 30)));
        height = std::abs(std::max(h, -(1 << 30)));
        return true;
    }
    if (size >= 4 && d[0] == 0xFF && d[1] == 0xD8) {
        // The first frame header among the markers.
        size_t i = 2;
        // Each pass looks at one segment: 0xFF, the marker, then a two-byte length. The bound
        // leaves room to read the height and width, which end at i + 8.
        while (i + 9 < size && d[i] == 0xFF) {
            const BYTE marker = d[i + 1];
            const size_t length = bigEndian(d + i + 2, 2);
            // Frame headers lie in the range C0 to CF, but C4, C8 and CC in that range are other
            // segments and hold no size.
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
                height = static_cast<int>(bigEndian(d + i + 5, 2));
                width = static_cast<int>(bigEndian(d + i + 7, 2));
                return true;
            }
            // The length counts its own two bytes, so a smaller one is malformed. A segment of
            // length 16 at i = 2 leads to the next marker at 20.
            if (length < 2)
                return false;
            i += 2 + length;
        }
    }
    return false;
}

// The image owns both bitmaps. They can be deleted here because draw and tile select them out of
// their device contexts before returning.
Image::~Image()
{
    if (m_bitmap)
        DeleteObject(m_bitmap);
    if (m_pattern)
        DeleteObject(m_pattern);
}

// Copies the bytes into a stream, lets GDI+ decode them and copies the pixels into a DIB section.
// Null is returned for input that is empty, over 64 MB, over the budget or not decodable.
std::shared_ptr<Image> Image::decode(const BYTE* data, size_t size)
{
    if (!data || size < 4 || size > 64u * 1024 * 1024 || !g_gdiplusToken)
        return nullptr;
    // A picture past the budget is not decoded at all, when its header tells.
    const long long limit = pictureBudget().perPicture;
    int claimedW = 0, claimedH = 0;
    if (pictureSize(data, size, claimedW, claimedH) && static_cast<long long>(claimedW) * claimedH > limit)
        return nullptr;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!memory)
        return nullptr;
    void* target = GlobalLock(memory);
    std::memcpy(target, data, size);
    GlobalUnlock(memory);
    IStream* stream = nullptr;
    // TRUE hands the memory to the stream, which frees it on its last release; after a failure the
    // memory is still ours to free.
    if (CreateStreamOnHGlobal(memory, TRUE, &stream) != S_OK) {
        GlobalFree(memory);
        return nullptr;
    }
    std::shared_ptr<Image> result;
    {
        Gdiplus::Bitmap* bitmap = Gdiplus::Bitmap::FromStream(stream);
        if (bitmap && bitmap->GetLastStatus() == Gdiplus::Ok) {
            const int w = static_cast<int>(bitmap->GetWidth());
            const int h = static_cast<int>(bitmap->GetHeight());
            // Checked again on the decoded size, since the header may not have told it.
            if (w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && static_cast<long long>(w) * h <= limit) {
                Gdiplus::BitmapData locked{};
                Gdiplus::Rect rect(0, 0, w, h);
                // Premultiplied alpha is the form that GdiAlphaBlend expects with AC_SRC_ALPHA.
                if (bitmap->LockBits(&rect, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB, &locked) ==
                    Gdiplus::Ok) {
                    BITMAPINFO info{};
                    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
                    info.bmiHeader.biWidth = w;
                    // A negative height makes the first row in memory the top one, matching the
                    // order in which the rows are copied.
                    info.bmiHeader.biHeight = -h;
                    info.bmiHeader.biPlanes = 1;
                    info.bmiHeader.biBitCount = 32;
                    void* bits = nullptr;
                    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
                    if (dib && bits) {
                        // Copied row by row because the stride of the locked pixels may differ
                        // from w * 4.
                        for (int row = 0; row < h; ++row)
                            std::memcpy(static_cast<BYTE*>(bits) + static_cast<size_t>(row) * w * 4,
                                        static_cast<BYTE*>(locked.Scan0) + static_cast<ptrdiff_t>(row) * locked.Stride,
                                        static_cast<size_t>(w) * 4);
                        // The scan stops at the first pixel whose alpha is not 255. tile uses the
                        // result to choose a plain copy over blending.
                        bool opaque = true;
                        const BYTE* pixel = static_cast<const BYTE*>(bits);
                        for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n && opaque; ++i)
                            opaque = pixel[i * 4 + 3] == 0xFF;
                        result.reset(new Image());
                        result->m_opaque = opaque;
                        result->m_bitmap = dib;
                        result->m_width = w;
                        result->m_height = h;
                    } else if (dib) {
                        DeleteObject(dib);
                    }
                    bitmap->UnlockBits(&locked);
                }
            }
        }
        // The bitmap goes before the stream, because GDI+ may read from the stream for as long as
        // the bitmap exists.
        delete bitmap;
    }
    stream->Release();
    return result;
}

// Scales to the display and rounds, but keeps a positive size at 1 or more so that a thin picture
// does not vanish. At a scale of 1.5, 3 pixels become 5.
int Image::onPage(int pixels)
{
    return pixels > 0 ? std::max(1, static_cast<int>(std::lround(static_cast<float>(pixels) * displayScale()))) : 0;
}

void Image::draw(HDC dc, int x, int y, int w, int h, int opacity) const
{
    if (!m_bitmap || w <= 0 || h <= 0)
        return;
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, m_bitmap);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(std::clamp(opacity, 0, 255)), AC_SRC_ALPHA};
    SetStretchBltMode(dc, HALFTONE);
    GdiAlphaBlend(dc, x, y, w, h, source, 0, 0, m_width, m_height, blend);
    SelectObject(source, old);
    DeleteDC(source);
}

namespace {

// A pattern of small tiles is made at least this wide and high, so that a 1 by 1 picture over a large box costs a
// handful of draws; it stays within a bound of its own, whatever the tile.
constexpr int kPatternSide = 256;
// At 4 bytes per pixel this limits a pattern to 4 MB.
constexpr long long kMaxPatternPixels = 1024 * 1024;

// First tile edge at or before `from` of tiles of size `step` placed at `origin`.
int firstTile(int origin, int step, int from)
{
    const long long d = static_cast<long long>(from) - origin;
    long long k = d / step;
    if (d < 0 && d % step)
        --k;
    return static_cast<int>(origin + k * step);
}

} // namespace

// Draws in two stages: it prepares a pattern of several tiles, or of one scaled tile, then lays it
// over the visible part of the area. The method is const but may replace the cached pattern, so it
// changes state kept in the image.
void Image::tile(HDC dc, int x, int y, int w, int h, bool repeatX, bool repeatY, const RECT& area, int opacity) const
{
    if (!m_bitmap || w <= 0 || h <= 0)
        return;
    RECT drawn = area;
    RECT clip{};
    const int kind = GetClipBox(dc, &clip);
    if (kind == NULLREGION)
        return;
    // If the clip box cannot be read, the given area alone bounds the drawing.
    if (kind != ERROR)
        IntersectRect(&drawn, &drawn, &clip);
    if (IsRectEmpty(&drawn))
        return;
    // The pattern: the tile repeated where it repeats, up to a side of kPatternSide.
    const int across = repeatX ? std::max(1, kPatternSide / w) : 1;
    // A tile 10 pixels high gives 25 tiles and a pattern 250 high; one of 300 gives a single tile.
    const int down = repeatY ? std::max(1, kPatternSide / h) : 1;
    const long long pixels = static_cast<long long>(w) * across * h * down;
    HDC source = CreateCompatibleDC(dc);
    if (!source)
        return;
    BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(std::clamp(opacity, 0, 255)), AC_SRC_ALPHA};
    int stepX = w, stepY = h;
    HGDIOBJ old = nullptr;
    // A single tile at the picture's own size gains nothing from a pattern and is drawn from the
    // picture itself.
    if (pixels <= kMaxPatternPixels && (across > 1 || down > 1 || w != m_width || h != m_height)) {
        if (!m_pattern || m_patternTileW != w || m_patternTileH != h || m_patternW != w * across ||
            m_patternH != h * down) {
            if (m_pattern)
                DeleteObject(m_pattern);
            m_pattern = nullptr;
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            info.bmiHeader.biWidth = w * across;
            info.bmiHeader.biHeight = -(h * down);
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            void* bits = nullptr;
            HBITMAP pattern = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
            if (pattern && bits) {
                std::memset(bits, 0, static_cast<size_t>(pixels) * 4);
                HDC target = CreateCompatibleDC(dc);
                HDC picture = CreateCompatibleDC(dc);
                HGDIOBJ oldTarget = SelectObject(target, pattern);
                HGDIOBJ oldPicture = SelectObject(picture, m_bitmap);
                // Over a transparent pattern a premultiplied picture lands as it is, alpha included.
                const BLENDFUNCTION copy{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
                SetStretchBltMode(target, HALFTONE);
                GdiAlphaBlend(target, 0, 0, w, h, picture, 0, 0, m_width, m_height, copy);
                // The first tile doubles across, then the first row doubles down.
                for (int done = 1; done < across; done *= 2) {
                    const int n = std::min(done, across - done);
                    BitBlt(target, done * w, 0, n * w, h, target, 0, 0, SRCCOPY);
                }
                for (int done = 1; done < down; done *= 2) {
                    const int n = std::min(done, down - done);
                    BitBlt(target, 0, done * h, w * across, n * h, target, 0, 0, SRCCOPY);
                }
                // A bitmap can be selected into just one device context at a time, so both must be
                // let go here before one of them is selected into `source` below.
                SelectObject(picture, oldPicture);
                SelectObject(target, oldTarget);
                DeleteDC(picture);
                DeleteDC(target);
                m_pattern = pattern;
                m_patternTileW = w;
                m_patternTileH = h;
                m_patternW = w * across;
                m_patternH = h * down;
            } else if (pattern) {
                DeleteObject(pattern);
            }
        }
    }
    int srcW = m_width, srcH = m_height;
    // The sizes are compared again because the pattern may have been too large or could not be
    // made, and an older one of another size may still be cached. Otherwise the picture is drawn
    // tile by tile, scaled on each draw.
    if (m_pattern && m_patternTileW == w && m_patternTileH == h && m_patternW == w * across && m_patternH == h * down) {
        old = SelectObject(source, m_pattern);
        stepX = srcW = m_patternW;
        stepY = srcH = m_patternH;
    } else {
        old = SelectObject(source, m_bitmap);
    }
    SetStretchBltMode(dc, HALFTONE);
    // Only the tiles that meet what is drawn; a tile that does not repeat is drawn where it is, if it meets it.
    const int left = repeatX ? firstTile(x, stepX, drawn.left) : x;
    const int top = repeatY ? firstTile(y, stepY, drawn.top) : y;
    const int right = repeatX ? drawn.right : std::min<int>(drawn.right, x + w);
    const int bottom = repeatY ? drawn.bottom : std::min<int>(drawn.bottom, y + h);
    const int tileW = stepX, tileH = stepY;
    // Copying needs an opaque picture, full opacity and a source of the same size as the tile, as
    // BitBlt does not scale.
    const bool copies = m_opaque && opacity >= 255 && srcW == tileW && srcH == tileH;
    for (int ty = top; ty < bottom; ty += stepY) {
        if (ty + tileH <= drawn.top)
            continue;
        for (int tx = left; tx < right; tx += stepX) {
            if (tx + tileW <= drawn.left)
                continue;
            // A picture that covers all it is drawn over is copied: blending it would change nothing.
            if (copies)
                BitBlt(dc, tx, ty, tileW, tileH, source, 0, 0, SRCCOPY);
            else
                GdiAlphaBlend(dc, tx, ty, tileW, tileH, source, 0, 0, srcW, srcH, blend);
        }
    }
    SelectObject(source, old);
    DeleteDC(source);
}

// Clearing the token lets startImageDecoder start again later. Images decoded before remain
// usable, since they hold GDI bitmaps and no GDI+ objects.
void releaseImageDecoder()
{
    if (g_gdiplusToken) {
        Gdiplus::GdiplusShutdown(g_gdiplusToken);
        g_gdiplusToken = 0;
    }
}

} // namespace hl
