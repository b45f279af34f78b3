/*
 * Composes the overlay frame of each attached game and copies it into the image that the game
 * shares. For a session, renderOverlay clears the pixel buffer, renderWindow draws each dialog
 * into its own bitmap and blends it in from the bottom up, and writeFrame then publishes the
 * result under the session's event. Bitmap and mask belong to the dialog and are reused for all
 * sessions, while the pixel buffer belongs to the session. Composing in private memory keeps the
 * time the event is held down to one copy.
 */
#include "client/gameapi/host.h"
#include "client/gameapi/overlay/overlay.h"

#include <algorithm>
#include <cstring>

namespace {

// Weights out of 255 for the dialog and for what lies beneath. They add up to 255, so a blended
// channel cannot leave the range of a byte.
constexpr std::uint32_t kOpacity = 208;
constexpr std::uint32_t kBelow = 255 - kOpacity;
constexpr DWORD kLeastWaitMs = 5;
// Has to equal the header size that resizeSession adds to the mapping, or the copy in writeFrame
// would miss the start of the pixels or run past the end.
constexpr std::uint32_t kHeaderBytes = 16;

RECT clientRectToScreen(HWND window, const RECT& client)
{
    POINT corners[2] = {{client.left, client.top}, {client.right, client.bottom}};
    ClientToScreen(window, &corners[0]);
    ClientToScreen(window, &corners[1]);
    return {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

// Where the client area starts inside the window, which is where the window's region is measured from.
POINT clientOffset(HWND window)
{
    RECT frame{};
    GetWindowRect(window, &frame);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    return {origin.x - frame.left, origin.y - frame.top};
}

void buildMask(ktOverlayWindow& entry, std::uint32_t width, std::uint32_t height)
{
    // Starts out as all zeros, which the blend skips, so a dialog whose window region cannot be
    // read or is empty contributes nothing.
    entry.mask.assign(static_cast<std::size_t>(width) * height, 0);
    entry.maskWidth = width;
    entry.maskHeight = height;
    const UniqueRegion region(CreateRectRgn(0, 0, 0, 0));
    if (!region)
        return;
    const int kind = GetWindowRgn(entry.window, region.get());
    if (kind != SIMPLEREGION && kind != COMPLEXREGION)
        return;
    const POINT offset = clientOffset(entry.window);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // The region is measured from the window's corner and the mask from the client area's:
            // with a border of 8 and a caption of 31, client pixel (0, 0) is tested at (8, 31).
            const int inside = PtInRegion(region.get(), static_cast<int>(x) + offset.x, static_cast<int>(y) + offset.y);
            entry.mask[static_cast<std::size_t>(y) * width + x] = inside ? 1 : 0;
        }
    }
}

bool growBitmap(ktOverlayWindow& entry, std::uint32_t width, std::uint32_t height)
{
    BITMAPINFOHEADER& header = entry.header.bmiHeader;
    // A larger bitmap is kept, so biWidth and biHeight describe the bitmap and may exceed the
    // client size. After a failed creation the bitmap is empty and the next frame tries again.
    if (entry.bitmap && width <= static_cast<std::uint32_t>(header.biWidth) &&
        height <= static_cast<std::uint32_t>(header.biHeight))
        return true;
    entry.bitmap.reset();
    // The bits belong to the DIB section and vanish with it, so the pointer is cleared too.
    entry.bits = nullptr;
    header.biWidth = static_cast<LONG>(width);
    header.biHeight = static_cast<LONG>(height);
    // DIB rows are padded to a multiple of four bytes: 101 pixels need 303 bytes and take 304.
    entry.rowStride = (3 * width + 3) & ~3u;
    void* bits = nullptr;
    entry.bitmap.reset(CreateDIBSection(nullptr, &entry.header, DIB_RGB_COLORS, &bits, nullptr, 0));
    entry.bits = static_cast<std::uint8_t*>(bits);
    return entry.bitmap && entry.bits;
}

} // namespace

