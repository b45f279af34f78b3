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
    // What goes costs in proportion to itself: the timers, posted events and pictures of the rest are not walked
    // once for each element.
    const std::unordered_set<Element*> gone(all.begin(), all.end());
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        if (gone.count(it->second)) {
            KillTimer(hwnd, it->first);
            it = m_timers.erase(it);
        } else {
            ++it;
        }
    }
    std::vector<std::wstring> unused;
    for (Element* n : all) {
        auto pictures = m_picturesOf.find(n);
        if (pictures == m_picturesOf.end())
            continue;
        for (const std::wstring& url : pictures->second) {
            auto users = m_imageUsers.find(url);
            if (users != m_imageUsers.end() && users->second.erase(n) && users->second.empty())
                unused.push_back(url);
        }
        m_picturesOf.erase(pictures);
    }
    std::set<std::wstring> dropped;
    for (const std::wstring& url : unused) {
        if (m_fetched.erase(url))
            dropped.insert(url);
        letGoOfPicture(url);
    }
    if (!dropped.empty())
        dropFetches(hwnd, dropped);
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
        if (gone.count(it->target)) {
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
    // What was due for the old document goes with it.
    for (const auto& [boundary, child] : m_relayout) {
        boundary->release();
        if (child)
            child->release();
    }
    m_relayout.clear();
    for (Element* e : m_repaintAfter)
        e->release();
    m_repaintAfter.clear();
    m_needLayout = true;
    m_fetched.clear();
    m_images.clear();
    m_picturePixels = 0;
    dropQueued(hwnd); // what the old document fetched or was handed
    root = nullptr;
    old->setViewDeep(nullptr);
    old->release();
    styles.sheets.clear();
    m_requested.clear();
    m_imageUsers.clear();
    m_picturesOf.clear();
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
        e->insertChildren(holder.takeChildren(), i);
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
            root->insertChildren(own->takeChildren(), root->children().size());
            for (size_t i = 0; i < holder.children().size();) {
                Element* c = holder.children()[i];
                if (c == own || (c->isText() && trim(c->text()).empty())) {
                    ++i;
                    continue;
                }
                root->insertChild(c, c->isText() ? root->children().size() : 0);
            }
        } else {
            root->insertChildren(holder.takeChildren(), root->children().size());
        }
    }
    // A document without a body gets one around its content, so that pages and fragments look alike.
    bool hasBody = false;
    for (Element* child : root->children())
        if (!child->isText() && child->tag() == "body")
            hasBody = true;
    if (!hasBody) {
        auto* body = new Element("body");
        std::vector<Element*> heads, move;
        for (Element* child : root->takeChildren())
            (!child->isText() && child->tag() == "head" ? heads : move).push_back(child);
        body->insertChildren(std::move(move), 0);
        body->addRef();
        heads.push_back(body);
        root->insertChildren(std::move(heads), 0);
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
    updateStyles();
}

} // namespace hl
