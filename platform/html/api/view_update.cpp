// Keeping a view current: restyling and laying out again what changed, and repainting only what that moved or
// changed.
#include "platform/html/api/view.h"

#include "platform/html/controls/control.h"
#include "platform/html/dom/parser.h"
#include "platform/html/layout/fonts.h"
#include "platform/html/layout/layout.h"
#include "platform/html/paint/paint.h"

#include <algorithm>
#include <unordered_map>

namespace hl {

namespace {

// Whether e lies inside an element that is not shown: what changes there moves nothing on the screen, and that part
// is laid out whole once it shows again. A line that comes into a chat tab in the background is such a change.
bool insideHiddenPart(const Element* e)
{
    for (const Element* a = e->parent(); a; a = a->parent())
        if (a->style.display == Display::None)
            return true;
    return false;
}

} // namespace

void View::invalidateStyle(Element* e)
{
    m_needStyle = true;
    for (auto& [root, deep] : m_styleRoots)
        if (root == e) {
            deep = true;
            return;
        }
    m_styleRoots.emplace_back(e, true);
}

void View::invalidateState(Element* e, UINT changedStates)
{
    if (changedStates & m_ancestorStates) {
        invalidateStyle(e);
        return;
    }
    m_needStyle = true;
    for (const auto& [root, deep] : m_styleRoots)
        if (root == e)
            return;
    m_styleRoots.emplace_back(e, false);
}

void View::markDirty(Element* e)
{
    if (m_needLayout || !e || e->view() != this || insideHiddenPart(e))
        return;
    Element* child = e;
    Element* boundary = e->parent();
    while (boundary && !isLayoutBoundary(boundary)) {
        child = boundary;
        boundary = boundary->parent();
    }
    // A child already due is laid out whole, with whatever changed inside it since.
    for (const auto& [b, c] : m_relayout)
        if (b == boundary && c == child)
            return;
    if (!boundary || child->isText() ||
        (!child->box.displayed && child->style.display != Display::None && child != e)) {
        requestLayout();
        return;
    }
    if (m_relayout.size() > 64) {
        requestLayout();
        return;
    }
    boundary->addRef();
    child->addRef();
    m_relayout.emplace_back(boundary, child);
    layoutDue();
}

void View::childrenChanged(Element* parent)
{
    if (m_needLayout || !parent || parent->view() != this || parent->style.display == Display::None ||
        insideHiddenPart(parent))
        return;
    if (!isLayoutBoundary(parent)) {
        markDirty(parent);
        return;
    }
    for (const auto& [b, c] : m_relayout)
        if (b == parent && !c)
            return;
    if (m_relayout.size() > 64) {
        requestLayout();
        return;
    }
    parent->addRef();
    m_relayout.emplace_back(parent, nullptr);
    layoutDue();
}

void View::layoutDue()
{
    // A paint that is already due lays it out; otherwise one pixel asks for one. What the layout then moves is
    // repainted in the same paint, since the window procedure lays out before the paint begins.
    if (m_paintAsked || destroyed || !hwnd)
        return;
    m_paintAsked = true;
    RECT corner{0, 0, 1, 1};
    InvalidateRect(hwnd, &corner, FALSE);
}

const std::vector<DisplayItem>& View::display()
{
    if (m_displayDirty) {
        m_displayDirty = false;
        ++generation;
        buildDisplayList(*this, m_display);
    }
    return m_display;
}

void View::scrolled(Element* e, int dx, int dy)
{
    updateNow();
    m_displayDirty = true;
    if ((dx || dy) && moveDrawnContent(e, -dx, -dy))
        return;
    invalidate(e);
}

// Scrolling a box whose content alone shows in it moves what is already drawn, on the screen and in the back
// buffer alike, and repaints only the strip that comes into view and the scroll bars.
bool View::moveDrawnContent(Element* e, int dx, int dy)
{
    if (!m_bufferDC || !popupsOnScreen() || openDropdown || m_tipShown || !e || e->view() != this)
        return false;
    const ComputedStyle& s = e->style;
    if (!s.backgroundImage.empty() || s.background.alpha != 255 || s.opacity != 255 || !e->handlers.empty())
        return false;
    const std::vector<DisplayItem>& list = display();
    size_t self = list.size();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].e == e && list[i].kind == DisplayItem::Block) {
            self = i;
            break;
        }
    if (self == list.size())
        return false;
    const DisplayItem& item = list[self];
    const Box& b = e->box;
    RECT view{item.x + b.border[3], item.y + b.border[0],
              item.x + b.w - b.border[1] - (b.scrollbarV ? kScrollbarSize : 0),
              item.y + b.h - b.border[2] - (b.scrollbarH ? kScrollbarSize : 0)};
    RECT client{0, 0, width, height};
    IntersectRect(&view, &view, &item.clip);
    IntersectRect(&view, &view, &client);
    if (view.right - view.left <= std::abs(dx) || view.bottom - view.top <= std::abs(dy))
        return false;
    // The buffer must hold what the screen shows there.
    if (view.right > m_bufferW || view.bottom > m_bufferH)
        return false;
    // Nothing from outside the box may be drawn over what moves.
    for (size_t i = item.end; i < list.size(); ++i) {
        RECT over{};
        RECT drawn{};
        IntersectRect(&drawn, &list[i].bounds, &list[i].clip);
        if (IntersectRect(&over, &drawn, &view))
            return false;
    }
    ScrollDC(m_bufferDC, dx, dy, &view, &view, nullptr, nullptr);
    ScrollWindowEx(hwnd, dx, dy, &view, &view, nullptr, nullptr, SW_INVALIDATE);
    if (b.scrollbarV || b.scrollbarH) {
        RECT border{item.x, item.y, item.x + b.w, item.y + b.h};
        RECT bars = border;
        if (b.scrollbarV) {
            bars.left = border.right - b.border[1] - kScrollbarSize;
            InvalidateRect(hwnd, &bars, FALSE);
        }
        if (b.scrollbarH) {
            bars = border;
            bars.top = border.bottom - b.border[2] - kScrollbarSize;
            InvalidateRect(hwnd, &bars, FALSE);
        }
    }
    return true;
}

