// Painting a view, into its window or a picture, and finding what lies under a point.
#include "platform/html/api/view.h"

#include "platform/html/controls/control.h"
#include "platform/html/layout/fonts.h"
#include "platform/html/paint/paint.h"

#include <algorithm>

namespace hl {

void View::paint(HDC dc, const RECT& area)
{
    const FontUse fonts;
    updateNow();
    if (destroyed)
        return;
    // The canvas takes the root's background, or else the body's, as pages expect.
    COLORREF canvas = RGB(255, 255, 255);
    if (root && root->style.background.visible()) {
        canvas = root->style.background.rgb;
    } else if (root) {
        for (Element* child : root->children())
            if (!child->isText() && child->tag() == "body" && child->style.background.visible())
                canvas = child->style.background.rgb;
    }

    addRef();
    // Painting calls hosts' draw handlers, which may change the page; paintList stops when the list goes stale.
    paintList(*this, display(), dc, area, canvas);
    if (m_displayDirty)
        invalidateAll();
    if (!destroyed && openDropdown && openDropdown->control && !m_choices.shown()) {
        RECT none{};
        openDropdown->control->paint(openDropdown, dc, none, area);
    }
    if (!destroyed && m_tipShown && !m_tipWindow.shown())
        paintTip(dc);
    release();
}

bool View::render(HBITMAP bitmap, const RECT& area)
{
    if (!bitmap)
        return false;
    DIBSECTION info{};
    if (GetObjectW(bitmap, sizeof info, &info) != sizeof info)
        return false;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SetViewportOrgEx(dc, -area.left, -area.top, nullptr);
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
    paint(dc, area);
    RestoreDC(dc, saved);
    SelectObject(dc, old);
    DeleteDC(dc);
    return true;
}

Element* View::hitTest(int x, int y)
{
    updateNow();
    if (!root)
        return nullptr;
    Element* hit = hitList(display(), x, y);
    return hit ? hit : root;
}

} // namespace hl
