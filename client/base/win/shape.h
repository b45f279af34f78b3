// The shaped outline of the HTML dialogs: four corner regions made once from monochrome bitmaps among the program's
// resources, cut out of a window's client area. UI thread.
#pragma once

#include <windows.h>

#include "client/base/strings.h"

// Deletes the four regions held, then builds them anew from "bmp_lt", "bmp_rt", "bmp_rb" and "bmp_lb"; a corner
// whose bitmap fails stays null (square).
void applySkinShape(HRGN& topLeft, HRGN& topRight, HRGN& bottomRight, HRGN& bottomLeft);
// The region of the set pixels of a 1-bit bitmap resource, in the bitmap's own coordinates; null when the resource
// is missing, not 1 bit per pixel, or not longer than its header and rows. The caller owns the region.
HRGN regionFromCornerBitmap(const ktWString& resourceName);
HRGN regionFromBitmapBytes(const ktByteBuffer& bitmap);
// Sets the window's region to its client area without the corners; the corner regions stay the caller's.
void applyWindowRegion(HWND window, HRGN topLeft, HRGN topRight, HRGN bottomRight, HRGN bottomLeft);

void getCursorPosition(int& x, int& y); // 0, 0 when the system cannot tell
void setCursorPosition(int x, int y);

// The cursor's position for the mouse message being handled: where the pointer was when the message was made (one
// that waited in the queue behind a busy thread was made earlier than now, and a forwarded one names its own place).
// A window procedure notes it for the time it handles the message; without one, the cursor's position now.
void getMessageCursorPosition(int& x, int& y);

class ktMessageCursorScope {
public:
    // `clientPoint` is the message's LPARAM, in the window's client coordinates.
    ktMessageCursorScope(HWND window, LPARAM clientPoint);
    ~ktMessageCursorScope();
    ktMessageCursorScope(const ktMessageCursorScope&) = delete;
    ktMessageCursorScope& operator=(const ktMessageCursorScope&) = delete;

private:
    bool m_hadPoint;
    POINT m_previous;
};
