#include "platform/html/api/view.h"

#include "platform/html/api/fetch.h"
#include "platform/html/base/text.h"
#include "platform/html/controls/control.h"
#include "platform/html/dom/parser.h"
#include "platform/html/layout/fonts.h"
#include "platform/html/layout/layout.h"
#include "platform/html/paint/paint.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace hl {

namespace {

std::map<HWND, View*>& views()
{
    static std::map<HWND, View*> all;
    return all;
}

constexpr int kMaxIncludes = 64;
constexpr size_t kMaxDocument = 32u * 1024 * 1024;

} // namespace

UINT engineMessage()
{
    static UINT message = RegisterWindowMessageW(L"Kestra.HtmlEngine.Wake");
    return message;
}

View::View(HWND window) : hwnd(window)
{
    views()[window] = this;
}

void View::forgetWindow()
{
    auto found = views().find(hwnd);
    if (found != views().end() && found->second == this)
        views().erase(found);
}

View::~View()
{
    forgetWindow();
    if (m_bufferDC) {
        SelectObject(m_bufferDC, m_bufferOld);
        DeleteDC(m_bufferDC);
    }
    if (m_buffer)
        DeleteObject(m_buffer);
    m_display.clear();
}

View* View::of(HWND window)
{
    auto found = views().find(window);
    return found == views().end() ? nullptr : found->second;
}

View* View::ensure(HWND window)
{
    if (!window || !IsWindow(window))
        return nullptr;
    if (View* v = of(window))
        return v;
    return new View(window);
}

size_t View::count()
{
    return views().size();
}

void View::release()
{
    if (--m_refs == 0)
        delete this;
}

void View::notify(UINT code, void* record)
{
    if (!callback || destroyed)
        return;
    auto* header = static_cast<NMHL_HEADER*>(record);
    header->hwndFrom = hwnd;
    header->idFrom = 0;
    header->code = code;
    addRef();
    callback(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(record), context);
    release();
}

// Documents

