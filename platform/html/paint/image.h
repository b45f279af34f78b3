// Decoded pictures: PNG (with alpha), GIF (first frame), JPEG and BMP, decoded once with GDI+ into a premultiplied
// 32-bit bitmap that GDI blends. Decoding may run on any thread; drawing on the UI thread.
#pragma once

#include <windows.h>

#include <cstddef>
#include <memory>

namespace hl {

// What a page's pictures may take once decoded, in pixels: one picture, and all of a page's together. A picture past
// either shows as none. Pictures past kDecodeAtOncePixels (or of a size their header does not tell) are decoded on
// a thread of their own, so that the window never waits for them.
struct PictureBudget {
    long long perPicture = 3840LL * 2400;
    long long perPage = 32LL * 1024 * 1024;
};
PictureBudget& pictureBudget();
constexpr long long kDecodeAtOncePixels = 512LL * 512;

// The width and height a picture's header gives (PNG, GIF, BMP, JPEG); false when it tells none.
bool pictureSize(const BYTE* data, size_t size, int& width, int& height);

class Image {
public:
    ~Image();
    // Null for bytes that are no picture the decoder knows, or one past the budget of one picture. Any thread.
    static std::shared_ptr<Image> decode(const BYTE* data, size_t size);
    long long pixels() const { return static_cast<long long>(m_width) * m_height; }

    // The size the picture takes on a page, in device pixels: its own pixels at the display's scale, so that a
    // picture drawn for 96 DPI keeps its place among the page's lengths (and is drawn stretched).
    int width() const { return onPage(m_width); }
    int height() const { return onPage(m_height); }
    // Draws the picture scaled into the rectangle, clipped by the DC's clip region.
    void draw(HDC dc, int x, int y, int w, int h, int opacity = 255) const;
    // Tiles `area` with the picture scaled to w by h, one tile at (x, y), across (repeatX) and down (repeatY) or
    // once. What it costs follows the part of `area` inside the DC's clip, not the size of the tiles: small
    // pictures are laid side by side into a larger pattern once, which is then drawn a few times.
    void tile(HDC dc, int x, int y, int w, int h, bool repeatX, bool repeatY, const RECT& area, int opacity) const;

private:
    Image() = default;
    static int onPage(int pixels);
    HBITMAP m_bitmap = nullptr;
    int m_width = 0, m_height = 0;
    bool m_opaque = false; // every pixel fully covers what lies beneath
    // The last pattern made for tile(): the picture at one size, repeated.
    mutable HBITMAP m_pattern = nullptr;
    mutable int m_patternTileW = 0, m_patternTileH = 0, m_patternW = 0, m_patternH = 0;
};

// Starts the decoder; the UI thread does it before any other thread decodes.
bool startImageDecoder();
// Ends the decoder when the last engine window goes.
void releaseImageDecoder();

} // namespace hl