namespace {

// A child's border box on the screen, from its parent's scrolled origin there.
RECT placeOf(const Element* child, int originX, int originY)
{
    const int x = originX + child->box.x, y = originY + child->box.y;
    return RECT{x, y, x + child->box.w, y + child->box.h};
}

} // namespace

View::Snapshot View::snapshot(Element* boundary) const
{
    const Box& b = boundary->box;
    Snapshot shot{boundary, b.w, b.h, b.scrollbarV, b.scrollbarH, {}, {}};
    int bx = 0, by = 0;
    if (!elementRect(boundary, bx, by, true))
        return shot;
    shot.children.reserve(boundary->children().size());
    for (Element* child : boundary->children())
        if (!child->isText() && child->box.displayed)
            shot.children.push_back({child, placeOf(child, bx - b.scrollX, by - b.scrollY)});
    return shot;
}

void View::repaintMoved(const Snapshot& before)
{
    Element* b = before.boundary;
    if (!liveElement(b) || b->view() != this)
        return;
    const Box& box = b->box;
    int bx = 0, by = 0;
    // Places are compared on the screen, so a scroll position that kept what shows in its place moves nothing.
    if (box.w != before.w || box.h != before.h || box.scrollbarV != before.barV || box.scrollbarH != before.barH ||
        !elementRect(b, bx, by, true)) {
        invalidate(b);
        return;
    }
    const RECT area{bx, by, bx + box.w, by + box.h};
    auto repaint = [&](RECT r) {
        InflateRect(&r, 2, 2);
        if (IntersectRect(&r, &r, &area))
            InvalidateRect(hwnd, &r, FALSE);
    };
    std::unordered_map<Element*, RECT> old;
    old.reserve(before.children.size());
    for (const Placed& p : before.children)
        old.emplace(p.e, p.r);
    std::vector<RECT> gone, fresh;            // old places of what went or changed; new places of what came or changed
    std::vector<std::pair<RECT, RECT>> moved; // kept as they were, moved: old and new place
    bool together = true;
    int shift = 0;
    for (Element* child : b->children()) {
        if (child->isText() || !child->box.displayed)
            continue;
        if (!drawsWithinItsBox(child)) {
            invalidate(b);
            return;
        }
        const RECT now = placeOf(child, bx - box.scrollX, by - box.scrollY);
        auto found = old.find(child);
        if (found == old.end()) {
            fresh.push_back(now);
            continue;
        }
        const RECT was = found->second;
        old.erase(found);
        const bool relaid = std::find(before.relaid.begin(), before.relaid.end(), child) != before.relaid.end();
        if (relaid || was.left != now.left || was.right - was.left != now.right - now.left ||
            was.bottom - was.top != now.bottom - now.top) {
            gone.push_back(was);
            fresh.push_back(now);
            continue;
        }
        const int d = now.top - was.top;
        if (moved.empty())
            shift = d;
        else if (d != shift)
            together = false;
        moved.push_back({was, now});
    }
    for (const auto& [e, was] : old)
        gone.push_back(was);
    if (!moved.empty() && shift != 0 && together && moveDrawnContent(b, 0, shift)) {
        // What went or changed had its pixels moved with the rest.
        for (RECT r : gone) {
            OffsetRect(&r, 0, shift);
            repaint(r);
        }
    } else {
        for (const RECT& r : gone)
            repaint(r);
        for (const auto& [was, now] : moved)
            if (was.top != now.top) {
                repaint(was);
                repaint(now);
            }
    }
    for (const RECT& r : fresh)
        repaint(r);
    // The content's extent may have changed: the scroll bars show it.
    if (box.scrollbarV)
        repaint(RECT{area.right - box.border[1] - kScrollbarSize, area.top, area.right, area.bottom});
    if (box.scrollbarH)
        repaint(RECT{area.left, area.bottom - box.border[2] - kScrollbarSize, area.right, area.bottom});
}

