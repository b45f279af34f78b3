// The exported functions. Each one checks its handles, runs on the engine's objects and lets no C++ exception out.
#include "platform/html/api/fetch.h"
#include "platform/html/api/view.h"
#include "platform/html/base/text.h"
#include "platform/html/controls/control.h"
#include "platform/html/dom/parser.h"
#include "platform/html/layout/layout.h"

#include <algorithm>
#include <cstring>

using namespace hl;

namespace {

// Runs body and turns whatever C++ exception it throws into the given failure value, because an
// exception must not cross the C interface into a host that may not be C++. The function is itself
// noexcept, so it is the last stop. Callers name R explicitly, which makes differing return
// expressions in the body convert to the one exported type.
template <typename R, typename F>
R guarded(R failure, F body) noexcept
{
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

// Resolves the handle inside the guard, so a throw during the lookup is covered too, and body only
// ever receives a non-null element. Argument checks sit in the bodies, so a bad handle is reported
// before a bad argument: a dead handle together with a null output pointer gives
// HLDOM_INVALID_HANDLE.
template <typename F>
HLDOM_RESULT withElement(HELEMENT he, F body) noexcept
{
    return guarded<HLDOM_RESULT>(HLDOM_OPERATION_FAILED, [&]() -> HLDOM_RESULT {
        Element* e = toElement(he);
        if (!e)
            return HLDOM_INVALID_HANDLE;
        return body(e);
    });
}

// Changes to an element's content: detach what goes, adopt what comes.
void contentReplaced(Element* e)
{
    // The order matters: the view takes on the new content, then the control reacts to it, and
    // only then does the layout run, so that it includes whatever the control changed. The repaint
    // request comes last, when the new geometry is known. Without a view only the control needs to
    // hear of it.
    if (View* v = e->view()) {
        v->adopt(e);
        if (e->control)
            e->control->contentChanged(e);
        v->updateNow();
        v->invalidate(e);
    } else if (e->control) {
        e->control->contentChanged(e);
    }
}

void removeChildren(Element* e)
{
    // The view is read once, before the children go, and it is told of each child while that child
    // is still linked to its parent.
    View* v = e->view();
    // The list is read again on each pass because removeChild shrinks it. Taking from the back
    // leaves the positions of the remaining children unchanged.
    while (!e->children().empty()) {
        Element* child = e->children().back();
        if (v)
            v->removing(child);
        e->removeChild(child);
    }
}

// The filters, the callback and the progress of one visitTree walk. A null or empty tag or
// attribute name filters nothing, and a null value accepts whatever value the named attribute has.
// The strings are borrowed from the caller and have to outlive the walk.
struct Visit {
    const char* tag;
    size_t tagLength;
    // When set, only the first tagLength characters of tag are compared; the closing '*' is not
    // counted among them.
    bool prefix;
    const char* attribute;
    const wchar_t* value;
    HTMLayoutElementCallback* callback;
    LPVOID param;
    // The deepest level to visit, where the starting element is level 0. Zero means no limit.
    DWORD depth;
    // Shared by the whole recursion through the reference to Visit, so one callback that asks to
    // stop unwinds every level.
    bool stopped = false;
};

// Both filters have to pass. With the pattern "h*" the prefix is "h" with tagLength 1, so h1 and
// hr match. A lone "*" leaves a prefix of length 0, which matches every tag.
bool visitMatches(const Visit& v, const Element* e)
{
    if (v.tag && *v.tag) {
        if (v.prefix) {
            if (e->tag().size() < v.tagLength ||
                !equalsNoCase(std::string_view(e->tag()).substr(0, v.tagLength), std::string_view(v.tag, v.tagLength)))
                return false;
        } else if (!equalsNoCase(e->tag(), v.tag)) {
            return false;
        }
    }
    if (v.attribute && *v.attribute) {
        const std::wstring* value = e->attribute(v.attribute);
        if (!value)
            return false;
        // Attribute values are compared whole and with case, unlike tags, which ignore case.
        if (v.value && *value != v.value)
            return false;
    }
    return true;
}

// Visits in document order, an element before its children, starting with the given element
// itself. The caller must hold e, because the callback is host code that can change the tree.
void visitTree(Visit& v, Element* e, DWORD level)
{
    if (v.stopped || e->isText())
        return;
    if (visitMatches(v, e)) {
        // A nonzero return from the callback ends the whole walk, not just this branch.
        if (v.callback(toHandle(e), v.param)) {
            v.stopped = true;
            return;
        }
        // The callback may have deleted the element, so its children are read only if it is still
        // live.
        if (!liveElement(e))
            return;
    }
    // The test comes after the element's own visit. With depth 1 the start (level 0) goes on to
    // its children, and each child (level 1) is visited but stops here.
    if (v.depth != 0 && level >= v.depth)
        return;
    // A copy, because a callback may insert or remove children during the loop. The copied
    // pointers hold no references, so each one is checked for life just before use and then held
    // for the length of its own visit.
    const std::vector<Element*> children = e->children();
    for (Element* child : children) {
        if (!liveElement(child))
            continue;
        Hold hold(child);
        visitTree(v, child, level + 1);
        if (v.stopped)
            return;
    }
}

// The selector counterpart of visitTree, with the same document order, the same copied child list
// and the same stop rule. The fixed limit bounds the recursion: elements more than 400 levels
// below the start are not visited.
void selectTree(const std::vector<Selector>& selectors, Element* e, HTMLayoutElementCallback* callback, LPVOID param,
                bool& stopped, int depth)
{
    if (stopped || e->isText() || depth > 400)
        return;
    // The callback runs only for a match, and the matching element's children are still searched
    // afterwards unless it returns nonzero.
    if (matchesAny(selectors, e) && callback(toHandle(e), param)) {
        stopped = true;
        return;
    }
    const std::vector<Element*> children = e->children();
    for (Element* child : children) {
        if (!liveElement(child))
            continue;
        Hold hold(child);
        selectTree(selectors, child, callback, param, stopped, depth + 1);
        if (stopped)
            return;
    }
}

// An element counts as visible only if neither it nor an ancestor is undisplayed or hidden. Only
// styles are consulted, so an element scrolled out of sight still counts as visible.
bool visibleDeep(const Element* e)
{
    for (; e; e = e->parent()) {
        if (e->isText())
            continue;
        if (e->style.display == Display::None || e->style.hidden)
            return false;
    }
    return true;
}

} // namespace

extern "C" {

// The host calls this from its window procedure. When *pbHandled stays FALSE the host carries on
// with its own handling, so it is cleared before anything can fail.
LRESULT WINAPI HTMLayoutProcND(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, BOOL* pbHandled)
{
    // A stand-by target for a null pbHandled, so that the code below can write through the pointer
    // without testing it.
    BOOL ignored = FALSE;
    BOOL* handled = pbHandled ? pbHandled : &ignored;
    *handled = FALSE;
    return guarded<LRESULT>(0, [&]() -> LRESULT {
        // These messages belong to the host and return unhandled before a view is looked up. The
        // range from 0x8000 (WM_APP) upward also takes in registered messages, which start at
        // 0xC000; the engine's own message is the one exception there.
        if (msg == WM_CREATE || msg == WM_CLOSE || msg == WM_COMMAND || (msg >= 0x8000 && msg != engineMessage()))
            return 0;
        // During teardown the view is only looked up. Going through View::ensure there could give
        // a view to a window that is on its way out.
        View* view = msg == WM_NCDESTROY || msg == WM_DESTROY ? View::of(hwnd) : View::ensure(hwnd);
        if (!view)
            return 0;
        // Handling a message can run host callbacks or destroy the window, either of which may
        // drop other references. This one keeps the view valid until handleMessage has returned.
        view->addRef();
        const LRESULT result = view->handleMessage(msg, wParam, lParam, handled);
        view->release();
        return result;
    });
}

// The callback and its context are replaced as a pair, so the latest call wins and a window has
// one such callback at a time.
VOID WINAPI HTMLayoutSetCallback(HWND hwnd, LPHTMLAYOUT_NOTIFY callback, LPVOID context)
{
    // The exported function returns nothing, but guarded needs a value to return, so an int serves
    // as a dummy.
    guarded<int>(0, [&] {
        if (View* v = View::ensure(hwnd)) {
            v->callback = callback;
            v->context = context;
        }
        return 0;
    });
}

BOOL WINAPI HTMLayoutSetMode(HWND hwnd, int mode)
{
    return guarded<BOOL>(FALSE, [&] {
        View* v = View::ensure(hwnd);
        if (!v)
            return FALSE;
        // The mode is stored as given, with no range check here.
        v->mode = mode;
        return TRUE;
    });
}

BOOL WINAPI HTMLayoutLoadHtmlEx(HWND hwnd, LPCBYTE html, UINT htmlSize, LPCWSTR baseUrl)
{
    return guarded<BOOL>(FALSE, [&] {
        View* v = View::ensure(hwnd);
        // A null buffer is accepted only with size 0, which loads an empty document. A null buffer
        // with a nonzero size is refused before the pointer is used.
        if (!v || (!html && htmlSize))
            return FALSE;
        // The view always gets a non-null pointer: a null buffer is replaced by an empty literal
        // and the length is forced to 0.
        const std::string_view bytes(reinterpret_cast<const char*>(html ? html : reinterpret_cast<LPCBYTE>("")),
                                     html ? htmlSize : 0);
        return v->load(bytes, baseUrl ? baseUrl : L"") ? TRUE : FALSE;
    });
}

BOOL WINAPI HTMLayoutLoadHtml(HWND hwnd, LPCBYTE html, UINT htmlSize)
{
    return HTMLayoutLoadHtmlEx(hwnd, html, htmlSize, L"");
}

// Delivers data to an existing view during the call itself, and always as HTML.
// HTMLayoutDataReadyAsync is the variant that takes a data type and queues the data.
BOOL WINAPI HTMLayoutDataReady(HWND hwnd, LPCWSTR uri, LPBYTE data, DWORD dataSize)
{
    return guarded<BOOL>(FALSE, [&] {
        View* v = View::of(hwnd);
        if (!v || !uri || (!data && dataSize))
            return FALSE;
        return v->dataReady(uri, data, data ? dataSize : 0, HL_RT_DATA_HTML, false) ? TRUE : FALSE;
    });
}

BOOL WINAPI HTMLayoutDataReadyAsync(HWND hwnd, LPCWSTR uri, LPBYTE data, DWORD dataSize, UINT dataType)
{
    return guarded<BOOL>(FALSE, [&] {
        if (!uri || (!data && dataSize))
            return FALSE;
        // No view is looked up here: the window handle goes to queueData as it is, along with the
        // caller's data type, and TRUE reports only what queueData returned.
        return queueData(hwnd, uri, data, data ? dataSize : 0, dataType) ? TRUE : FALSE;
    });
}

UINT WINAPI HTMLayoutGetMinWidth(HWND hwnd)
{
    return guarded<UINT>(0, [&] {
        View* v = View::of(hwnd);
        // Clamped at zero before the cast, since a negative int would become a huge unsigned
        // width; -1 would turn into 4294967295.
        return v ? static_cast<UINT>(std::max(0, v->minWidth())) : 0u;
    });
}

UINT WINAPI HTMLayoutGetMinHeight(HWND hwnd, UINT width)
{
    return guarded<UINT>(0, [&] {
        View* v = View::of(hwnd);
        // The width is capped before it becomes an int, because a large UINT would turn negative.
        // A host passing 0xFFFFFFFF to mean "very wide" gets the height for a width of 100000.
        return v ? static_cast<UINT>(std::max(0, v->minHeight(static_cast<int>(std::min<UINT>(width, 100000))))) : 0u;
    });
}

BOOL WINAPI HTMLayoutRender(HWND hwnd, HBITMAP bmp, RECT area)
{
    return guarded<BOOL>(FALSE, [&] {
        View* v = View::of(hwnd);
        // A view can outlast its window while references remain, so the destroyed flag is tested
        // as well as the pointer.
        if (!v || v->destroyed)
            return FALSE;
        v->addRef();
        const bool ok = v->render(bmp, area);
        v->release();
        return ok ? TRUE : FALSE;
    });
}

// Feeds a key or mouse event from the host into the view that owns the event's target. The result
// code says whether the event could be delivered; whether something handled it comes back only
// through pbOutProcessed, which may be null.
HLDOM_RESULT WINAPI HTMLayoutTraverseUIEvent(UINT group, LPVOID params, BOOL* pbOutProcessed)
{
    return guarded<HLDOM_RESULT>(HLDOM_OPERATION_FAILED, [&]() -> HLDOM_RESULT {
        if (pbOutProcessed)
            *pbOutProcessed = FALSE;
        if (!params)
            return HLDOM_INVALID_PARAMETER;
        // The group decides which structure params is read as, and nothing can verify that choice.
        // The caller must pass the structure that belongs to the group.
        if (group == HL_HANDLE_KEY) {
            auto* p = static_cast<HL_KEY_PARAMS*>(params);
            Element* e = toElement(p->target);
            if (!e || !e->view())
                return HLDOM_INVALID_HANDLE;
            const bool done = e->view()->traverseKey(*p);
            if (pbOutProcessed)
                *pbOutProcessed = done;
            return HLDOM_OK;
        }
        if (group == HL_HANDLE_MOUSE) {
            auto* p = static_cast<HL_MOUSE_PARAMS*>(params);
            Element* e = toElement(p->target);
            if (!e || !e->view())
                return HLDOM_INVALID_HANDLE;
            const bool done = e->view()->traverseMouse(*p);
            if (pbOutProcessed)
                *pbOutProcessed = done;
            return HLDOM_OK;
        }
        return HLDOM_INVALID_PARAMETER;
    });
}

// A window handler is identified by its proc and tag together. Unlike
// HTMLayoutAttachEventHandlerEx, this does not call the handler on attaching.
HLDOM_RESULT WINAPI HTMLayoutWindowAttachEventHandler(HWND hwnd, LPELEMENT_EVENT_PROC proc, LPVOID tag,
                                                      UINT subscription)
{
    return guarded<HLDOM_RESULT>(HLDOM_OPERATION_FAILED, [&]() -> HLDOM_RESULT {
        View* v = View::ensure(hwnd);
        if (!v)
            return HLDOM_INVALID_HWND;
        if (!proc)
            return HLDOM_INVALID_PARAMETER;
        // Attaching the same pair again only changes its subscription, so a handler is never
        // listed twice and keeps its place in the order.
        for (Handler& h : v->windowHandlers)
            if (h.proc == proc && h.tag == tag) {
                h.subscription = subscription;
                return HLDOM_OK;
            }
        v->windowHandlers.push_back({proc, tag, subscription});
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutWindowDetachEventHandler(HWND hwnd, LPELEMENT_EVENT_PROC proc, LPVOID tag)
{
    return guarded<HLDOM_RESULT>(HLDOM_OPERATION_FAILED, [&]() -> HLDOM_RESULT {
        View* v = View::of(hwnd);
        if (!v)
            return HLDOM_INVALID_HWND;
        // Detaching a pair that was never attached removes nothing and still returns HLDOM_OK.
        std::erase_if(v->windowHandlers, [&](const Handler& h) { return h.proc == proc && h.tag == tag; });
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutGetRootElement(HWND hwnd, HELEMENT* phe)
{
    return guarded<HLDOM_RESULT>(HLDOM_OPERATION_FAILED, [&]() -> HLDOM_RESULT {
        if (!phe)
            return HLDOM_INVALID_PARAMETER;
        *phe = nullptr;
        View* v = View::of(hwnd);
        // A window whose view has no document yet is reported the same way as a window with no
        // view.
        if (!v || !v->root)
            return HLDOM_INVALID_HWND;
        *phe = toHandle(v->root);
        // No reference is added for the caller, who must call HTMLayout_UseElement to keep the
        // element beyond the document's own hold on it.
        return HLDOM_OK;
    });
}

// Having no focus is not an error: the result is HLDOM_OK with a null handle. The remembered focus
// pointer is checked for life first, so a deleted element is also reported as no focus.
HLDOM_RESULT WINAPI HTMLayoutGetFocusElement(HWND hwnd, HELEMENT* phe)
{
    return guarded<HLDOM_RESULT>(HLDOM_OPERATION_FAILED, [&]() -> HLDOM_RESULT {
        if (!phe)
            return HLDOM_INVALID_PARAMETER;
        *phe = nullptr;
        View* v = View::of(hwnd);
        if (!v)
            return HLDOM_INVALID_HWND;
        *phe = v->focus && liveElement(v->focus) ? toHandle(v->focus) : nullptr;
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutFindElement(HWND hwnd, POINT pt, HELEMENT* phe)
{
    return guarded<HLDOM_RESULT>(HLDOM_OPERATION_FAILED, [&]() -> HLDOM_RESULT {
        if (!phe)
            return HLDOM_INVALID_PARAMETER;
        *phe = nullptr;
        View* v = View::of(hwnd);
        if (!v || !v->root)
            return HLDOM_INVALID_HWND;
        *phe = toHandle(v->hitTest(pt.x, pt.y));
        return HLDOM_OK;
    });
}

// An unknown uid returns HLDOM_INVALID_PARAMETER and leaves *phe null. Text nodes are passed over
// even if their uid matches.
HLDOM_RESULT WINAPI HTMLayoutGetElementByUID(HWND hwnd, UINT uid, HELEMENT* phe)
{
    return guarded<HLDOM_RESULT>(HLDOM_OPERATION_FAILED, [&]() -> HLDOM_RESULT {
        if (!phe)
            return HLDOM_INVALID_PARAMETER;
        *phe = nullptr;
        View* v = View::of(hwnd);
        if (!v || !v->root)
            return HLDOM_INVALID_HWND;
        // An explicit stack replaces recursion, so a deeply nested document cannot exhaust the
        // thread's call stack. Siblings are visited last to first, which does not matter when
        // looking for one uid.
        std::vector<Element*> stack{v->root};
        while (!stack.empty()) {
            Element* e = stack.back();
            stack.pop_back();
            if (e->uid == uid && !e->isText()) {
                *phe = toHandle(e);
                return HLDOM_OK;
            }
            for (Element* child : e->children())
                stack.push_back(child);
        }
        return HLDOM_INVALID_PARAMETER;
    });
}

// Takes a hold on the element for the caller, to be given back with one HTMLayout_UnuseElement
// call.
HLDOM_RESULT WINAPI HTMLayout_UseElement(HELEMENT he)
{
    return withElement(he, [](Element* e) {
        e->addRef();
        return HLDOM_OK;
    });
}

// Gives back one hold, including the one that HTMLayoutCreateElement, HTMLayoutCloneElement or
// HTMLayoutDetachElement handed over.
HLDOM_RESULT WINAPI HTMLayout_UnuseElement(HELEMENT he)
{
    return withElement(he, [](Element* e) {
        // This may be the last reference, so e must not be touched after it.
        e->release();
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutGetElementHwnd(HELEMENT he, HWND* p_hwnd, BOOL rootWindow)
{
    // Cleared before the handle is checked, so the output is null even when the handle turns out
    // to be invalid. Several functions below do the same.
    if (p_hwnd)
        *p_hwnd = nullptr;
    return withElement(he, [&](Element* e) {
        if (!p_hwnd)
            return HLDOM_INVALID_PARAMETER;
        View* v = e->view();
        // An element can be valid without belonging to a view, for example after
        // HTMLayoutCreateElement and before it is inserted. That case has its own result code,
        // apart from a dead handle.
        if (!v)
            return HLDOM_PASSIVE_HANDLE;
        *p_hwnd = v->hwnd;
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutGetElementUID(HELEMENT he, UINT* puid)
{
    return withElement(he, [&](Element* e) {
        if (!puid)
            return HLDOM_INVALID_PARAMETER;
        *puid = e->uid;
        return HLDOM_OK;
    });
}

// The returned string is the element's own tag storage. The caller must not free it and must not
// use it after the element is gone.
HLDOM_RESULT WINAPI HTMLayoutGetElementType(HELEMENT he, LPCSTR* p_type)
{
    return withElement(he, [&](Element* e) {
        if (!p_type)
            return HLDOM_INVALID_PARAMETER;
        *p_type = e->tag().c_str();
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutGetParentElement(HELEMENT he, HELEMENT* p_parent)
{
    if (p_parent)
        *p_parent = nullptr;
    return withElement(he, [&](Element* e) {
        if (!p_parent)
            return HLDOM_INVALID_PARAMETER;
        // An element at the top of its tree gives HLDOM_INVALID_HANDLE, the same code as a dead
        // handle, so callers walking upward can take it as the end.
        if (!e->parent())
            return HLDOM_INVALID_HANDLE;
        *p_parent = toHandle(e->parent());
        return HLDOM_OK;
    });
}

namespace {

// Defines what a child index means in this interface: text nodes are skipped. Children [text, b,
// text, i] give [b, i], so i has index 1. The result is a copy that survives changes to the tree,
// but its pointers hold no references.
std::vector<Element*> elementChildren(Element* e)
{
    std::vector<Element*> out;
    for (Element* child : e->children())
        if (!child->isText())
            out.push_back(child);
    return out;
}

} // namespace

HLDOM_RESULT WINAPI HTMLayoutGetChildrenCount(HELEMENT he, UINT* count)
{
    return withElement(he, [&](Element* e) {
        if (!count)
            return HLDOM_INVALID_PARAMETER;
        // Must agree with elementChildren, since hosts use this count as the limit for
        // HTMLayoutGetNthChild.
        UINT n = 0;
        for (Element* child : e->children())
            if (!child->isText())
                ++n;
        *count = n;
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutGetNthChild(HELEMENT he, UINT n, HELEMENT* phe)
{
    if (phe)
        *phe = nullptr;
    return withElement(he, [&](Element* e) {
        if (!phe)
            return HLDOM_INVALID_PARAMETER;
        const std::vector<Element*> children = elementChildren(e);
        if (n >= children.size())
            return HLDOM_INVALID_PARAMETER;
        *phe = toHandle(children[n]);
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutGetElementIndex(HELEMENT he, UINT* p_index)
{
    return withElement(he, [&](Element* e) {
        if (!p_index)
            return HLDOM_INVALID_PARAMETER;
        *p_index = 0;
        // An element without a parent reports index 0 and success.
        if (!e->parent())
            return HLDOM_OK;
        // Counts the element siblings in front of e, which makes this the inverse of
        // HTMLayoutGetNthChild. In [text, b, text, i] the walk reaches i after counting only b,
        // giving 1.
        UINT i = 0;
        for (Element* child : e->parent()->children()) {
            if (child == e)
                break;
            if (!child->isText())
                ++i;
        }
        *p_index = i;
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutSelectParent(HELEMENT he, LPCSTR selector, UINT depth, HELEMENT* heFound)
{
    if (heFound)
        *heFound = nullptr;
    return withElement(he, [&](Element* e) {
        if (!heFound || !selector)
            return HLDOM_INVALID_PARAMETER;
        std::vector<Selector> selectors;
        if (!parseSelectors(widen(selector), selectors))
            return HLDOM_INVALID_PARAMETER;
        UINT level = 0;
        // The search starts at the element itself, and depth counts it: depth 1 tests only he,
        // depth 2 adds its parent, and 0 goes up to the top.
        for (Element* p = e; p && (depth == 0 || level < depth); p = p->parent(), ++level)
            if (matchesAny(selectors, p)) {
                *heFound = toHandle(p);
                return HLDOM_OK;
            }
        // Finding nothing is still HLDOM_OK; only the null handle in *heFound tells the caller.
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutGetAttributeCount(HELEMENT he, UINT* p_count)
{
    return withElement(he, [&](Element* e) {
        if (!p_count)
            return HLDOM_INVALID_PARAMETER;
        *p_count = static_cast<UINT>(e->attributes().size());
        return HLDOM_OK;
    });
}

// Either output may be null if the caller wants only the other. Both pointers lead into the
// element's attribute storage, so they should be copied before an attribute is set or removed.
HLDOM_RESULT WINAPI HTMLayoutGetNthAttribute(HELEMENT he, UINT n, LPCSTR* p_name, LPCWSTR* p_value)
{
    return withElement(he, [&](Element* e) {
        if (n >= e->attributes().size())
            return HLDOM_INVALID_PARAMETER;
        const auto& a = e->attributes()[n];
        if (p_name)
            *p_name = a.first.c_str();
        if (p_value)
            *p_value = a.second.c_str();
        return HLDOM_OK;
    });
}

// A missing attribute returns HLDOM_OK with a null pointer, which keeps it apart from an attribute
// that is present but empty.
HLDOM_RESULT WINAPI HTMLayoutGetAttributeByName(HELEMENT he, LPCSTR name, LPCWSTR* p_value)
{
    if (p_value)
        *p_value = nullptr;
    return withElement(he, [&](Element* e) {
        if (!name || !p_value)
            return HLDOM_INVALID_PARAMETER;
        const std::wstring* value = e->attribute(name);
        *p_value = value ? value->c_str() : nullptr;
        return HLDOM_OK;
    });
}

// A null value removes the attribute, while an empty string sets it to empty. Some attributes are
// mirrored in other fields of the element, and those have to be brought in step here.
HLDOM_RESULT WINAPI HTMLayoutSetAttributeByName(HELEMENT he, LPCSTR name, LPCWSTR value)
{
    return withElement(he, [&](Element* e) {
        if (!name || !*name || e->isText())
            return HLDOM_INVALID_PARAMETER;
        // Lowercased once, so the stored name and all the comparisons below use a single spelling.
        const std::string key = lowerAscii(name);
        if (value)
            e->setAttribute(key, value);
        else
            e->removeAttribute(key);
        // inlineStyle is the parsed form of this attribute and is replaced whole, with null
        // meaning no inline declarations. Edits made through HTMLayoutSetStyleAttribute live only
        // in that list, so they are lost when the attribute is set again.
        if (key == "style") {
            delete e->inlineStyle;
            e->inlineStyle = value ? new std::vector<Declaration>(parseDeclarations(value)) : nullptr;
        } else if (key == "disabled") {
            // Presence decides, not the text, as in HTML: disabled="false" still sets the bit, and
            // only removing the attribute clears it.
            e->state = value ? e->state | HL_STATE_DISABLED : e->state & ~HL_STATE_DISABLED;
        } else if (key == "checked" && e->control) {
            e->state = value ? e->state | HL_STATE_CHECKED : e->state & ~HL_STATE_CHECKED;
        } else if (key == "type" && e->view()) {
            // The type attribute has a say in which control an element gets, so the control is
            // created anew.
            e->control = createControl(e);
        }
        // The control is told after the attribute has changed, so it reads the new value.
        if (e->control && (key == "value" || key == "src"))
            e->control->contentChanged(e);
        if (View* v = e->view()) {
            v->invalidateStyle(e);
            v->markDirty(e);
        }
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutGetStyleAttribute(HELEMENT he, LPCSTR name, LPCWSTR* p_value)
{
    if (p_value)
        *p_value = nullptr;
    return withElement(he, [&](Element* e) {
        if (!name || !p_value)
            return HLDOM_INVALID_PARAMETER;
        // Pending style and layout work is finished first, so the computed value reflects changes
        // made just before this call.
        if (View* v = e->view())
            v->updateNow();
        const std::string key = lowerAscii(name);
        std::wstring value;
        if (!computedValueText(e, key, value)) {
            // A property the engine has no computed form of: the declared value, inline first.
            bool found = false;
            // The loop does not stop at the first match: a later declaration of the same property
            // overrides an earlier one, as in CSS.
            if (e->inlineStyle)
                for (const Declaration& d : *e->inlineStyle)
                    if (d.name == key) {
                        value = d.value;
                        found = true;
                    }
            // A property with neither a computed nor an inline value gives HLDOM_OK and a null
            // pointer.
            if (!found)
                return HLDOM_OK;
        }
        // The text has to outlive this call, so it is parked in the element. The pointer holds
        // until scratch is next overwritten, which HTMLayoutGetElementInnerText16 and
        // HTMLayoutControlGetValue also do.
        e->scratch = std::move(value);
        *p_value = e->scratch.c_str();
        return HLDOM_OK;
    });
}

// Edits the parsed inline declarations only; the text of the style attribute stays as it was.
HLDOM_RESULT WINAPI HTMLayoutSetStyleAttribute(HELEMENT he, LPCSTR name, LPCWSTR value)
{
    return withElement(he, [&](Element* e) {
        if (!name || !*name || e->isText())
            return HLDOM_INVALID_PARAMETER;
        const std::string key = lowerAscii(name);
        if (!e->inlineStyle)
            e->inlineStyle = new std::vector<Declaration>();
        // The old declarations go first, so a null or empty value simply removes the property, and
        // repeated calls do not pile up duplicates.
        std::erase_if(*e->inlineStyle, [&](const Declaration& d) { return d.name == key; });
        if (value && *value) {
            // The pair is put through the normal declaration parser as text: "color" and "red"
            // become "color:red". The parser may return several declarations or none, hence the
            // loop.
            std::vector<Declaration> parsed = parseDeclarations(widen(key) + L":" + value);
            for (Declaration& d : parsed)
                e->inlineStyle->push_back(std::move(d));
        }
        if (View* v = e->view())
            v->invalidateStyle(e);
        return HLDOM_OK;
    });
}

// The length is in UTF-16 units, and no terminator is required. An empty text just clears the
// element.
HLDOM_RESULT WINAPI HTMLayoutSetElementInnerText16(HELEMENT he, LPCWSTR utf16, UINT length)
{
    return withElement(he, [&](Element* e) {
        if (e->isText() || (!utf16 && length))
            return HLDOM_INVALID_PARAMETER;
        removeChildren(e);
        if (utf16 && length) {
            // A text node is an Element with an empty tag and the text flag set. The characters
            // are stored without parsing, so "<b>" appears literally.
            auto* text = new Element("", true);
            text->text().assign(utf16, length);
            e->insertChild(text, 0);
        }
        contentReplaced(e);
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutSetElementInnerText(HELEMENT he, LPCBYTE utf8, UINT length)
{
    if (!utf8 && length)
        return HLDOM_INVALID_PARAMETER;
    // The conversion allocates, so it needs a guard of its own. The handle is checked by the
    // UTF-16 function, which also does the replacing.
    return guarded<HLDOM_RESULT>(HLDOM_OPERATION_FAILED, [&] {
        const std::wstring text =
            utf8 ? utf8ToWide(std::string_view(reinterpret_cast<const char*>(utf8), length)) : std::wstring();
        return HTMLayoutSetElementInnerText16(he, text.c_str(), static_cast<UINT>(text.size()));
    });
}

// The caller gets the element's scratch buffer, not a copy. It must not be freed, and it changes
// with the next call that fills scratch on the same element.
HLDOM_RESULT WINAPI HTMLayoutGetElementInnerText16(HELEMENT he, LPWSTR* p_utf16)
{
    if (p_utf16)
        *p_utf16 = nullptr;
    return withElement(he, [&](Element* e) {
        if (!p_utf16)
            return HLDOM_INVALID_PARAMETER;
        e->scratch = e->innerText();
        *p_utf16 = e->scratch.data();
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutGetElementInnerText(HELEMENT he, LPBYTE* p_utf8)
{
    if (p_utf8)
        *p_utf8 = nullptr;
    return withElement(he, [&](Element* e) {
        if (!p_utf8)
            return HLDOM_INVALID_PARAMETER;
        // UTF-8 results use a buffer separate from the UTF-16 one, so one of each can be in use at
        // once. HTMLayoutGetElementHtml writes to this same buffer and replaces the text returned
        // here.
        e->scratch8 = wideToUtf8(e->innerText());
        *p_utf8 = reinterpret_cast<LPBYTE>(e->scratch8.data());
        return HLDOM_OK;
    });
}

// Parses the markup into a temporary parent, works out the target parent and index from where,
// then moves the parsed nodes across. The view and the parent's control are told once, after all
// nodes are in place.
HLDOM_RESULT WINAPI HTMLayoutSetElementHtml(HELEMENT he, LPCBYTE html, DWORD htmlLength, UINT where)
{
    return withElement(he, [&](Element* e) -> HLDOM_RESULT {
        // Values past the last known position are refused here, so the default case of the switch
        // below deals only with positions beside the element.
        if (e->isText() || (!html && htmlLength) || where > HL_SOH_INSERT_AFTER)
            return HLDOM_INVALID_PARAMETER;
        std::string_view bytes(reinterpret_cast<const char*>(html ? html : reinterpret_cast<LPCBYTE>("")),
                               html ? htmlLength : 0);
        // Hosts may count the terminator in the length. "<b>x</b>" passed with length 9 is cut
        // back to its 8 real characters.
        while (!bytes.empty() && bytes.back() == '\0')
            bytes.remove_suffix(1);
        // Lives on the stack and only carries the parsed nodes; on success the loop below empties
        // it before it is destroyed.
        Element holder("div");
        parseHtmlInto(bytes, &holder);
        Element* parent = e;
        size_t index = 0;
        switch (where) {
        case HL_SIH_REPLACE_CONTENT:
            // The old content goes only after the new markup has been parsed, and index stays 0
            // for the now empty element.
            removeChildren(e);
            break;
        case HL_SIH_INSERT_AT_START:
            index = 0;
            break;
        case HL_SIH_APPEND_AFTER_LAST:
            index = e->children().size();
            break;
        default:
            // The remaining positions are relative to the element itself, so the nodes go into its
            // parent, and an element without one cannot be a target.
            parent = e->parent();
            if (!parent)
                return HLDOM_OPERATION_FAILED;
            // For an element at position 2, inserting before it or replacing it gives 2, and
            // inserting after it gives 3.
            index = static_cast<size_t>(e->indexInParent()) + (where == HL_SOH_INSERT_AFTER ? 1 : 0);
            break;
        }
        // Replacing removes e from its parent, which may hold the last reference to it.
        Hold keep(e);
        std::vector<Element*> added;
        // The loop relies on insertChild taking the node away from holder; that is what makes it
        // end. The growing index keeps the nodes in their parsed order.
        while (!holder.children().empty()) {
            Element* moved = holder.children().front();
            added.push_back(moved);
            parent->insertChild(moved, index++);
        }
        // The replaced element leaves only after its successors are in, so the index worked out
        // from its position stays correct during the insertions.
        if (where == HL_SOH_REPLACE) {
            if (View* v = e->view())
                v->removing(e);
            parent->removeChild(e);
        }
        // The parent's view is used here, since e may no longer be in the tree.
        if (View* v = parent->view()) {
            for (Element* n : added)
                v->adopt(n);
            if (parent->control)
                parent->control->contentChanged(parent);
            v->childrenChanged(parent);
            v->updateNow();
            v->invalidate(parent);
        } else if (parent->control) {
            parent->control->contentChanged(parent);
        }
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutGetElementHtml(HELEMENT he, LPBYTE* p_utf8, BOOL outer)
{
    if (p_utf8)
        *p_utf8 = nullptr;
    return withElement(he, [&](Element* e) {
        if (!p_utf8)
            return HLDOM_INVALID_PARAMETER;
        e->scratch8 = wideToUtf8(serializeHtml(e, outer != FALSE));
        *p_utf8 = reinterpret_cast<LPBYTE>(e->scratch8.data());
        return HLDOM_OK;
    });
}

// Resolves the URL in place. The buffer size counts wide characters including the terminator, and
// a result that does not fit fails with the buffer unchanged.
HLDOM_RESULT WINAPI HTMLayoutCombineURL(HELEMENT he, LPWSTR szUrlBuffer, DWORD urlBufferSize)
{
    return withElement(he, [&](Element* e) {
        if (!szUrlBuffer || urlBufferSize == 0)
            return HLDOM_INVALID_PARAMETER;
        View* v = e->view();
        const std::wstring base = v ? v->baseUrl : std::wstring();
        // The bounded length keeps the read inside the buffer even if the caller left out the
        // terminator.
        std::wstring url(szUrlBuffer, wcsnlen(szUrlBuffer, urlBufferSize));
        // A colon anywhere marks the URL as complete already, and it is then returned as it came.
        // Otherwise the base is kept up to its last slash: "dir/page.htm" with "img.png" gives
        // "dir/img.png".
        if (!base.empty() && url.find(L':') == std::wstring::npos) {
            const size_t slash = base.find_last_of(L"/\\");
            url = (slash == std::wstring::npos ? base : base.substr(0, slash + 1)) + url;
        }
        if (url.size() + 1 > urlBufferSize)
            return HLDOM_INVALID_PARAMETER;
        std::copy(url.begin(), url.end(), szUrlBuffer);
        szUrlBuffer[url.size()] = 0;
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutCreateElement(LPCSTR tagname, LPCWSTR textOrNull, HELEMENT* phe)
{
    return guarded<HLDOM_RESULT>(HLDOM_OPERATION_FAILED, [&]() -> HLDOM_RESULT {
        if (!phe)
            return HLDOM_INVALID_PARAMETER;
        *phe = nullptr;
        if (!tagname || !*tagname)
            return HLDOM_INVALID_PARAMETER;
        auto* e = new Element(lowerAscii(tagname));
        // This hold belongs to the caller, who gives it back through HTMLayout_UnuseElement. The
        // new element has no parent yet to keep it alive.
        e->addRef();
        if (textOrNull && *textOrNull) {
            auto* text = new Element("", true);
            text->text() = textOrNull;
            e->insertChild(text, 0);
        }
        *phe = toHandle(e);
        return HLDOM_OK;
    });
}

namespace {

// Copies the node and its subtree: tag, text, attributes, inline declarations and some state bits.
// Event handlers and the control are not copied, so the clone starts without them.
Element* cloneDeep(const Element* e, int depth)
{
    auto* copy = new Element(e->tag(), e->isText());
    copy->text() = e->text();
    for (const auto& [name, value] : e->attributes())
        copy->setAttribute(name, value);
    // The list is owned by its element and deleted when the style attribute changes, so the copy
    // needs a list of its own.
    if (e->inlineStyle)
        copy->inlineStyle = new std::vector<Declaration>(*e->inlineStyle);
    // Only state that describes the element itself is carried over; other bits, which depend on
    // the current interaction, are left out.
    copy->state =
        e->state & (HL_STATE_CHECKED | HL_STATE_DISABLED | HL_STATE_READONLY | HL_STATE_EXPANDED | HL_STATE_COLLAPSED);
    // Bounds the recursion: a node at kMaxDepth is still copied, but without its children.
    if (depth < kMaxDepth)
        for (const Element* child : e->children())
            copy->insertChild(cloneDeep(child, depth + 1), copy->children().size());
    return copy;
}

} // namespace

HLDOM_RESULT WINAPI HTMLayoutCloneElement(HELEMENT he, HELEMENT* phe)
{
    if (phe)
        *phe = nullptr;
    return withElement(he, [&](Element* e) {
        if (!phe)
            return HLDOM_INVALID_PARAMETER;
        Element* copy = cloneDeep(e, 0);
        copy->addRef();
        *phe = toHandle(copy);
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutInsertElement(HELEMENT he, HELEMENT hparent, UINT index)
{
    return withElement(he, [&](Element* e) -> HLDOM_RESULT {
        Element* parent = toElement(hparent);
        // An element cannot go into itself or into one of its own descendants, as that would cut a
        // loop off from the tree.
        if (!parent || parent->isText() || parent == e || e->isAncestorOf(parent))
            return HLDOM_INVALID_PARAMETER;
        // Taking e out of its old parent may drop the last reference before the new parent has
        // taken one.
        Hold keep(e);
        // Removal comes before the index is looked up, so a move within one parent counts
        // positions without e. Moving a to index 1 in [a, b, c] works on [b, c] and gives [b, a,
        // c].
        if (e->parent()) {
            if (View* old = e->view())
                old->removing(e);
            e->parent()->removeChild(e);
        }
        // The index counts element children; text nodes between them keep their places.
        size_t at = parent->children().size();
        UINT seen = 0;
        // Translates the element index into a position among all nodes. In [text, b, text, i],
        // index 1 gives position 3, right before i. An index past the last element leaves the
        // position at the end, which appends.
        for (size_t i = 0; i < parent->children().size(); ++i) {
            if (parent->children()[i]->isText())
                continue;
            if (seen == index) {
                at = i;
                break;
            }
            ++seen;
        }
        parent->insertChild(e, at);
        // Laying the parent out again repaints what the new element moved.
        if (View* v = parent->view())
            v->adopt(e);
        return HLDOM_OK;
    });
}

// Takes the element out but keeps it usable, for example for a later HTMLayoutInsertElement. An
// element that already has no parent returns HLDOM_OK and passes no new hold.
HLDOM_RESULT WINAPI HTMLayoutDetachElement(HELEMENT he)
{
    return withElement(he, [&](Element* e) -> HLDOM_RESULT {
        Element* parent = e->parent();
        if (!parent)
            return HLDOM_OK;
        Hold keep(e);
        // Kept in a local because the view is still needed after e has left the tree.
        View* v = e->view();
        if (v)
            v->removing(e);
        // A detached element stays alive while its caller holds it; one hold passes to the caller.
        e->addRef();
        parent->removeChild(e);
        if (v) {
            v->childrenChanged(parent);
            v->updateNow();
            v->invalidate(parent);
        }
        return HLDOM_OK;
    });
}

// Unlike HTMLayoutDetachElement, this passes no hold to the caller, so the element goes away
// unless someone else holds it. An element without a parent, such as the root, cannot be deleted
// this way.
HLDOM_RESULT WINAPI HTMLayoutDeleteElement(HELEMENT he)
{
    return withElement(he, [&](Element* e) -> HLDOM_RESULT {
        Element* parent = e->parent();
        if (!parent)
            return HLDOM_OPERATION_FAILED;
        Hold keep(e);
        View* v = e->view();
        if (v)
            v->removing(e);
        parent->removeChild(e);
        // Laying the parent out again repaints where the element was and what moved into its place.
        if (v)
            v->childrenChanged(parent);
        return HLDOM_OK;
    });
}

// Sorts the element children from firstIndex up to but not including lastIndex, so 1 and 3 sort
// children 1 and 2. An end past the last child is cut back, and an empty range does nothing.
HLDOM_RESULT WINAPI HTMLayoutSortElements(HELEMENT he, UINT firstIndex, UINT lastIndex, ELEMENT_COMPARATOR* cmpFunc,
                                          LPVOID cmpFuncParam)
{
    return withElement(he, [&](Element* e) -> HLDOM_RESULT {
        if (!cmpFunc)
            return HLDOM_INVALID_PARAMETER;
        std::vector<Element*> children = elementChildren(e);
        lastIndex = std::min<UINT>(lastIndex, static_cast<UINT>(children.size()));
        if (firstIndex >= lastIndex)
            return HLDOM_OK;
        std::vector<Element*> part(children.begin() + firstIndex, children.begin() + lastIndex);
        // The sorted children are held for the whole operation, since the comparator is host code
        // and removeChild below drops the parent's hold.
        for (Element* c : part)
            c->addRef();
        // A negative comparator result puts the first element ahead. The sort is stable, so
        // elements that compare equal keep their document order.
        std::stable_sort(part.begin(), part.end(),
                         [&](Element* a, Element* b) { return cmpFunc(toHandle(a), toHandle(b), cmpFuncParam) < 0; });
        // Put the sorted ones back into the slots the range held.
        std::vector<size_t> slots;
        // Records where the element children sit among all nodes, so that text nodes keep their
        // positions.
        for (size_t i = 0; i < e->children().size(); ++i)
            if (!e->children()[i]->isText())
                slots.push_back(i);
        View* v = e->view();
        for (Element* c : part)
            e->removeChild(c);
        // Filling the slots in ascending order makes each recorded position right again when its
        // turn comes. For [t, c, t, a, b] the slots are 1, 3, 4; removal leaves [t, t], and
        // inserting a, b, c gives [t, a, t, b, c].
        for (size_t k = 0; k < part.size(); ++k) {
            size_t at = std::min(slots[firstIndex + k], e->children().size());
            e->insertChild(part[k], at);
        }
        for (Element* c : part) {
            // Sets the view on each reinserted subtree again, then gives back the hold taken
            // before the sort.
            c->setViewDeep(v);
            c->release();
        }
        if (v) {
            v->requestLayout();
            v->updateNow();
            v->invalidate(e);
        }
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutVisitElements(HELEMENT he, LPCSTR tagName, LPCSTR attributeName, LPCWSTR attributeValue,
                                           HTMLayoutElementCallback* callback, LPVOID param, DWORD depth)
{
    return withElement(he, [&](Element* e) {
        if (!callback)
            return HLDOM_INVALID_PARAMETER;
        Visit v{tagName, tagName ? std::strlen(tagName) : 0, false, attributeName, attributeValue, callback, param,
                depth};
        // A closing '*' turns the name into a prefix: "h*" has length 2 and is compared on its
        // first character only.
        if (v.tagLength && tagName[v.tagLength - 1] == '*') {
            v.prefix = true;
            --v.tagLength;
        }
        // Keeps the starting element alive while callbacks run; visitTree holds the descendants
        // itself.
        Hold hold(e);
        visitTree(v, e, 0);
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutSelectElements(HELEMENT he, LPCSTR CSS_selectors, HTMLayoutElementCallback* callback,
                                            LPVOID param)
{
    return withElement(he, [&](Element* e) {
        if (!callback || !CSS_selectors)
            return HLDOM_INVALID_PARAMETER;
        std::vector<Selector> selectors;
        // The selector is parsed before the walk, so malformed text fails without a single
        // callback.
        if (!parseSelectors(utf8ToWide(CSS_selectors), selectors))
            return HLDOM_INVALID_PARAMETER;
        if (View* v = e->view())
            v->updateNow();
        bool stopped = false;
        Hold hold(e);
        selectTree(selectors, e, callback, param, stopped, 0);
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutEnumerate(HELEMENT he, HTMLayoutElementCallback* callback, LPVOID param)
{
    return withElement(he, [&](Element* e) {
        if (!callback)
            return HLDOM_INVALID_PARAMETER;
        // Goes over a copy of the direct element children, so callbacks may change the tree. A
        // child deleted by an earlier callback is skipped, and a nonzero return ends the loop.
        for (Element* child : elementChildren(e)) {
            if (!liveElement(child))
                continue;
            Hold hold(child);
            if (callback(toHandle(child), param))
                break;
        }
        return HLDOM_OK;
    });
}

// Returns more than the stored bits. Disabled is inherited, so an enabled input inside a disabled
// container reports HL_STATE_DISABLED, and focusable is asked of the control each time.
HLDOM_RESULT WINAPI HTMLayoutGetElementState(HELEMENT he, UINT* pstateBits)
{
    return withElement(he, [&](Element* e) {
        if (!pstateBits)
            return HLDOM_INVALID_PARAMETER;
        UINT state = e->state;
        for (Element* p = e->parent(); p; p = p->parent())
            if (p->state & HL_STATE_DISABLED)
                state |= HL_STATE_DISABLED;
        if (e->control && e->control->focusable(e))
            state |= HL_STATE_FOCUSABLE;
        *pstateBits = state;
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutSetElementState(HELEMENT he, UINT stateBitsToSet, UINT stateBitsToClear, BOOL update)
{
    return withElement(he, [&](Element* e) {
        if (View* v = e->view()) {
            v->addRef();
            v->setState(e, stateBitsToSet, stateBitsToClear, update != FALSE);
            v->release();
        } else {
            // Bits are cleared before others are set, so a bit named in both masks ends up set.
            // Without a view there is nothing to restyle or repaint.
            e->state = (e->state & ~stateBitsToClear) | stateBitsToSet;
        }
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutIsElementEnabled(HELEMENT he, BOOL* pbEnabled)
{
    return withElement(he, [&](Element* e) {
        if (!pbEnabled)
            return HLDOM_INVALID_PARAMETER;
        BOOL enabled = TRUE;
        // The same inheritance rule as in HTMLayoutGetElementState: one disabled ancestor is
        // enough.
        for (Element* p = e; p; p = p->parent())
            if (p->state & HL_STATE_DISABLED)
                enabled = FALSE;
        *pbEnabled = enabled;
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutIsElementVisible(HELEMENT he, BOOL* pbVisible)
{
    return withElement(he, [&](Element* e) {
        if (!pbVisible)
            return HLDOM_INVALID_PARAMETER;
        // The answer depends on computed styles, so pending updates run first. An element outside
        // a view is never visible.
        if (View* v = e->view())
            v->updateNow();
        *pbVisible = e->view() && visibleDeep(e) ? TRUE : FALSE;
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutUpdateElement(HELEMENT he, BOOL renderNow)
{
    return withElement(he, [&](Element* e) {
        if (View* v = e->view()) {
            // The update may repaint and run host code, so the view is kept alive until it
            // returns.
            v->addRef();
            v->updateElement(e, renderNow != FALSE);
            v->release();
        }
        return HLDOM_OK;
    });
}

// Only the HL_REDRAW_NOW bit has an effect here.
HLDOM_RESULT WINAPI HTMLayoutUpdateElementEx(HELEMENT he, UINT flags)
{
    return HTMLayoutUpdateElement(he, (flags & HL_REDRAW_NOW) ? TRUE : FALSE);
}

// The low four bits of areas choose the origin and the next four choose which box is measured. An
// element that is not displayed gives HLDOM_OK and an empty rectangle.
HLDOM_RESULT WINAPI HTMLayoutGetElementLocation(HELEMENT he, LPRECT p_location, UINT areas)
{
    return withElement(he, [&](Element* e) {
        if (!p_location)
            return HLDOM_INVALID_PARAMETER;
        *p_location = RECT{0, 0, 0, 0};
        View* v = e->view();
        if (!v)
            return HLDOM_PASSIVE_HANDLE;
        v->updateNow();
        int x = 0, y = 0;
        const UINT relation = areas & 0x0F;
        if (!elementRect(e, x, y, relation == HL_VIEW_RELATIVE) || !e->box.displayed)
            return HLDOM_OK;
        const Box& b = e->box;
        // Starts from the border box; the cases below shrink or grow it. Edge arrays run top,
        // right, bottom, left, so index 3 is the left side.
        RECT r{x, y, x + b.w, y + b.h};
        switch (areas & 0xF0) {
        case HL_CONTENT_BOX:
            // With x 10, width 100, border 1 and padding 5 on each side, the content box runs from
            // 16 to 104.
            r = {r.left + b.border[3] + b.padding[3], r.top + b.border[0] + b.padding[0],
                 r.right - b.border[1] - b.padding[1], r.bottom - b.border[2] - b.padding[2]};
            break;
        case HL_PADDING_BOX:
            r = {r.left + b.border[3], r.top + b.border[0], r.right - b.border[1], r.bottom - b.border[2]};
            break;
        case HL_MARGIN_BOX:
            r = {r.left - b.margin[3], r.top - b.margin[0], r.right + b.margin[1], r.bottom + b.margin[2]};
            break;
        default:
            break;
        }
        // The origin to subtract. It stays 0,0 for relations not named below, which leaves the
        // coordinates as elementRect gave them.
        int ox = 0, oy = 0;
        if (relation == HL_ROOT_RELATIVE && v->root) {
            ox = v->root->box.x;
            oy = v->root->box.y;
        } else if (relation == HL_SELF_RELATIVE) {
            // The origin is the element's own border box corner, so the border box starts at 0,0
            // and a margin box with margin 4 starts at -4,-4.
            ox = x;
            oy = y;
        } else if (relation == HL_CONTAINER_RELATIVE && e->parent()) {
            elementRect(e->parent(), ox, oy, false);
        }
        OffsetRect(&r, -ox, -oy);
        *p_location = r;
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutScrollToView(HELEMENT he, UINT flags)
{
    return withElement(he, [&](Element* e) {
        View* v = e->view();
        if (!v)
            return HLDOM_PASSIVE_HANDLE;
        v->updateNow();
        int ex = 0, ey = 0;
        if (!elementRect(e, ex, ey, false))
            return HLDOM_OK;
        // Only the nearest scrolling ancestor is moved; the break ends the walk there.
        for (Element* p = e->parent(); p; p = p->parent()) {
            if (!p->style.scrolls())
                continue;
            int px = 0, py = 0;
            elementRect(p, px, py, false);
            const int top = ey - py - p->box.border[0];
            const int viewH = p->box.h - p->box.border[0] - p->box.border[2];
            const int was = p->box.scrollY;
            // Scrolls as little as needed unless the top is asked for. With a view height of 100,
            // scrollY 0 and an element of height 20 at top 150, the bottom edge at 170 lies
            // outside, so scrollY becomes 70.
            if ((flags & HL_SCROLL_TO_TOP) || top < p->box.scrollY)
                p->box.scrollY = std::max(0, top);
            else if (top + e->box.h > p->box.scrollY + viewH)
                p->box.scrollY = top + e->box.h - viewH;
            // Keeps the position within the content; content shorter than the view always ends at
            // 0.
            p->box.scrollY = std::clamp(p->box.scrollY, 0, std::max(0, p->box.contentH - viewH));
            v->scrolled(p, 0, p->box.scrollY - was);
            break;
        }
        return HLDOM_OK;
    });
}

// Each output may be null. Without a view the numbers come from the box as it stands, with no
// layout run first.
HLDOM_RESULT WINAPI HTMLayoutGetScrollInfo(HELEMENT he, LPPOINT scrollPos, LPRECT viewRect, LPSIZE contentSize)
{
    return withElement(he, [&](Element* e) {
        View* v = e->view();
        if (v)
            v->updateNow();
        const Box& b = e->box;
        if (scrollPos)
            *scrollPos = {b.scrollX, b.scrollY};
        // The visible area inside the borders, measured from the element's border box corner, less
        // the space taken by the scrollbars that are showing.
        if (viewRect)
            *viewRect = {b.border[3], b.border[0], b.w - b.border[1] - (b.scrollbarV ? kScrollbarSize : 0),
                         b.h - b.border[2] - (b.scrollbarH ? kScrollbarSize : 0)};
        if (contentSize)
            *contentSize = {std::max(b.contentW + b.padding[1] + b.padding[3], b.w - b.border[1] - b.border[3]),
                            std::max(b.contentH + b.padding[0] + b.padding[2], 0)};
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutSetScrollPos(HELEMENT he, POINT scrollPos, BOOL smooth)
{
    return withElement(he, [&](Element* e) {
        View* v = e->view();
        if (v)
            v->updateNow();
        Box& b = e->box;
        // The old position is kept so that the view can be told how far the content really moved
        // after clamping.
        const POINT was{b.scrollX, b.scrollY};
        const int viewH = b.h - b.border[0] - b.border[2] - (b.scrollbarH ? kScrollbarSize : 0);
        const int viewW = b.w - b.border[1] - b.border[3] - (b.scrollbarV ? kScrollbarSize : 0);
        // With content height 500, padding 10 above and below and a view height of 200, the
        // largest position is 320, so a request for 400 gives 320.
        b.scrollY = std::clamp<int>(scrollPos.y, 0, std::max(0, b.contentH + b.padding[0] + b.padding[2] - viewH));
        b.scrollX = std::clamp<int>(scrollPos.x, 0, std::max(0, b.contentW + b.padding[1] + b.padding[3] - viewW));
        if (v)
            v->scrolled(e, b.scrollX - was.x, b.scrollY - was.y);
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutSetCapture(HELEMENT he)
{
    return withElement(he, [&](Element* e) {
        View* v = e->view();
        if (!v)
            return HLDOM_PASSIVE_HANDLE;
        // Windows gives the mouse capture to a window, not an element. The view remembers which
        // element should receive the events, and the window takes the capture if it does not have
        // it yet.
        v->capture = e;
        if (GetCapture() != v->hwnd)
            SetCapture(v->hwnd);
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutSetTimer(HELEMENT he, UINT milliseconds)
{
    return withElement(he, [&](Element* e) {
        View* v = e->view();
        if (!v)
            return HLDOM_PASSIVE_HANDLE;
        v->setTimer(e, milliseconds);
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutAttachEventHandlerEx(HELEMENT he, LPELEMENT_EVENT_PROC proc, LPVOID tag, UINT subscription)
{
    return withElement(he, [&](Element* e) {
        if (!proc)
            return HLDOM_INVALID_PARAMETER;
        // Attaching the same proc and tag again updates the subscription and returns without a
        // second HL_BEHAVIOR_ATTACH call.
        for (Handler& h : e->handlers)
            if (h.proc == proc && h.tag == tag) {
                h.subscription = subscription;
                return HLDOM_OK;
            }
        e->handlers.push_back({proc, tag, subscription});
        // The handler is told after it has been listed, and whatever its subscription says. It is
        // host code and may release the element, hence the hold.
        Hold hold(e);
        HL_INITIALIZATION_PARAMS p{HL_BEHAVIOR_ATTACH};
        proc(tag, he, HL_HANDLE_INITIALIZATION, &p);
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutDetachEventHandler(HELEMENT he, LPELEMENT_EVENT_PROC proc, LPVOID tag)
{
    return withElement(he, [&](Element* e) {
        auto found = std::find_if(e->handlers.begin(), e->handlers.end(),
                                  [&](const Handler& h) { return h.proc == proc && h.tag == tag; });
        if (found == e->handlers.end())
            return HLDOM_OK;
        // Erased before the handler is told, so it gets no further events from this entry, and the
        // iterator is not used after host code has run.
        e->handlers.erase(found);
        Hold hold(e);
        HL_INITIALIZATION_PARAMS p{HL_BEHAVIOR_DETACH};
        proc(tag, he, HL_HANDLE_INITIALIZATION, &p);
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutSendEvent(HELEMENT he, UINT appEventCode, HELEMENT heSource, UINT_PTR reason,
                                       BOOL* handled)
{
    if (handled)
        *handled = FALSE;
    return withElement(he, [&](Element* e) {
        View* v = e->view();
        if (!v)
            return HLDOM_PASSIVE_HANDLE;
        Element* source = toElement(heSource);
        v->addRef();
        // The event is delivered during this call. A null or dead source handle is replaced by the
        // target itself, so handlers always see a source.
        const bool done = v->sendBehaviorEvent(e, appEventCode, source ? source : e, reason);
        v->release();
        if (handled)
            *handled = done;
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutPostEvent(HELEMENT he, UINT appEventCode, HELEMENT heSource, UINT_PTR reason)
{
    return withElement(he, [&](Element* e) {
        View* v = e->view();
        if (!v)
            return HLDOM_PASSIVE_HANDLE;
        // Queued through the view instead of sent, so there is no handled result to return. The
        // source is passed as resolved, with no fallback to the target here.
        v->postEvent(e, appEventCode, toElement(heSource), reason);
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutCallBehaviorMethod(HELEMENT he, HL_METHOD_PARAMS* params)
{
    return withElement(he, [&](Element* e) -> HLDOM_RESULT {
        if (!params)
            return HLDOM_INVALID_PARAMETER;
        // The host's handlers first, then the element's own control.
        const std::vector<Handler> handlers = e->handlers;
        Hold hold(e);
        // Goes from the most recently attached handler to the oldest, over a copy, so a handler
        // may attach or detach others meanwhile. Only those subscribed to method calls are asked,
        // and the first nonzero return ends the search.
        for (size_t i = handlers.size(); i-- > 0;)
            if ((handlers[i].subscription & HL_HANDLE_METHOD_CALL) &&
                handlers[i].proc(handlers[i].tag, he, HL_HANDLE_METHOD_CALL, params))
                return HLDOM_OK;
        // Tested after the handlers have run, because they may have changed the element's control.
        if (!e->control)
            return HLDOM_OK_NOT_HANDLED;
        return e->control->method(e, params);
    });
}

HLDOM_RESULT WINAPI HTMLayoutRequestElementData(HELEMENT he, LPCWSTR url, UINT dataType, HELEMENT initiator)
{
    return withElement(he, [&](Element* e) {
        View* v = e->view();
        if (!v || !url)
            return HLDOM_INVALID_PARAMETER;
        if (dataType == HL_RT_DATA_IMAGE) {
            // The view's record of the image is dropped first, so that the next line asks for it
            // anew and does not get the earlier result.
            v->forgetImage(url);
            v->image(url, e);
        } else {
            v->requestData(url, dataType, e);
        }
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutControlGetType(HELEMENT he, UINT* pType)
{
    return withElement(he, [&](Element* e) {
        if (!pType)
            return HLDOM_INVALID_PARAMETER;
        if (e->control)
            *pType = e->control->type();
        else
            *pType = e->handlers.empty() && e->style.behavior.empty() ? HL_CTL_NO : HL_CTL_UNKNOWN;
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutControlGetValue(HELEMENT he, HL_VALUE* pVal)
{
    return withElement(he, [&](Element* e) {
        if (!pVal)
            return HLDOM_INVALID_PARAMETER;
        *pVal = HL_VALUE{HL_T_UNDEFINED, 0, 0, 0};
        // A control that has no value to give also falls through to the element's text. That text
        // lives in scratch, so the returned pointer lasts only until scratch is next filled.
        if (e->control && e->control->getValue(e, *pVal))
            return HLDOM_OK;
        // An element without a control gives its text.
        e->scratch = e->innerText();
        *pVal = HL_VALUE{HL_T_STRING, static_cast<UINT>(e->scratch.size()),
                         reinterpret_cast<UINT_PTR>(e->scratch.c_str()), 0};
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutControlSetValue(HELEMENT he, const HL_VALUE* pVal)
{
    return withElement(he, [&](Element* e) -> HLDOM_RESULT {
        if (!pVal)
            return HLDOM_INVALID_PARAMETER;
        // A control decides for itself which values it takes, and its refusal becomes
        // HLDOM_OPERATION_FAILED. Layout and repaint follow only when the value was accepted.
        if (e->control) {
            if (!e->control->setValue(e, *pVal))
                return HLDOM_OPERATION_FAILED;
            if (View* v = e->view()) {
                v->updateNow();
                v->invalidate(e);
            }
            return HLDOM_OK;
        }
        // Without a control only a string makes sense, and it replaces the element's content as
        // plain text. A null string pointer is passed on with length 0, which clears the element.
        if (pVal->t == HL_T_STRING) {
            const auto* text = reinterpret_cast<LPCWSTR>(pVal->d);
            return HTMLayoutSetElementInnerText16(he, text, text ? pVal->u : 0);
        }
        return HLDOM_OPERATION_FAILED;
    });
}

} // extern "C"
