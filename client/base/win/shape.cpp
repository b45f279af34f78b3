/*
 * Turns monochrome bitmaps into GDI regions, cuts them out of a window's client rectangle, and
 * tells where the cursor was for the mouse message being handled. Set pixels become runs one pixel
 * high that are merged into one region per bitmap; applyWindowRegion copies such regions, shifts
 * the copies to their corners and subtracts them. The message position is kept in two file-level
 * variables that ktMessageCursorScope sets and restores, so nested scopes must end in reverse
 * order.
 */
#include "client/base/win/shape.h"

#include "client/base/files/files.h"

#include <cstring>

namespace {

std::int32_t readInt32(const ktByteBuffer& bytes, std::size_t offset)
{
    std::int32_t value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// Takes pixels from left up to but not including right. The first run becomes the region itself;
// later ones are merged in and their own handles deleted.
void addRun(HRGN& region, int left, int right, int y)
{
    const HRGN run = CreateRectRgn(left, y, right, y + 1);
    if (!region) {
        region = run;
        return;
    }
    CombineRgn(region, region, run, RGN_OR);
    DeleteObject(run);
}

} // namespace

HRGN regionFromBitmapBytes(const ktByteBuffer& bitmap)
{
    // The header fields read below end at byte 29, so 30 bytes are the least that can be examined.
    if (bitmap.size() < 30)
        return nullptr;
    const std::uint16_t bitsPerPixel = static_cast<std::uint16_t>(bitmap[28] | bitmap[29] << 8);
    if (bitsPerPixel != 1)
        return nullptr;
    const std::uint32_t rowsOffset = static_cast<std::uint32_t>(readInt32(bitmap, 10));
    const std::int32_t width = readInt32(bitmap, 18);
    const std::int32_t height = readInt32(bitmap, 22);
    if (width <= 0 || height <= 0)
        return nullptr;
    // Bitmap rows are padded to whole 32-bit units: a width of 33 gives 64 / 32 * 4 = 8 bytes. The
    // 64-bit arithmetic keeps the product with the height from wrapping.
    const std::uint64_t rowSize = (static_cast<std::uint64_t>(width) + 31) / 32 * 4;
    if (bitmap.size() <= rowsOffset + rowSize * static_cast<std::uint64_t>(height))
        return nullptr;

    HRGN region = nullptr;
    for (std::int32_t row = 0; row < height; ++row) {
        const int y = height - 1 - row; // bottom row first
        const std::uint8_t* bits = bitmap.data() + rowsOffset + rowSize * row;
        int runStart = -1;
        for (int x = 0; x < width; ++x) {
            // The highest bit of a byte is its leftmost pixel: x = 9 tests mask 0x40 in byte 1.
            const bool set = bits[x / 8] & (0x80 >> (x % 8));
            if (set && runStart < 0)
                runStart = x;
            else if (!set && runStart >= 0) {
                addRun(region, runStart, x, y);
                runStart = -1;
            }
        }
        // A run that reaches the right edge meets no clear pixel to end it, so it is closed here.
        if (runStart >= 0)
            addRun(region, runStart, width, y);
    }
    return region;
}

HRGN regionFromCornerBitmap(const ktWString& resourceName)
{
    ktByteBuffer bitmap;
    if (!loadResourceData(resourceName, bitmap) || bitmap.empty())
        return nullptr;
    return regionFromBitmapBytes(bitmap);
}

void applySkinShape(HRGN& topLeft, HRGN& topRight, HRGN& bottomRight, HRGN& bottomLeft)
{
    for (HRGN* corner : {&topLeft, &topRight, &bottomRight, &bottomLeft}) {
        if (*corner)
            DeleteObject(*corner);
        *corner = nullptr;
    }
    topLeft = regionFromCornerBitmap(L"bmp_lt");
    topRight = regionFromCornerBitmap(L"bmp_rt");
    bottomRight = regionFromCornerBitmap(L"bmp_rb");
    bottomLeft = regionFromCornerBitmap(L"bmp_lb");
}

void applyWindowRegion(HWND window, HRGN topLeft, HRGN topRight, HRGN bottomRight, HRGN bottomLeft)
{
    RECT client{};
    GetClientRect(window, &client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    const bool tool = GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW;
    const int frameX = GetSystemMetrics(SM_CXFIXEDFRAME);
    const int frameY = GetSystemMetrics(SM_CYFIXEDFRAME) + GetSystemMetrics(tool ? SM_CYSMCAPTION : SM_CYCAPTION);

    // Each corner is placed by its bounding box, without moving the caller's region.
    HRGN cut = nullptr;
    const struct {
        HRGN region;
        bool right, bottom;
    } corners[] = {
        {topLeft, false, false}, {topRight, true, false}, {bottomRight, true, true}, {bottomLeft, false, true}};
    for (const auto& corner : corners) {
        if (!corner.region)
            continue;
        RECT box{};
        GetRgnBox(corner.region, &box);
        const HRGN placed = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(placed, corner.region, nullptr, RGN_COPY);
        // The far edge of the box is aligned with the client edge: with a client width of 400 and
        // box.right of 12, the copy moves right by 388.
        OffsetRgn(placed, corner.right ? width - box.right : 0, corner.bottom ? height - box.bottom : 0);
        if (!cut) {
            cut = placed;
        } else {
            CombineRgn(cut, cut, placed, RGN_OR);
            DeleteObject(placed);
        }
    }
    const HRGN shape = CreateRectRgn(0, 0, width, height);
    if (cut) {
        CombineRgn(shape, shape, cut, RGN_DIFF);
        DeleteObject(cut);
    }
    // A window region is measured from the window's upper left corner, not the client area's,
    // hence the shift by frame and caption.
    OffsetRgn(shape, frameX, frameY);
    // The system owns the region after this call, so shape must not be deleted or used again.
    SetWindowRgn(window, shape, TRUE);
}

void getCursorPosition(int& x, int& y)
{
    POINT cursor{};
    if (!GetCursorPos(&cursor))
        cursor = {};
    x = cursor.x;
    y = cursor.y;
}

void setCursorPosition(int x, int y)
{
    SetCursorPos(x, y);
}

namespace {

bool g_hasMessagePoint = false;
POINT g_messagePoint{};

} // namespace

void getMessageCursorPosition(int& x, int& y)
{
    if (!g_hasMessagePoint) {
        getCursorPosition(x, y);
        return;
    }
    x = g_messagePoint.x;
    y = g_messagePoint.y;
}

ktMessageCursorScope::ktMessageCursorScope(HWND window, LPARAM clientPoint)
    : m_hadPoint(g_hasMessagePoint), m_previous(g_messagePoint)
{
    // The casts to short keep the sign, since client coordinates are negative left of or above the
    // client area: 0xFFFB becomes -5, not 65531.
    POINT point{static_cast<short>(LOWORD(clientPoint)), static_cast<short>(HIWORD(clientPoint))};
    // If the conversion fails, no point counts as noted and getMessageCursorPosition falls back to
    // the current cursor.
    g_hasMessagePoint = ClientToScreen(window, &point) != FALSE;
    g_messagePoint = point;
}

ktMessageCursorScope::~ktMessageCursorScope()
{
    g_hasMessagePoint = m_hadPoint;
    g_messagePoint = m_previous;
}
