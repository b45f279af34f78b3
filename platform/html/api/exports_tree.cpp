// The exports that walk and change the element tree: handles, navigation, attributes, styles, text and markup,
// creating, moving and deleting elements, and visiting and selecting them.
#include "platform/html/api/exports.h"
#include "platform/html/base/text.h"
#include "platform/html/controls/control.h"
#include "platform/html/dom/parser.h"
#include "platform/html/layout/layout.h"

#include <algorithm>
#include <cstring>

using namespace hl;

namespace {

// Changes to an element's content: detach what goes, adopt what comes.
void contentReplaced(Element* e)
{
    if (View* v = e->view()) {
        v->adopt(e);
        if (e->control)
            e->control->contentChanged(e);
        v->invalidate(e);
    } else if (e->control) {
        e->control->contentChanged(e);
    }
}

// Takes e out of its parent: its page lets go of it first, while its handlers can still ask for their window, and
// the parent is laid out again. Gives the view e left, or null.
View* takeOut(Element* e, Element* parent)
{
    Hold keep(e);
    View* v = e->view();
    if (v)
        v->removing(e);
    parent->removeChild(e);
    if (v)
        v->childrenChanged(parent);
    return v;
}

void removeChildren(Element* e)
{
    View* v = e->view();
    while (!e->children().empty()) {
        Element* child = e->children().back();
        if (v)
            v->removing(child);
        e->removeChild(child);
    }
}

struct Visit {
    const char* tag;
    size_t tagLength;
    bool prefix;
    const char* attribute;
    const wchar_t* value;
    HTMLayoutElementCallback* callback;
    LPVOID param;
    DWORD depth;
    bool stopped = false;
};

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
        if (v.value && *value != v.value)
            return false;
    }
    return true;
}