void View::restyle(Element* e, bool deep, int depth)
{
    if (depth > kMaxDepth + 50)
        return;
    bool inherited = false;
    const int outline = e->isText() ? 0 : outlineReach(e->style);
    if (computeStyle(e, styles, &inherited))
        markDirty(e);
    // An outline that comes or goes is an item of the display list of its own.
    if (!e->isText() && outlineReach(e->style) != outline)
        m_displayDirty = true;
    // Pictures are asked for as soon as a style names them, not only when they are first painted.
    if (!e->isText() && !e->style.backgroundImage.empty())
        image(e->style.backgroundImage, e);
    if (deep || inherited)
        for (Element* child : e->children())
            restyle(child, deep, depth + 1);
}

void View::resolveBehaviors(Element* e, int depth)
{
    if (depth > kMaxDepth + 50 || destroyed)
        return;
    std::string wanted = e->style.behavior;
    // The root always gets the access keys, besides what its style names.
    if (!e->parent() && wanted.find("accesskeys") == std::string::npos)
        wanted = wanted.empty() || wanted == "none" ? "accesskeys" : wanted + " accesskeys";
    if (!e->isText() && wanted != e->attachedBehavior) {
        e->attachedBehavior = wanted;
        // What the old names attached goes first.
        std::vector<Handler> old;
        old.swap(e->behaviorHandlers);
        for (const Handler& h : old) {
            auto found = std::find_if(e->handlers.begin(), e->handlers.end(),
                                      [&](const Handler& x) { return x.proc == h.proc && x.tag == h.tag; });
            if (found == e->handlers.end())
                continue;
            e->handlers.erase(found);
            HL_INITIALIZATION_PARAMS p{HL_BEHAVIOR_DETACH};
            h.proc(h.tag, toHandle(e), HL_HANDLE_INITIALIZATION, &p);
            if (destroyed || !liveElement(e))
                return;
        }
        if (!wanted.empty() && wanted != "none") {
            NMHL_ATTACH_BEHAVIOR request{};
            request.element = toHandle(e);
            // The behaviour list of a style may hold several names; each is asked for.
            size_t start = 0;
            Hold hold(e);
            while (start < wanted.size() && !destroyed) {
                size_t end = wanted.find_first_of(" ,", start);
                if (end == std::string::npos)
                    end = wanted.size();
                const std::string name = wanted.substr(start, end - start);
                start = end + 1;
                if (name.empty())
                    continue;
                request = NMHL_ATTACH_BEHAVIOR{};
                request.element = toHandle(e);
                request.behaviorName = name.c_str();
                notify(HL_ATTACH_BEHAVIOR, &request);
                if (destroyed || !liveElement(e) || e->view() != this)
                    return;
                if (request.elementProc) {
                    bool present = false;
                    for (Handler& h : e->handlers)
                        if (h.proc == request.elementProc && h.tag == request.elementTag) {
                            h.subscription = request.elementEvents;
                            present = true;
                        }
                    if (!present) {
                        e->handlers.push_back({request.elementProc, request.elementTag, request.elementEvents});
                        e->behaviorHandlers.push_back(e->handlers.back());
                        HL_INITIALIZATION_PARAMS p{HL_BEHAVIOR_ATTACH};
                        request.elementProc(request.elementTag, toHandle(e), HL_HANDLE_INITIALIZATION, &p);
                        if (destroyed || !liveElement(e))
                            return;
                    }
                }
            }
        }
    }
    for (size_t i = 0; i < e->children().size(); ++i) {
        Element* child = e->children()[i];
        Hold hold(child);
        resolveBehaviors(child, depth + 1);
        if (destroyed)
            return;
    }
}

