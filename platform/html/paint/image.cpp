#include "platform/html/paint/image.h"

#include <gdiplus.h>
#include <objidl.h>

#include <algorithm>
#include <cstring>

namespace hl {

namespace {

ULONG_PTR g_gdiplusToken = 0;

bool startDecoder()
{
    if (g_gdiplusToken)
        return true;
    Gdiplus::GdiplusStartupInput input;
    return Gdiplus::GdiplusStartup(&g_gdiplusToken, &input, nullptr) == Gdiplus::Ok;
}

constexpr int kMaxSide = 8192;

} // namespace

Image::~Image()
{
    if (m_bitmap)
        DeleteObject(m_bitmap);
}

std::shared_ptr<Image> Image::decode(const BYTE* data, size_t size)
{
    if (!data || size < 4 || size > 64u * 1024 * 1024 || !startDecoder())
        return nullptr;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!memory)
        return nullptr;
    void* target = GlobalLock(memory);
    std::memcpy(target, data, size);
    GlobalUnlock(memory);
    IStream* stream = nullptr;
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
            if (w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide) {
                Gdiplus::BitmapData locked{};
                Gdiplus::Rect rect(0, 0, w, h);
                if (bitmap->LockBits(&rect, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB, &locked) ==
                    Gdiplus::Ok) {
                    BITMAPINFO info{};
                    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
                    info.bmiHeader.biWidth = w;
                    info.bmiHeader.biHeight = -h;
                    info.bmiHeader.biPlanes = 1;
                    info.bmiHeader.biBitCount = 32;
                    void* bits = nullptr;
                    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
                    if (dib && bits) {
                        for (int row = 0; row < h; ++row)
                            std::memcpy(static_cast<BYTE*>(bits) + static_cast<size_t>(row) * w * 4,
                                        static_cast<BYTE*>(locked.Scan0) + static_cast<ptrdiff_t>(row) * locked.Stride,
                                        static_cast<size_t>(w) * 4);
                        result.reset(new Image());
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
        delete bitmap;
    }
    stream->Release();
    return result;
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

void releaseImageDecoder()
{
    if (g_gdiplusToken) {
        Gdiplus::GdiplusShutdown(g_gdiplusToken);
        g_gdiplusToken = 0;
    }
}

} // namespace hl
