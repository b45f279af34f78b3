// Decoded pictures: PNG (with alpha), GIF (first frame), JPEG and BMP, decoded once with GDI+ into a premultiplied
// 32-bit bitmap that GDI blends. UI thread only.
#pragma once

#include <windows.h>

#include <cstddef>
#include <memory>

namespace hl {

class Image {
public:
    ~Image();
    // Null for bytes that are no picture the decoder knows, or one too large to hold.
    static std::shared_ptr<Image> decode(const BYTE* data, size_t size);

    int width() const { return m_width; }
    int height() const { return m_height; }
    // Draws the picture scaled into the rectangle, clipped by the DC's clip region.
    void draw(HDC dc, int x, int y, int w, int h, int opacity = 255) const;

private:
    Image() = default;
    HBITMAP m_bitmap = nullptr;
    int m_width = 0, m_height = 0;
};

// Ends the decoder when the last engine window goes.
void releaseImageDecoder();

} // namespace hl