void View::updateNow()
{
    if (!root || destroyed)
        return;
    addRef();
    const FontUse fonts;
    updateStyles();
    if (!destroyed)
        updateLayout();
    release();
}

void View::updateStyles()
{
    if (!root || destroyed || !m_needStyle)
        return;
    addRef();
    {
        std::vector<std::pair<Element*, bool>> work;
        work.swap(m_styleRoots);
        m_needStyle = false;
        if (m_ancestorStates == ~0u)
            m_ancestorStates = statesTestedOnAncestors(styles);
        // A root inside another deep root is restyled with it.
        std::vector<Element*> roots;
        for (const auto& [r, deep] : work) {
            if (!liveElement(r) || r->view() != this)
                continue;
            bool covered = false;
            for (const auto& [other, otherDeep] : work)
                if (other != r && otherDeep && liveElement(other) && other->isAncestorOf(r))
                    covered = true;
            if (!covered)
                restyle(r, deep, 0);
            roots.push_back(r);
        }
        for (Element* r : roots) {
            if (!liveElement(r) || r->view() != this)
                continue;
            Hold hold(r);
            resolveBehaviors(r, 0);
            if (destroyed)
                break;
        }
        if (m_needStyle && !destroyed) {
            // Behaviours changed classes or styles while attaching: one more round.
            std::vector<std::pair<Element*, bool>> again;
            again.swap(m_styleRoots);
            m_needStyle = false;
            for (const auto& [r, deep] : again)
                if (liveElement(r) && r->view() == this)
                    restyle(r, deep, 0);
        }
    }
    release();
}

namespace {

unsigned g_layouts = 0;

} // namespace

unsigned layoutsDone()
{
    return g_layouts;
}

void View::updateLayout()
{
    if (!root || destroyed)
        return;
    m_paintAsked = false;
    if (!layoutPending())
        return;
    addRef();
    ++g_layouts;
    if (!m_needLayout && !destroyed && !m_relayout.empty()) {
        // Changes inside layout boundaries: lay out only the children that hold them.
        std::vector<std::pair<Element*, Element*>> work;
        work.swap(m_relayout);
        std::vector<Snapshot> before;
        for (const auto& [boundary, child] : work) {
            Element* const wanted = boundary;
            auto shot =
                std::find_if(before.begin(), before.end(), [&](const Snapshot& s) { return s.boundary == wanted; });
            if (shot == before.end())
                shot = before.insert(before.end(), snapshot(boundary));
            if (child)
                shot->relaid.push_back(child);
        }
        for (const auto& [boundary, child] : work) {
            if (m_needLayout)
                break;
            const bool done =
                boundary->view() == this && (child ? child->parent() == boundary && relayoutChild(boundary, child)
                                                   : isLayoutBoundary(boundary) && restackChildren(boundary));
            if (!done)
                m_needLayout = true;
        }
        if (!m_needLayout)
            for (const Snapshot& shot : before)
                repaintMoved(shot);
        for (const auto& [boundary, child] : work) {
            boundary->release();
            if (child)
                child->release();
        }
        if (!m_needLayout)
            m_displayDirty = true;
    }
    if (m_needLayout && !destroyed && root) {
        m_needLayout = false;
        for (const auto& [boundary, child] : m_relayout) {
            boundary->release();
            if (child)
                child->release();
        }
        m_relayout.clear();
        RECT client{};
        GetClientRect(hwnd, &client);
        width = client.right;
        height = client.bottom;
        layoutDocument(root, width, height);
        m_displayDirty = true;
        InvalidateRect(hwnd, nullptr, FALSE);
    }
    std::vector<Element*> repaint;
    repaint.swap(m_repaintAfter);
    for (Element* e : repaint) {
        if (!destroyed && liveElement(e) && e->view() == this)
            invalidate(e);
        e->release();
    }
    release();
}