void View::removing(Element* e)
{
    ++generation;
    // Detach notifications go out first, while the element still knows its window.
    std::vector<Element*> all;
    std::vector<Element*> stack{e};
    while (!stack.empty()) {
        Element* n = stack.back();
        stack.pop_back();
        all.push_back(n);
        for (Element* child : n->children())
            stack.push_back(child);
    }
    for (Element* n : all) {
        if (n == focus)
            focus = nullptr;
        if (n == hover)
            hover = nullptr;
        if (n == capture)
            capture = nullptr;
        if (n == pressed)
            pressed = nullptr;
        if (n == openDropdown)
            openDropdown = nullptr;
        if (n == m_tip)
            hideTip();
        if (n == m_scrollDrag)
            m_scrollDrag = nullptr;
        for (auto it = m_timers.begin(); it != m_timers.end();) {
            if (it->second == n) {
                KillTimer(hwnd, it->first);
                it = m_timers.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& [url, users] : m_imageUsers)
            std::erase(users, n);
    }
    for (Element* n : all) {
        if (!liveElement(n))
            continue;
        Hold hold(n);
        std::vector<Handler> handlers;
        handlers.swap(n->handlers);
        for (size_t i = handlers.size(); i-- > 0;) {
            HL_INITIALIZATION_PARAMS p{HL_BEHAVIOR_DETACH};
            handlers[i].proc(handlers[i].tag, toHandle(n), HL_HANDLE_INITIALIZATION, &p);
        }
        n->attachedBehavior.clear();
        n->behaviorHandlers.clear();
    }
    for (auto it = m_posted.begin(); it != m_posted.end();) {
        if (std::find(all.begin(), all.end(), it->target) != all.end()) {
            it->target->release();
            if (it->source)
                it->source->release();
            it = m_posted.erase(it);
        } else {
            ++it;
        }
    }
}

void View::clearDocument()
{
    if (!root)
        return;
    Element* old = root;
    removing(old);
    root = nullptr;
    old->setViewDeep(nullptr);
    old->release();
    styles.sheets.clear();
    m_requested.clear();
    m_imageUsers.clear();
    m_display.clear();
}

void View::processIncludes(Element* e, int depth)
{
    if (depth > kMaxDepth)
        return;
    for (size_t i = 0; i < e->children().size() && !destroyed;) {
        Element* child = e->children()[i];
        if (child->isText()) {
            ++i;
            continue;
        }
        if (child->tag() != "include") {
            processIncludes(child, depth + 1);
            ++i;
            continue;
        }
        std::string data;
        const std::wstring* src = child->attribute("src");
        if (src && !src->empty() && m_includeBudget > 0) {
            --m_includeBudget;
            const std::wstring url = *src;
            delivered.erase(url);
            requestData(url, HL_RT_DATA_HTML, child);
            auto found = delivered.find(url);
            if (found != delivered.end()) {
                data = std::move(found->second);
                delivered.erase(found);
            }
        }
        if (destroyed)
            return;
        // The included markup takes the include's place; what it brings is looked at again from here, so
        // includes inside it are read too (the budget ends include loops).
        Element holder("div");
        parseHtmlInto(data, &holder);
        e->removeChild(child);
        size_t k = i;
        while (!holder.children().empty())
            e->insertChild(holder.children().front(), k++);
    }
}

void View::collectStyles(Element* e, int depth)
{
    if (depth > kMaxDepth + 10)
        return;
    for (Element* child : e->children()) {
        if (child->isText())
            continue;
        if (child->tag() == "style") {
            StyleSheet sheet;
            parseStyleSheet(child->innerText(), sheet, styles.order);
            for (const std::wstring& import : sheet.imports) {
                delivered.erase(import);
                requestData(import, HL_RT_DATA_STYLE, child);
                auto found = delivered.find(import);
                if (found != delivered.end()) {
                    StyleSheet imported;
                    parseStyleSheet(utf8ToWide(found->second), imported, styles.order);
                    styles.sheets.push_back(std::move(imported));
                }
            }
            styles.sheets.push_back(std::move(sheet));
            continue;
        }
        if (child->tag() == "link") {
            const std::wstring* rel = child->attribute("rel");
            const std::wstring* href = child->attribute("href");
            if (rel && href && equalsNoCase(trim(*rel), L"stylesheet")) {
                delivered.erase(*href);
                requestData(*href, HL_RT_DATA_STYLE, child);
                if (destroyed)
                    return;
                auto found = delivered.find(*href);
                if (found != delivered.end()) {
                    StyleSheet sheet;
                    parseStyleSheet(utf8ToWide(found->second), sheet, styles.order);
                    styles.sheets.push_back(std::move(sheet));
                    delivered.erase(found);
                }
            }
            continue;
        }
        collectStyles(child, depth + 1);
    }
}

bool View::load(std::string_view html, const std::wstring& base)
{
    if (destroyed)
        return false;
    if (html.size() > kMaxDocument)
        return false;
    while (!html.empty() && html.back() == '\0')
        html.remove_suffix(1);
    addRef();
    clearDocument();
    baseUrl = base;
    loading = true;
    root = new Element("html");
    root->addRef();
    root->setViewDeep(this);
    {
        Element holder("div");
        parseHtmlInto(html, &holder);
        // A document's own "html" element becomes the root: its attributes and children move over.
        Element* own = nullptr;
        for (Element* child : holder.children())
            if (!child->isText() && child->tag() == "html")
                own = child;
        if (own && holder.children().size() <= 3) {
            for (const auto& [name, value] : own->attributes())
                root->setAttribute(name, value);
            while (!own->children().empty())
                root->insertChild(own->children().front(), root->children().size());
            for (size_t i = 0; i < holder.children().size();) {
                Element* c = holder.children()[i];
                if (c == own || (c->isText() && trim(c->text()).empty())) {
                    ++i;
                    continue;
                }
                root->insertChild(c, c->isText() ? root->children().size() : 0);
            }
        } else {
            while (!holder.children().empty())
                root->insertChild(holder.children().front(), root->children().size());
        }
    }
    // A document without a body gets one around its content, so that pages and fragments look alike.
    bool hasBody = false;
    for (Element* child : root->children())
        if (!child->isText() && child->tag() == "body")
            hasBody = true;
    if (!hasBody) {
        auto* body = new Element("body");
        std::vector<Element*> move;
        for (Element* child : root->children())
            if (child->isText() || child->tag() != "head")
                move.push_back(child);
        root->insertChild(body, root->children().size());
        for (Element* child : move)
            body->insertChild(child, body->children().size());
    }
    m_includeBudget = kMaxIncludes;
    processIncludes(root, 0);
    if (destroyed) {
        loading = false;
        release();
        return false;
    }
    collectStyles(root, 0);
    m_ancestorStates = ~0u;
    adopt(root);
    loading = false;
    if (!destroyed) {
        RECT client{};
        GetClientRect(hwnd, &client);
        width = client.right;
        height = client.bottom;
        updateNow();
        NMHL_HEADER complete{};
        notify(HL_DOCUMENT_COMPLETE, &complete);
        invalidateAll();
    }
    const bool ok = !destroyed;
    release();
    return ok;
}

void View::adopt(Element* e)
{
    if (!e || e->view() != this)
        return;
    std::vector<Element*> stack{e};
    while (!stack.empty()) {
        Element* n = stack.back();
        stack.pop_back();
        if (n->isText())
            continue;
        if (!n->control)
            n->control = createControl(n);
        if (n->hasAttribute("disabled"))
            n->state |= HL_STATE_DISABLED;
        if ((n->tag() == "input" || n->tag() == "button" || n->tag() == "option") && n->hasAttribute("checked"))
            n->state |= HL_STATE_CHECKED;
        if (n->tag() == "option" && n->hasAttribute("selected") && !(n->state & HL_STATE_CURRENT)) {
            // The first selected option of a single-choice list is its current one.
            Element* list = n->parent();
            while (list && list->tag() != "select" && list->tag() != "widget")
                list = list->parent();
            const bool multiple = list && list->hasAttribute("multiple");
            bool taken = false;
            if (list && !multiple) {
                std::vector<Element*> scan{list};
                while (!scan.empty() && !taken) {
                    Element* o = scan.back();
                    scan.pop_back();
                    if (o != n && o->tag() == "option" && (o->state & HL_STATE_CURRENT))
                        taken = true;
                    for (Element* c : o->children())
                        scan.push_back(c);
                }
            }
            if (!taken)
                n->state |= HL_STATE_CURRENT | HL_STATE_CHECKED;
        }
        if (n->hasAttribute("readonly"))
            n->state |= HL_STATE_READONLY;
        if (n->tag() == "a" && n->hasAttribute("href"))
            n->state |= HL_STATE_LINK;
        if (!n->inlineStyle)
            if (const std::wstring* style = n->attribute("style"))
                n->inlineStyle = new std::vector<Declaration>(parseDeclarations(*style));
        for (Element* child : n->children())
            stack.push_back(child);
    }
    invalidateStyle(e);
    markDirty(e);
    updateNow();
}

// Styles and layout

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
    if (m_needLayout || !e || e->view() != this)
        return;
    Element* child = e;
    Element* boundary = e->parent();
    while (boundary && !isLayoutBoundary(boundary)) {
        child = boundary;
        boundary = boundary->parent();
    }
    if (!boundary || child->isText() ||
        (!child->box.displayed && child->style.display != Display::None && child != e)) {
        m_needLayout = true;
        return;
    }
    for (const auto& [b, c] : m_relayout)
        if (b == boundary && c == child)
            return;
    if (m_relayout.size() > 64) {
        m_needLayout = true;
        return;
    }
    boundary->addRef();
    child->addRef();
    m_relayout.emplace_back(boundary, child);
}

