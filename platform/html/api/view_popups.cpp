// What opens over a view: tool tips and the choices of an open drop-down.
#include "platform/html/api/view.h"

#include "platform/html/base/text.h"
#include "platform/html/controls/control.h"
#include "platform/html/layout/fonts.h"
#include "platform/html/paint/paint.h"

#include <algorithm>

namespace hl {

namespace {

constexpr UINT_PTR kTipTimer = 0x4BFF;

// Climbs from e to the nearest element whose title holds more than white space, so text or a child
// inside a titled element shows that element's tip. A blank title doesn't stop the climb: a titled
// ancestor further up still wins.
Element* titled(Element* e)
{
    for (; e; e = e->parent())
        if (!e->isText())
            if (const std::wstring* title = e->attribute("title"); title && !trim(*title).empty())
                return e;
    return nullptr;
}

} // namespace

void View::tipHover(Element* e, int x, int y)
{
    Element* owner = titled(e);
    // While the owner stays the same the timer keeps running, so moving within one element doesn't
    // restart the wait. Once the tip shows, its place stays fixed.
    if (owner == m_tip) {
        if (!m_tipShown)
            m_tipAt = {x, y};
        return;
    }
    hideTip();
    if (!owner)
        return;
    m_tip = owner;
    // This reference is given back by hideTip.
    m_tip->addRef();
    m_tipAt = {x, y};
    SetTimer(hwnd, kTipTimer, 600, nullptr);
}

void View::hideTip()
{
    if (!m_tip && !m_tipShown)
        return; // nothing pending: keys and presses come here on every event, and a timer call is a system call
    KillTimer(hwnd, kTipTimer);
    if (m_tipWindow.shown()) {
        m_tipWindow.hide();
    } else if (m_tipShown) {
        // tipRect measures the title of m_tip, so the area must be taken before m_tip is cleared
        // below.
        const RECT r = tipRect();
        InvalidateRect(hwnd, &r, FALSE);
    }
    m_tipShown = false;
    if (m_tip) {
        Element* old = m_tip;
        m_tip = nullptr;
        old->release();
    }
}

RECT View::tipRect() const
{
    if (!m_tip || !liveElement(m_tip))
        return RECT{0, 0, 0, 0};
    const std::wstring* title = m_tip->attribute("title");
    ComputedStyle tipStyle;
    tipStyle.fontSize = 12;
    const FontInfo& font = fontFor(tipStyle);
    // The 14 and the 8 below are the margins paintTip relies on when it draws the text 7 in and 4
    // down: a title 100 wide in a font 15 high gives a tip of 114 by 23.
    const int w = textWidth(font, title ? std::wstring_view(*title) : std::wstring_view()) + 14;
    const int h = font.height + 8;
    // Below the pointer, clear of its arrow; above it where there is no room.
    const RECT pointer{m_tipAt.x + 10, m_tipAt.y - 4, m_tipAt.x + 10, m_tipAt.y + 20};
    return placePopup(pointer, SIZE{w, h});
}

void View::paintTip(HDC dc)
{
    if (!m_tip || !liveElement(m_tip))
        return;
    const RECT r = tipRect();
    const std::wstring* title = m_tip->attribute("title");
    ComputedStyle tipStyle;
    tipStyle.fontSize = 12;
    const FontInfo& font = fontFor(tipStyle);
    if (!m_tipWindow.shown())
        fillRect(dc, {r.left + 1, r.top + 2, r.right + 1, r.bottom + 2}, RGB(0, 0, 0), 40);
    HRGN region = CreateRoundRectRgn(r.left, r.top, r.right + 1, r.bottom + 1, 6, 6);
    HBRUSH brush = CreateSolidBrush(RGB(45, 52, 64));
    if (m_tipWindow.shown()) {
        // A window has square corners: its own corners take the colour of the tip's edge.
        HBRUSH edge = CreateSolidBrush(RGB(45, 52, 64));
        FillRect(dc, &r, edge);
        DeleteObject(edge);
    }
    FillRgn(dc, region, brush);
    DeleteObject(brush);
    DeleteObject(region);
    if (title)
        drawText(dc, r.left + 7, r.top + 4, title->c_str(), static_cast<int>(title->size()), font.font,
                 RGB(245, 246, 248));
}

// Inside the view, the popup goes above the anchor only if it would pass the bottom and fits
// above. In a view 300 high, an anchor from 270 to 290 with a popup 100 high would end at 390, so
// it takes 170 to 270.
RECT View::placePopup(const RECT& anchor, SIZE size) const
{
    if (popupsOnScreen())
        return placeOnScreen(hwnd, anchor, size);
    RECT r{anchor.left, anchor.bottom, anchor.left + size.cx, anchor.bottom + size.cy};
    if (r.bottom > height && anchor.top - size.cy >= 0)
        r = RECT{anchor.left, anchor.top - size.cy, anchor.left + size.cx, anchor.top};
    // Shifts left by the overflow, but not past the left edge: a popup wider than the view starts
    // at 0 and is cut off on the right.
    if (r.right > width)
        OffsetRect(&r, -std::min(static_cast<int>(r.left), static_cast<int>(r.right - width)), 0);
    return r;
}

void View::showChoices(Element* e, const RECT& area)
{
    // Recorded even when no window opens, since movedSinceChoices compares against it in both
    // cases.
    m_choicesOrigin = screenOrigin();
    if (!popupsOnScreen())
        return;
    m_choices.show(hwnd, area, [this, e](HDC dc) {
        // The callback holds only a bare pointer, so each drawing first checks that e is still the
        // open drop-down and alive.
        if (openDropdown == e && liveElement(e) && e->control) {
            RECT none{};
            e->control->paint(e, dc, none, none);
        }
    });
}

POINT View::screenOrigin() const
{
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    return origin;
}

bool View::choicesWindow(HWND other) const
{
    // A null handle is refused first, so it can't match a choices window that has no handle
    // either.
    return other && other == m_choices.hwnd();
}

bool View::movedSinceChoices() const
{
    const POINT now = screenOrigin();
    return now.x != m_choicesOrigin.x || now.y != m_choicesOrigin.y;
}

void View::hideChoices()
{
    m_choices.hide();
}

void View::closeChoices()
{
    if (openDropdown && liveElement(openDropdown) && openDropdown->control) {
        // The local copy and the hold keep one element in use throughout closePopup, whatever
        // becomes of openDropdown meanwhile.
        Element* open = openDropdown;
        Hold hold(open);
        open->control->closePopup(*this, open);
    }
    hideChoices();
}

} // namespace hl