namespace {

// The area that repaints e, with a margin for what draws just outside its box; false when only the whole window
// will do.
bool repaintArea(Element* e, RECT& r)
{
    // An outline reaches outside the box it goes around.
    // An outline reaches outside the box it goes around, now or as it was last drawn.
    int reach = e ? 2 + std::max(outlineReach(e->style), e->outlineDrawn) : 2;
    // Inline boxes: their parent's area covers every line they are on.
    while (e && e->style.display == Display::Inline && e->parent())
        e = e->parent();
    if (e)
        reach = std::max(reach, 2 + std::max(outlineReach(e->style), e->outlineDrawn));
    int x = 0, y = 0;
    if (!e || !elementRect(e, x, y, true))
        return false;
    r = RECT{x - reach, y - reach, x + e->box.w + reach, y + e->box.h + reach};
    return true;
}

} // namespace

void View::invalidate(Element* e)
{
    // While a layout is due, e's box is not yet where it will be painted: it is repainted where the layout puts it.
    if (layoutPending() && e && e->view() == this && !destroyed) {
        if (std::find(m_repaintAfter.begin(), m_repaintAfter.end(), e) != m_repaintAfter.end())
            return;
        if (m_repaintAfter.size() < 64) {
            e->addRef();
            m_repaintAfter.push_back(e);
            layoutDue();
            return;
        }
    }
    RECT r{};
    if (!repaintArea(e, r) || openDropdown) {
        InvalidateRect(hwnd, nullptr, FALSE);
        return;
    }
    InvalidateRect(hwnd, &r, FALSE);
}

void View::invalidate(const std::vector<Element*>& elements)
{
    if (elements.size() == 1) {
        invalidate(elements.front());
        return;
    }
    // One request to the system for all of them.
    HRGN all = CreateRectRgn(0, 0, 0, 0);
    bool whole = openDropdown != nullptr;
    for (Element* e : elements) {
        RECT r{};
        if (whole || !repaintArea(e, r)) {
            whole = true;
            break;
        }
        HRGN one = CreateRectRgnIndirect(&r);
        CombineRgn(all, all, one, RGN_OR);
        DeleteObject(one);
    }
    InvalidateRgn(hwnd, whole ? nullptr : all, FALSE);
    DeleteObject(all);
}

void View::invalidateContent(Element* e)
{
    int x = 0, y = 0;
    if (!e || !elementRect(e, x, y, true)) {
        invalidate(e);
        return;
    }
    const Box& b = e->box;
    RECT r{x + b.border[3], y + b.border[0], x + b.w - b.border[1], y + b.h - b.border[2]};
    if (m_inputDepth > 0 && !openDropdown && m_inputParts.size() < 8) {
        m_inputParts.push_back(r);
        return;
    }
    InvalidateRect(hwnd, &r, FALSE);
    if (openDropdown)
        InvalidateRect(hwnd, nullptr, FALSE);
}

void View::invalidateAll()
{
    InvalidateRect(hwnd, nullptr, FALSE);
    m_choices.invalidate();
}

void View::updateElement(Element* e, bool renderNow)
{
    // Every change through the engine's calls has marked what it restyles already: styling e's subtree again
    // would cost a list just filled as much as filling it.
    updateStyles();
    if (destroyed)
        return;
    m_displayDirty = true;
    invalidate(e);
    // Painting now lays out what is due first; otherwise the next paint does.
    if (renderNow)
        UpdateWindow(hwnd);
}

int View::minWidth()
{
    const FontUse fonts;
    updateNow();
    return root ? documentMinWidth(root) : 0;
}

int View::minHeight(int w)
{
    const FontUse fonts;
    updateNow();
    if (!root)
        return 0;
    const int h = documentMinHeight(root, w);
    // Measuring left the boxes at that width: the page is laid out again at its own, when it is next needed.
    requestLayout();
    return h;
}

} // namespace hl