void View::childrenChanged(Element* parent)
{
    if (m_needLayout || !parent || parent->view() != this)
        return;
    if (!isLayoutBoundary(parent)) {
        markDirty(parent);
        return;
    }
    for (const auto& [b, c] : m_relayout)
        if (b == parent && !c)
            return;
    parent->addRef();
    m_relayout.emplace_back(parent, nullptr);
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
    if (computeStyle(e, styles, &inherited))
        markDirty(e);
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
    if (m_needStyle) {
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
    if (!m_needLayout && !destroyed && !m_relayout.empty()) {
        // Changes inside layout boundaries: lay out only the children that hold them.
        std::vector<std::pair<Element*, Element*>> work;
        work.swap(m_relayout);
        std::vector<Snapshot> before;
        for (const auto& [boundary, child] : work) {
            auto shot =
                std::find_if(before.begin(), before.end(), [&](const Snapshot& s) { return s.boundary == boundary; });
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
    release();
}

namespace {

// The area that repaints e, with a margin for what draws just outside its box; false when only the whole window
// will do.
bool repaintArea(Element* e, RECT& r)
{
    // Inline boxes: their parent's area covers every line they are on.
    while (e && e->style.display == Display::Inline && e->parent())
        e = e->parent();
    int x = 0, y = 0;
    if (!e || !elementRect(e, x, y, true))
        return false;
    r = RECT{x - 2, y - 2, x + e->box.w + 2, y + e->box.h + 2};
    return true;
}

} // namespace

void View::invalidate(Element* e)
{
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
    invalidateStyle(e);
    updateNow();
    if (destroyed)
        return;
    if (!m_needLayout)
        m_displayDirty = true;
    invalidate(e);
    if (renderNow)
        UpdateWindow(hwnd);
}

int View::minWidth()
{
    updateNow();
    return root ? documentMinWidth(root) : 0;
}

int View::minHeight(int w)
{
    updateNow();
    if (!root)
        return 0;
    const int h = documentMinHeight(root, w);
    m_needLayout = true;
    updateNow();
    return h;
}

// Data

UINT View::requestData(const std::wstring& url, UINT type, Element* principal)
{
    NMHL_LOAD_DATA request{};
    request.uri = url.c_str();
    request.dataType = type;
    request.principal = toHandle(principal);
    request.initiator = toHandle(principal);
    UINT answer = 0;
    const std::wstring outer = m_inRequest;
    m_inRequest = url;
    if (callback && !destroyed) {
        request.hdr.hwndFrom = hwnd;
        request.hdr.code = HL_LOAD_DATA;
        addRef();
        answer = callback(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&request), context);
        release();
    }
    m_inRequest = outer;
    if (destroyed)
        return answer;
    const bool got = delivered.count(url) != 0 || (m_images.count(url) && m_images[url]);
    if (answer == HL_LOAD_OK && !got && (startsWithNoCase(url, L"http://") || startsWithNoCase(url, L"https://")))
        startFetch(hwnd, url, type);
    return answer;
}

bool View::dataReady(const std::wstring& url, const BYTE* data, size_t size, UINT type, bool async)
{
    if (destroyed)
        return false;
    if (!async && url == m_inRequest) {
        delivered[url] = std::string(reinterpret_cast<const char*>(data), size);
        return true;
    }
    if (m_imageUsers.count(url) == 0 && type != HL_RT_DATA_IMAGE) {
        delivered[url] = std::string(reinterpret_cast<const char*>(data), size);
        return true;
    }
    m_images[url] = Image::decode(data, size);
    m_requested.insert(url);
    auto users = m_imageUsers.find(url);
    if (users != m_imageUsers.end())
        for (Element* user : users->second)
            if (liveElement(user) && user->view() == this)
                invalidateStyle(user);
    m_needLayout = true;
    if (!loading)
        updateNow();
    invalidateAll();
    return true;
}

void View::forgetImage(const std::wstring& url)
{
    m_images.erase(url);
    m_requested.erase(url);
}

std::shared_ptr<Image> View::image(const std::wstring& url, Element* user)
{
    if (url.empty())
        return nullptr;
    auto& users = m_imageUsers[url];
    if (user && std::find(users.begin(), users.end(), user) == users.end())
        users.push_back(user);
    auto found = m_images.find(url);
    if (found != m_images.end())
        return found->second;
    if (m_requested.insert(url).second) {
        m_images[url] = nullptr;
        delivered.erase(url);
        requestData(url, HL_RT_DATA_IMAGE, user);
        if (destroyed)
            return nullptr;
        auto got = delivered.find(url);
        if (got != delivered.end()) {
            m_images[url] = Image::decode(reinterpret_cast<const BYTE*>(got->second.data()), got->second.size());
            delivered.erase(got);
        }
        return m_images[url];
    }
    return nullptr;
}

// Tool tips

namespace {

constexpr UINT_PTR kTipTimer = 0x4BFF;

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
    if (owner == m_tip) {
        if (!m_tipShown)
            m_tipAt = {x, y};
        return;
    }
    hideTip();
    if (!owner)
        return;
    m_tip = owner;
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

RECT View::placePopup(const RECT& anchor, SIZE size) const
{
    if (popupsOnScreen())
        return placeOnScreen(hwnd, anchor, size);
    RECT r{anchor.left, anchor.bottom, anchor.left + size.cx, anchor.bottom + size.cy};
    if (r.bottom > height && anchor.top - size.cy >= 0)
        r = RECT{anchor.left, anchor.top - size.cy, anchor.left + size.cx, anchor.top};
    if (r.right > width)
        OffsetRect(&r, -std::min(static_cast<int>(r.left), static_cast<int>(r.right - width)), 0);
    return r;
}

void View::showChoices(Element* e, const RECT& area)
{
    m_choicesOrigin = screenOrigin();
    if (!popupsOnScreen())
        return;
    m_choices.show(hwnd, area, [this, e](HDC dc) {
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
        Element* open = openDropdown;
        Hold hold(open);
        open->control->closePopup(*this, open);
    }
    hideChoices();
}

// Painting

void View::paint(HDC dc, const RECT& area)
{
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