void visitTree(Visit& v, Element* e, DWORD level)
{
    if (v.stopped || e->isText())
        return;
    if (visitMatches(v, e)) {
        if (v.callback(toHandle(e), v.param)) {
            v.stopped = true;
            return;
        }
        if (!liveElement(e))
            return;
    }
    if (v.depth != 0 && level >= v.depth)
        return;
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

void selectTree(const std::vector<Selector>& selectors, Element* e, HTMLayoutElementCallback* callback, LPVOID param,
                bool& stopped, int depth)
{
    if (stopped || e->isText() || depth > 400)
        return;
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

} // namespace

extern "C" {

HLDOM_RESULT WINAPI HTMLayout_UseElement(HELEMENT he)
{
    return withElement(he, [](Element* e) {
        e->addRef();
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayout_UnuseElement(HELEMENT he)
{
    return withElement(he, [](Element* e) {
        e->release();
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutGetElementHwnd(HELEMENT he, HWND* p_hwnd, BOOL rootWindow)
{
    return withOutput(he, p_hwnd, [&](Element* e) {
        View* v = e->view();
        if (!v)
            return HLDOM_PASSIVE_HANDLE;
        *p_hwnd = v->hwnd;
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutGetElementUID(HELEMENT he, UINT* puid)
{
    return withOutput(he, puid, [&](Element* e) {
        *puid = e->uid;
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutGetElementType(HELEMENT he, LPCSTR* p_type)
{
    return withOutput(he, p_type, [&](Element* e) {
        *p_type = e->tag().c_str();
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutGetParentElement(HELEMENT he, HELEMENT* p_parent)
{
    return withOutput(he, p_parent, [&](Element* e) {
        if (!e->parent())
            return HLDOM_INVALID_HANDLE;
        *p_parent = toHandle(e->parent());
        return HLDOM_OK;
    });
}

namespace {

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
    return withOutput(he, count, [&](Element* e) {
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
    return withOutput(he, phe, [&](Element* e) {
        const std::vector<Element*> children = elementChildren(e);
        if (n >= children.size())
            return HLDOM_INVALID_PARAMETER;
        *phe = toHandle(children[n]);
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutGetElementIndex(HELEMENT he, UINT* p_index)
{
    return withOutput(he, p_index, [&](Element* e) {
        *p_index = 0;
        if (!e->parent())
            return HLDOM_OK;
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
        for (Element* p = e; p && (depth == 0 || level < depth); p = p->parent(), ++level)
            if (matchesAny(selectors, p)) {
                *heFound = toHandle(p);
                return HLDOM_OK;
            }
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutGetAttributeCount(HELEMENT he, UINT* p_count)
{
    return withOutput(he, p_count, [&](Element* e) {
        *p_count = static_cast<UINT>(e->attributes().size());
        return HLDOM_OK;
    });
}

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

HLDOM_RESULT WINAPI HTMLayoutGetAttributeByName(HELEMENT he, LPCSTR name, LPCWSTR* p_value)
{
    return withOutput(he, p_value, [&](Element* e) {
        if (!name)
            return HLDOM_INVALID_PARAMETER;
        const std::wstring* value = e->attribute(name);
        *p_value = value ? value->c_str() : nullptr;
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutSetAttributeByName(HELEMENT he, LPCSTR name, LPCWSTR value)
{
    return withElement(he, [&](Element* e) {
        if (!name || !*name || e->isText())
            return HLDOM_INVALID_PARAMETER;
        const std::string key = lowerAscii(name);
        if (value)
            e->setAttribute(key, value);
        else
            e->removeAttribute(key);
        if (key == "style") {
            delete e->inlineStyle;
            e->inlineStyle = value ? new std::vector<Declaration>(parseDeclarations(value)) : nullptr;
        } else if (key == "disabled") {
            e->state = value ? e->state | HL_STATE_DISABLED : e->state & ~HL_STATE_DISABLED;
        } else if (key == "checked" && e->control) {
            e->state = value ? e->state | HL_STATE_CHECKED : e->state & ~HL_STATE_CHECKED;
        } else if (key == "type" && e->view()) {
            e->control = createControl(e);
        }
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
    return withOutput(he, p_value, [&](Element* e) {
        if (!name)
            return HLDOM_INVALID_PARAMETER;
        if (View* v = e->view())
            v->updateStyles();
        const std::string key = lowerAscii(name);
        std::wstring value;
        if (!computedValueText(e, key, value)) {
            // A property the engine has no computed form of: the declared value, inline first.
            bool found = false;
            if (e->inlineStyle)
                for (const Declaration& d : *e->inlineStyle)
                    if (d.name == key) {
                        value = d.value;
                        found = true;
                    }
            if (!found)
                return HLDOM_OK;
        }
        e->scratch = std::move(value);
        *p_value = e->scratch.c_str();
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutSetStyleAttribute(HELEMENT he, LPCSTR name, LPCWSTR value)
{
    return withElement(he, [&](Element* e) {
        if (!name || !*name || e->isText())
            return HLDOM_INVALID_PARAMETER;
        const std::string key = lowerAscii(name);
        if (!e->inlineStyle)
            e->inlineStyle = new std::vector<Declaration>();
        std::erase_if(*e->inlineStyle, [&](const Declaration& d) { return d.name == key; });
        if (value && *value) {
            std::vector<Declaration> parsed = parseDeclarations(widen(key) + L":" + value);
            for (Declaration& d : parsed)
                e->inlineStyle->push_back(std::move(d));
        }
        if (View* v = e->view())
            v->invalidateStyle(e);
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutSetElementInnerText16(HELEMENT he, LPCWSTR utf16, UINT length)
{
    return withElement(he, [&](Element* e) {
        if (e->isText() || (!utf16 && length))
            return HLDOM_INVALID_PARAMETER;
        removeChildren(e);
        if (utf16 && length) {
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
    return guarded<HLDOM_RESULT>(HLDOM_OPERATION_FAILED, [&] {
        const std::wstring text =
            utf8 ? utf8ToWide(std::string_view(reinterpret_cast<const char*>(utf8), length)) : std::wstring();
        return HTMLayoutSetElementInnerText16(he, text.c_str(), static_cast<UINT>(text.size()));
    });
}

HLDOM_RESULT WINAPI HTMLayoutGetElementInnerText16(HELEMENT he, LPWSTR* p_utf16)
{
    return withOutput(he, p_utf16, [&](Element* e) {
        e->scratch = e->innerText();
        *p_utf16 = e->scratch.data();
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutGetElementInnerText(HELEMENT he, LPBYTE* p_utf8)
{
    return withOutput(he, p_utf8, [&](Element* e) {
        e->scratch8 = wideToUtf8(e->innerText());
        *p_utf8 = reinterpret_cast<LPBYTE>(e->scratch8.data());
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutSetElementHtml(HELEMENT he, LPCBYTE html, DWORD htmlLength, UINT where)
{
    return withElement(he, [&](Element* e) -> HLDOM_RESULT {
        if (e->isText() || (!html && htmlLength) || where > HL_SOH_INSERT_AFTER)
            return HLDOM_INVALID_PARAMETER;
        std::string_view bytes(reinterpret_cast<const char*>(html ? html : reinterpret_cast<LPCBYTE>("")),
                               html ? htmlLength : 0);
        while (!bytes.empty() && bytes.back() == '\0')
            bytes.remove_suffix(1);
        Element holder("div");
        parseHtmlInto(bytes, &holder);
        Element* parent = e;
        size_t index = 0;
        switch (where) {
        case HL_SIH_REPLACE_CONTENT:
            removeChildren(e);
            break;
        case HL_SIH_INSERT_AT_START:
            index = 0;
            break;
        case HL_SIH_APPEND_AFTER_LAST:
            index = e->children().size();
            break;
        default:
            parent = e->parent();
            if (!parent)
                return HLDOM_OPERATION_FAILED;
            index = static_cast<size_t>(e->indexInParent()) + (where == HL_SOH_INSERT_AFTER ? 1 : 0);
            break;
        }
        Hold keep(e);
        // All in one move: placed one by one, each would shift those placed before it.
        const std::vector<Element*> added = holder.children();
        parent->insertChildren(holder.takeChildren(), index);
        if (where == HL_SOH_REPLACE) {
            if (View* v = e->view())
                v->removing(e);
            parent->removeChild(e);
        }
        if (View* v = parent->view()) {
            // New content in place of the old is styled in one pass with its parent; pieces beside old content,
            // each on its own.
            if (where == HL_SIH_REPLACE_CONTENT)
                v->adopt(parent);
            else
                for (Element* n : added)
                    v->adopt(n);
            if (parent->control)
                parent->control->contentChanged(parent);
            v->childrenChanged(parent);
            v->invalidate(parent);
        } else if (parent->control) {
            parent->control->contentChanged(parent);
        }
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutGetElementHtml(HELEMENT he, LPBYTE* p_utf8, BOOL outer)
{
    return withOutput(he, p_utf8, [&](Element* e) {
        e->scratch8 = wideToUtf8(serializeHtml(e, outer != FALSE));
        *p_utf8 = reinterpret_cast<LPBYTE>(e->scratch8.data());
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutCombineURL(HELEMENT he, LPWSTR szUrlBuffer, DWORD urlBufferSize)
{
    return withElement(he, [&](Element* e) {
        if (!szUrlBuffer || urlBufferSize == 0)
            return HLDOM_INVALID_PARAMETER;
        View* v = e->view();
        const std::wstring base = v ? v->baseUrl : std::wstring();
        std::wstring url(szUrlBuffer, wcsnlen(szUrlBuffer, urlBufferSize));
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

Element* cloneDeep(const Element* e, int depth)
{
    auto* copy = new Element(e->tag(), e->isText());
    copy->text() = e->text();
    for (const auto& [name, value] : e->attributes())
        copy->setAttribute(name, value);
    if (e->inlineStyle)
        copy->inlineStyle = new std::vector<Declaration>(*e->inlineStyle);
    copy->state =
        e->state & (HL_STATE_CHECKED | HL_STATE_DISABLED | HL_STATE_READONLY | HL_STATE_EXPANDED | HL_STATE_COLLAPSED);
    if (depth < kMaxDepth)
        for (const Element* child : e->children())
            copy->insertChild(cloneDeep(child, depth + 1), copy->children().size());
    return copy;
}

} // namespace

HLDOM_RESULT WINAPI HTMLayoutCloneElement(HELEMENT he, HELEMENT* phe)
{
    return withOutput(he, phe, [&](Element* e) {
        Element* copy = cloneDeep(e, 0);
        copy->addRef();
        *phe = toHandle(copy);
        return HLDOM_OK;
    });
}

namespace {

// Where the index-th element child of parent stands, text nodes counted in; past the last, the end.
size_t childSlot(const Element* parent, UINT index)
{
    const std::vector<Element*>& children = parent->children();
    const size_t elements = children.size() - parent->textChildren();
    if (index >= elements)
        return children.size();
    if (parent->textChildren() == 0)
        return index;
    // From the nearer end: a list grows at its ends.
    if (index < elements / 2) {
        size_t seen = 0;
        for (size_t i = 0; i < children.size(); ++i)
            if (!children[i]->isText() && seen++ == index)
                return i;
    } else {
        const size_t fromEnd = elements - 1 - index;
        size_t seen = 0;
        for (size_t i = children.size(); i-- > 0;)
            if (!children[i]->isText() && seen++ == fromEnd)
                return i;
    }
    return children.size();
}

} // namespace

HLDOM_RESULT WINAPI HTMLayoutInsertElement(HELEMENT he, HELEMENT hparent, UINT index)
{
    return withElement(he, [&](Element* e) -> HLDOM_RESULT {
        Element* parent = toElement(hparent);
        if (!parent || parent->isText() || parent == e || e->isAncestorOf(parent))
            return HLDOM_INVALID_PARAMETER;
        Hold keep(e);
        if (e->parent()) {
            if (View* old = e->view())
                old->removing(e);
            e->parent()->removeChild(e);
        }
        parent->insertChild(e, childSlot(parent, index));
        // Laying the parent out again repaints what the new element moved.
        if (View* v = parent->view())
            v->adopt(e);
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutDetachElement(HELEMENT he)
{
    return withElement(he, [&](Element* e) -> HLDOM_RESULT {
        Element* parent = e->parent();
        if (!parent)
            return HLDOM_OK;
        // A detached element stays alive while its caller holds it; one hold passes to the caller.
        e->addRef();
        if (View* v = takeOut(e, parent))
            v->invalidate(parent);
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutDeleteElement(HELEMENT he)
{
    return withElement(he, [&](Element* e) -> HLDOM_RESULT {
        Element* parent = e->parent();
        if (!parent)
            return HLDOM_OPERATION_FAILED;
        // Laying the parent out again repaints where the element was and what moved into its place.
        takeOut(e, parent);
        return HLDOM_OK;
    });
}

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
        std::vector<Element*> part(children.begin() + static_cast<std::ptrdiff_t>(firstIndex),
                                   children.begin() + static_cast<std::ptrdiff_t>(lastIndex));
        for (Element* c : part)
            c->addRef();
        std::stable_sort(part.begin(), part.end(),
                         [&](Element* a, Element* b) { return cmpFunc(toHandle(a), toHandle(b), cmpFuncParam) < 0; });
        // The sorted ones go into the slots the range held, text nodes between them staying where they were.
        std::vector<Element*> order = e->children();
        size_t k = 0, seen = 0;
        for (Element*& slot : order)
            if (!slot->isText() && seen++ >= firstIndex && k < part.size())
                slot = part[k++];
        e->reorderChildren(std::move(order));
        for (Element* c : part)
            c->release();
        View* v = e->view();
        if (v) {
            v->requestLayout();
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
        if (v.tagLength && tagName[v.tagLength - 1] == '*') {
            v.prefix = true;
            --v.tagLength;
        }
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
        if (!parseSelectors(utf8ToWide(CSS_selectors), selectors))
            return HLDOM_INVALID_PARAMETER;
        if (View* v = e->view())
            v->updateStyles();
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

} // extern "C"