bool compositeOverlayPixels(ktOverlayWindow& entry, ktOverlaySession& session)
{
    RECT gameClient{};
    GetClientRect(session.gameWindow, &gameClient);
    const RECT s = clientRectToScreen(entry.window, entry.clientRect);
    const RECT g = clientRectToScreen(session.gameWindow, gameClient);
    // Right and bottom edges are exclusive, so rectangles that merely touch do not overlap.
    if (s.right <= g.left || s.left >= g.right || s.bottom <= g.top || s.top >= g.bottom)
        return false;
    // The smaller of the image and the live client area, as the game's window may have changed
    // size before its resize message arrives.
    const LONG usableWidth = std::min<LONG>(static_cast<LONG>(session.width), g.right - g.left);
    const LONG usableHeight = std::min<LONG>(static_cast<LONG>(session.height), g.bottom - g.top);
    const LONG dx = s.left - g.left;
    const LONG dy = s.top - g.top;
    // Clips to the game's area. A dialog starting 50 pixels left of it has dx = -50: gx runs from
    // 0, and column = gx - dx starts at 50, the first visible one.
    const LONG firstX = std::max<LONG>(dx, 0);
    const LONG lastX = std::min<LONG>(s.right - g.left, usableWidth);
    const LONG firstY = std::max<LONG>(dy, 0);
    const LONG lastY = std::min<LONG>(s.bottom - g.top, usableHeight);
    const LONG bitmapHeight = entry.header.bmiHeader.biHeight;
    for (LONG gy = firstY; gy < lastY; ++gy) {
        const LONG row = gy - dy;
        // Both images are stored bottom row first. The source counts from the bitmap's height, not
        // the client's: in a bitmap of 200 rows, the dialog's top row is memory row 199.
        const std::uint8_t* source = entry.bits + static_cast<std::size_t>(bitmapHeight - 1 - row) * entry.rowStride;
        std::uint8_t* target =
            session.pixels.data() + static_cast<std::size_t>(session.height - 1 - gy) * session.pitch;
        const std::uint8_t* mask = entry.mask.data() + static_cast<std::size_t>(row) * entry.maskWidth;
        for (LONG gx = firstX; gx < lastX; ++gx) {
            const LONG column = gx - dx;
            if (!mask[column])
                continue;
            const std::uint8_t* in = source + 3 * column;
            std::uint8_t* out = target + 4 * gx;
            for (int channel = 0; channel < 3; ++channel)
                out[channel] = static_cast<std::uint8_t>((kOpacity * in[channel] + kBelow * out[channel]) / 255);
            // Coverage builds up as dialogs overlap: over an empty pixel alpha becomes 208, and a
            // second dialog makes it 208 - 169 + 208 = 247.
            const std::uint32_t alpha = out[3] - (kOpacity * out[3]) / 255 + kOpacity;
            out[3] = static_cast<std::uint8_t>(std::min<std::uint32_t>(alpha, 255));
        }
    }
    return true;
}

void ktOverlayHost::renderWindow(ktOverlaySession& session, ktOverlayWindow& entry)
{
    if (!session.imageMapping || !session.writeEvent || session.pixels.empty())
        return;
    RECT client{};
    if (!GetClientRect(entry.window, &client))
        return;
    const auto width = static_cast<std::uint32_t>(client.right - client.left);
    const auto height = static_cast<std::uint32_t>(client.bottom - client.top);
    if (width == 0 || height == 0)
        return;
    // The mask follows the client size; the bitmap only grows.
    if (width != entry.maskWidth || height != entry.maskHeight)
        buildMask(entry, width, height);
    if (!growBitmap(entry, width, height))
        return;
    // compositeOverlayPixels places the dialog by this rectangle, so it is stored before the
    // blend.
    entry.clientRect = client;
    if (!renderWindowContent(entry.window, entry.bitmap.get(), client))
        return;
    compositeOverlayPixels(entry, session);
}

// The image is the game's while it holds the event. A game that holds it past its share of the frame misses this
// frame and gets the next one; no game holds up the client's window for longer.
void ktOverlayHost::writeFrame(ktOverlaySession& session, DWORD waitMs)
{
    if (!session.writeEvent || WaitForSingleObject(session.writeEvent.get(), waitMs) != WAIT_OBJECT_0)
        return;
    // A manual-reset event stays signalled after a wait, so the claim has to be made explicitly.
    ResetEvent(session.writeEvent.get());
    if (session.imageMapping && !session.pixels.empty()) {
        const UniqueView view(MapViewOfFile(session.imageMapping.get(), FILE_MAP_WRITE, 0, 0, 0));
        if (view) {
            auto* header = static_cast<std::uint32_t*>(view.get());
            // The fourth header field, the flag that resizeSession also sets to 1.
            header[3] = 1;
            std::memcpy(static_cast<std::uint8_t*>(view.get()) + kHeaderBytes, session.pixels.data(),
                        session.pixels.size());
        }
    }
    // Reached on every path after the reset, even when nothing was copied; otherwise the next wait
    // would time out. The view is already unmapped by then.
    SetEvent(session.writeEvent.get());
}

void ktOverlayHost::renderOverlay()
{
    // A game that went away without saying so would keep its overlay mode and block every frame.
    dropDeadSessions();
    // One session may wait 100 ms and four 25 ms each; thirty would get 3 and are raised to 5.
    // Counting at least one session avoids a division by zero.
    const DWORD share = std::max<DWORD>(
        kLeastWaitMs, kOverlayFrameBudgetMs / static_cast<DWORD>(std::max<std::size_t>(m_sessions.size(), 1)));
    for (auto& [id, session] : m_sessions) {
        // `shown` allows one more pass after the last dialog has gone, which sends a cleared image
        // instead of leaving the old picture standing.
        if (m_windows.empty() && !session.shown)
            continue;
        std::fill(session.pixels.begin(), session.pixels.end(), 0);
        for (ktOverlayWindow& entry : m_windows)
            renderWindow(session, entry);
        writeFrame(session, share);
        session.shown = !m_windows.empty();
    }
}
