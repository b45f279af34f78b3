// The kit's standard behaviours: access keys, tabs, splitter, expandable and collapsible lists.
#include "platform/htmlkit/standard.h"

#include "platform/htmlkit/eventhandler.h"

#include <cwchar>
#include <cwctype>

namespace htmlkit {

bool bound()
{
    return kitEngine().GetAttributeByName != nullptr;
}

const wchar_t* attribute(HELEMENT he, const char* name)
{
    LPCWSTR value = nullptr;
    if (!bound() || kitEngine().GetAttributeByName(he, name, &value) != HLDOM_OK)
        return nullptr;
    return value;
}

std::string tagOf(HELEMENT he)
{
    LPCSTR type = nullptr;
    if (!bound() || kitEngine().GetElementType(he, &type) != HLDOM_OK || !type)
        return {};
    return type;
}

HELEMENT parentOf(HELEMENT he)
{
    HELEMENT parent = nullptr;
    if (!bound() || kitEngine().GetParentElement(he, &parent) != HLDOM_OK)
        return nullptr;
    return parent;
}

std::vector<HELEMENT> childrenOf(HELEMENT he)
{
    std::vector<HELEMENT> out;
    UINT count = 0;
    if (!bound() || kitEngine().GetChildrenCount(he, &count) != HLDOM_OK)
        return out;
    for (UINT i = 0; i < count; ++i) {
        HELEMENT child = nullptr;
        if (kitEngine().GetNthChild(he, i, &child) == HLDOM_OK && child)
            out.push_back(child);
    }
    return out;
}

namespace {

BOOL CALLBACK collect(HELEMENT he, LPVOID param)
{
    static_cast<std::vector<HELEMENT>*>(param)->push_back(he);
    return FALSE;
}

} // namespace

std::vector<HELEMENT> select(HELEMENT root, const char* selector)
{
    std::vector<HELEMENT> out;
    if (bound())
        kitEngine().SelectElements(root, selector, collect, &out);
    return out;
}

UINT stateOf(HELEMENT he)
{
    UINT state = 0;
    if (bound())
        kitEngine().GetElementState(he, &state);
    return state;
}

UINT controlType(HELEMENT he)
{
    UINT type = 0;
    if (bound())
        kitEngine().ControlGetType(he, &type);
    return type;
}

HELEMENT ownerWithBehavior(HELEMENT he, const wchar_t* behavior)
{
    for (HELEMENT e = he; e; e = parentOf(e)) {
        LPCWSTR value = nullptr;
        if (kitEngine().GetStyleAttribute(e, "behavior", &value) == HLDOM_OK && value && std::wcsstr(value, behavior))
            return e;
    }
    return nullptr;
}

} // namespace htmlkit

using namespace htmlkit;

namespace {

bool enabled(HELEMENT he)
{
    BOOL on = FALSE;
    return kitEngine().IsElementEnabled(he, &on) == HLDOM_OK && on;
}

bool visible(HELEMENT he)
{
    BOOL on = FALSE;
    return kitEngine().IsElementVisible(he, &on) == HLDOM_OK && on;
}

bool within(HELEMENT ancestor, HELEMENT e)
{
    for (; e; e = parentOf(e))
        if (e == ancestor)
            return true;
    return false;
}

HELEMENT focusedIn(HELEMENT he)
{
    HWND window = nullptr;
    HELEMENT focused = nullptr;
    if (kitEngine().GetElementHwnd(he, &window, TRUE) != HLDOM_OK || !window ||
        kitEngine().GetFocusElement(window, &focused) != HLDOM_OK)
        return nullptr;
    return focused;
}

void focus(HELEMENT he)
{
    kitEngine().SetElementState(he, HL_STATE_FOCUS, 0, TRUE);
}

// The first element below he that the Tab key stops at.
HELEMENT firstTabStop(HELEMENT he)
{
    for (HELEMENT e : select(he, "input, textarea, select, button, widget, a[href], [tabindex]")) {
        const wchar_t* index = attribute(e, "tabindex");
        if (index && std::wcstol(index, nullptr, 10) < 0)
            continue;
        if (visible(e) && enabled(e))
            return e;
    }
    return nullptr;
}

// A tab set: headers carry "panel", bodies carry "name"; the current header's body is shown. Both are found below
// the element with the behaviour, but not inside a nested tab set. The strip is one stop of the Tab key: only the
// current header takes the focus, and the arrows move from tab to tab.
namespace tabset {

// Where the focus goes when the tabs change: to the new header, to the first control of the shown page, or to the
// new header only when it was on the strip or on the page that went.
enum class Focus { Header, Page, KeepIfShown };

bool isSet(HELEMENT e)
{
    LPCWSTR value = nullptr;
    return kitEngine().GetStyleAttribute(e, "behavior", &value) == HLDOM_OK && value && std::wcsstr(value, L"tabs");
}

bool ownedBy(HELEMENT container, HELEMENT e)
{
    for (HELEMENT p = parentOf(e); p; p = parentOf(p)) {
        if (p == container)
            return true;
        if (isSet(p))
            return false;
    }
    return false;
}

std::vector<HELEMENT> headers(HELEMENT container)
{
    std::vector<HELEMENT> out;
    for (HELEMENT h : select(container, "[panel]"))
        if (h != container && ownedBy(container, h))
            out.push_back(h);
    return out;
}

HELEMENT headerOf(HELEMENT container, HELEMENT target)
{
    bool inControl = false;
    for (HELEMENT e = target; e && e != container; e = parentOf(e)) {
        if (attribute(e, "panel"))
            return inControl || !ownedBy(container, e) ? nullptr : e;
        if (controlType(e) > HL_CTL_UNKNOWN)
            inControl = true;
    }
    return nullptr;
}

void activate(HELEMENT container, HELEMENT header, bool notify, Focus moveFocus)
{
    const HELEMENT focused = notify ? focusedIn(container) : nullptr;
    const bool focusInside = focused && within(container, focused);
    const wchar_t* panel = attribute(header, "panel");
    const std::wstring wanted = panel ? panel : L"";
    HELEMENT old = nullptr;
    HELEMENT shown = nullptr;
    for (HELEMENT h : headers(container)) {
        kitEngine().SetAttributeByName(h, "tabindex", h == header ? L"0" : L"-1");
        if (h == header)
            continue;
        if (stateOf(h) & HL_STATE_CURRENT) {
            old = h;
            kitEngine().SetElementState(h, 0, HL_STATE_CURRENT, TRUE);
        }
    }
    kitEngine().SetElementState(header, HL_STATE_CURRENT, 0, TRUE);
    for (HELEMENT body : select(container, "[name]")) {
        if (body == container || !ownedBy(container, body) || attribute(body, "panel"))
            continue;
        if (controlType(body) > HL_CTL_UNKNOWN)
            continue; // a field's "name" is no tab body
        const wchar_t* name = attribute(body, "name");
        if (!name)
            continue;
        if (wanted == name) {
            shown = body;
            kitEngine().SetStyleAttribute(body, "display", nullptr);
            kitEngine().SetElementState(body, HL_STATE_EXPANDED, 0, TRUE);
        } else {
            kitEngine().SetStyleAttribute(body, "display", L"none");
            kitEngine().SetElementState(body, HL_STATE_COLLAPSED, 0, TRUE);
        }
    }
    kitEngine().UpdateElement(container, FALSE);
    if (!notify)
        return;
    // No key may reach a control of a page that went out of sight; a focus on the strip follows the current tab.
    bool onStrip = false;
    for (HELEMENT h : headers(container))
        onStrip = onStrip || (focused && within(h, focused));
    const bool lost = focusInside && !onStrip && !(shown && within(shown, focused) && visible(focused));
    if (moveFocus == Focus::Header || ((lost || onStrip) && moveFocus == Focus::KeepIfShown)) {
        focus(header);
    } else if (moveFocus == Focus::Page && (lost || focusInside)) {
        HELEMENT first = shown ? firstTabStop(shown) : nullptr;
        focus(first ? first : header);
    }
    BOOL handled = FALSE;
    if (old)
        kitEngine().SendEvent(old, HL_ELEMENT_COLLAPSED, old, 0, &handled);
    kitEngine().SendEvent(header, HL_ELEMENT_EXPANDED, header, 0, &handled);
}

// The next or previous tab that can be chosen; false when there is no other.
bool step(HELEMENT container, bool back, Focus moveFocus)
{
    std::vector<HELEMENT> shown;
    for (HELEMENT h : headers(container))
        if (visible(h) && enabled(h))
            shown.push_back(h);
    if (shown.size() < 2)
        return false;
    size_t at = 0;
    for (size_t i = 0; i < shown.size(); ++i)
        if (stateOf(shown[i]) & HL_STATE_CURRENT)
            at = i;
    activate(container, shown[(at + (back ? shown.size() - 1 : 1)) % shown.size()], true, moveFocus);
    return true;
}

// The set that Ctrl+Tab turns when the focus is outside every set: the first one in sight.
HELEMENT firstShown(HELEMENT root)
{
    for (HELEMENT h : select(root, "[panel]"))
        for (HELEMENT e = parentOf(h); e; e = parentOf(e))
            if (isSet(e)) {
                if (visible(e))
                    return e;
                break;
            }
    return nullptr;
}

} // namespace tabset

// Access keys: an element whose "accesskey" holds a key is clicked when that key goes down anywhere in the window.
// A value may hold several keys separated by spaces or commas: "!RETURN !ESCAPE". "!NAME" is a named key, "^X" is
// Ctrl+X, a single letter is Alt+letter. Enter presses the focused button or link itself; the button that holds
// "!RETURN" takes it only where the focus is on something else.
class AccessKeys : public htmlBehavior {
public:
    AccessKeys() : htmlBehavior("accesskeys", HL_HANDLE_KEY) {}

    bool handleKey(HELEMENT he, HL_KEY_PARAMS& p) override
    {
        if (!bound() || (p.cmd & ~HL_HANDLED) != HL_KEY_DOWN)
            return false;
        // Ctrl+Tab turns the tabs from anywhere in the window; a set that holds the focus has done so already.
        if (p.keyCode == VK_TAB && (p.keys & HL_CONTROL_KEY_PRESSED)) {
            if (p.cmd & HL_HANDLED)
                return false;
            HELEMENT set = tabset::firstShown(he);
            return set && tabset::step(set, p.keys & HL_SHIFT_KEY_PRESSED, tabset::Focus::KeepIfShown);
        }
        // The bubbling phase, handled or not: a dialog that consumed Enter still gets its default button clicked.
        const std::wstring name = keyName(p.keyCode, p.keys);
        if (name.empty())
            return false;
        if (keyBelongsToTarget(p.target, p.keyCode))
            return false;
        if (p.keyCode == VK_RETURN && !(p.keys & (HL_CONTROL_KEY_PRESSED | HL_ALT_KEY_PRESSED)))
            if (HELEMENT pressed = pressedByEnter(p.target)) {
                // A link opens itself, through its own behaviour.
                BOOL handled = FALSE;
                if (tagOf(pressed) != "a")
                    kitEngine().SendEvent(pressed, HL_BUTTON_CLICK, pressed, 0, &handled);
                return true;
            }
        for (HELEMENT e : select(he, "[accesskey]")) {
            const wchar_t* keys = attribute(e, "accesskey");
            if (!keys || !holdsKey(keys, name) || !enabled(e) || !visible(e))
                continue;
            BOOL handled = FALSE;
            kitEngine().SendEvent(e, HL_BUTTON_CLICK, e, 0, &handled);
            return true;
        }
        return false;
    }

private:
    // The push button or link that the focus is on, when it can be pressed.
    static HELEMENT pressedByEnter(HELEMENT target)
    {
        for (HELEMENT e = target; e; e = parentOf(e)) {
            const UINT type = controlType(e);
            if (type == HL_CTL_BUTTON || (tagOf(e) == "a" && attribute(e, "href")))
                return enabled(e) && visible(e) ? e : nullptr;
            if (type > HL_CTL_UNKNOWN)
                return nullptr;
        }
        return nullptr;
    }

    static std::wstring keyName(UINT code, UINT keys)
    {
        struct Named {
            UINT code;
            const wchar_t* name;
        };
        static const Named kNames[] = {
            {VK_RETURN, L"RETURN"}, {VK_ESCAPE, L"ESCAPE"}, {VK_F1, L"F1"},         {VK_F2, L"F2"},
            {VK_F3, L"F3"},         {VK_F4, L"F4"},         {VK_F5, L"F5"},         {VK_F6, L"F6"},
            {VK_F7, L"F7"},         {VK_F8, L"F8"},         {VK_F9, L"F9"},         {VK_F10, L"F10"},
            {VK_F11, L"F11"},       {VK_F12, L"F12"},       {VK_DELETE, L"DELETE"}, {VK_INSERT, L"INSERT"},
            {VK_BACK, L"BACK"},     {VK_SPACE, L"SPACE"},   {VK_PRIOR, L"PRIOR"},   {VK_NEXT, L"NEXT"},
        };
        std::wstring prefix;
        if (keys & HL_CONTROL_KEY_PRESSED)
            prefix += L'^';
        for (const Named& n : kNames)
            if (n.code == code)
                return prefix + L"!" + n.name;
        if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) {
            if (keys & HL_CONTROL_KEY_PRESSED)
                return std::wstring(L"^") + static_cast<wchar_t>(code);
            if (keys & HL_ALT_KEY_PRESSED)
                return std::wstring(1, static_cast<wchar_t>(code));
        }
        return {};
    }

    static bool holdsKey(const wchar_t* keys, const std::wstring& name)
    {
        std::wstring token;
        for (const wchar_t* c = keys;; ++c) {
            if (*c == 0 || *c == L' ' || *c == L',' || *c == L'|') {
                if (!token.empty() && _wcsicmp(token.c_str(), name.c_str()) == 0)
                    return true;
                token.clear();
                if (*c == 0)
                    return false;
                continue;
            }
            token.push_back(*c);
        }
    }

    // Keys that the focused control uses itself: Enter and arrows in text areas and rich text, anything while a
    // drop-down is open.
    static bool keyBelongsToTarget(HELEMENT target, UINT code)
    {
        for (HELEMENT e = target; e; e = parentOf(e)) {
            const UINT state = stateOf(e);
            if (state & HL_STATE_OWNS_POPUP)
                return true;
            const UINT type = controlType(e);
            if (type == HL_CTL_TEXTAREA || type == HL_CTL_HTMLAREA)
                return code == VK_RETURN || code == VK_UP || code == VK_DOWN || code == VK_LEFT || code == VK_RIGHT;
            if (type > HL_CTL_UNKNOWN)
                return false;
        }
        return false;
    }
};

class Tabs : public htmlBehavior {
public:
    Tabs() : htmlBehavior("tabs", HL_HANDLE_MOUSE | HL_HANDLE_BEHAVIOR_EVENT | HL_HANDLE_KEY) {}

    void attached(HELEMENT he) override
    {
        if (!bound())
            return;
        HELEMENT first = nullptr, selected = nullptr;
        for (HELEMENT h : tabset::headers(he)) {
            if (!first)
                first = h;
            if (!selected && attribute(h, "selected"))
                selected = h;
        }
        if (HELEMENT start = selected ? selected : first)
            tabset::activate(he, start, false, tabset::Focus::KeepIfShown);
    }

    bool handleMouse(HELEMENT he, HL_MOUSE_PARAMS& p) override
    {
        if (p.cmd != HL_MOUSE_DOWN || p.buttons != HL_MAIN_MOUSE_BUTTON || !bound())
            return false;
        HELEMENT header = tabset::headerOf(he, p.target);
        if (!header || !enabled(header))
            return false;
        if (stateOf(header) & HL_STATE_CURRENT)
            return false;
        // A focus that stays in sight stays where it is (a chat keeps its input); one on the strip or on the page
        // that goes comes to the new tab.
        tabset::activate(he, header, true, tabset::Focus::KeepIfShown);
        return false;
    }

    bool handleKey(HELEMENT he, HL_KEY_PARAMS& p) override
    {
        if (p.cmd != HL_KEY_DOWN || !bound())
            return false;
        if (p.keyCode == VK_TAB && (p.keys & HL_CONTROL_KEY_PRESSED))
            return tabset::step(he, p.keys & HL_SHIFT_KEY_PRESSED, tabset::Focus::Page);
        // The arrows move along the strip while a header has the focus.
        const bool back = p.keyCode == VK_LEFT || p.keyCode == VK_UP;
        const bool ahead = p.keyCode == VK_RIGHT || p.keyCode == VK_DOWN;
        if (!(back || ahead) || (p.keys & (HL_CONTROL_KEY_PRESSED | HL_ALT_KEY_PRESSED)))
            return false;
        HELEMENT header = tabset::headerOf(he, p.target);
        if (!header || header != p.target)
            return false;
        tabset::step(he, back, tabset::Focus::Header);
        return true;
    }

    bool handleEvent(HELEMENT he, HL_BEHAVIOR_EVENT_PARAMS& p) override
    {
        if ((p.cmd & ~HL_SINKING) != HL_ACTIVATE_CHILD || (p.cmd & HL_SINKING) || !bound())
            return false;
        if (p.target != he)
            return false;
        HELEMENT header = tabset::headerOf(he, p.source);
        if (header)
            tabset::activate(he, header, true, tabset::Focus::KeepIfShown);
        return true;
    }
};

// A splitter between two siblings of a flow: dragging it sizes the sibling before it.
class Splitter : public htmlBehavior {
public:
    Splitter() : htmlBehavior("splitter", HL_HANDLE_MOUSE) {}

    bool handleMouse(HELEMENT he, HL_MOUSE_PARAMS& p) override
    {
        if (!bound())
            return false;
        const UINT cmd = p.cmd & ~HL_HANDLED;
        if (cmd == HL_MOUSE_DOWN && p.buttons == HL_MAIN_MOUSE_BUTTON && p.target == he) {
            m_element = he;
            m_previous = previousOf(he);
            if (!m_previous)
                return true;
            RECT own{}, prev{};
            kitEngine().GetElementLocation(he, &own, HL_ROOT_RELATIVE | HL_BORDER_BOX);
            kitEngine().GetElementLocation(m_previous, &prev, HL_ROOT_RELATIVE | HL_BORDER_BOX);
            m_vertical = own.bottom - own.top > own.right - own.left;
            m_start = m_vertical ? p.posView.x : p.posView.y;
            m_size = m_vertical ? prev.right - prev.left : prev.bottom - prev.top;
            kitEngine().SetCapture(he);
            return true;
        }
        if (cmd == HL_MOUSE_MOVE && m_element == he && m_previous && (p.buttons & HL_MAIN_MOUSE_BUTTON)) {
            const int now = m_vertical ? p.posView.x : p.posView.y;
            const int size = m_size + now - m_start > 8 ? m_size + now - m_start : 8;
            const std::wstring value = std::to_wstring(size) + L"px";
            kitEngine().SetStyleAttribute(m_previous, m_vertical ? "width" : "height", value.c_str());
            kitEngine().UpdateElement(parentOf(he), TRUE);
            return true;
        }
        if (cmd == HL_MOUSE_UP && m_element == he) {
            m_element = m_previous = nullptr;
            ReleaseCapture();
            return true;
        }
        return false;
    }

private:
    static HELEMENT previousOf(HELEMENT he)
    {
        HELEMENT previous = nullptr;
        for (HELEMENT child : childrenOf(parentOf(he))) {
            if (child == he)
                return previous;
            previous = child;
        }
        return nullptr;
    }
    HELEMENT m_element = nullptr, m_previous = nullptr;
    bool m_vertical = true;
    int m_start = 0, m_size = 0;
};

// Lists whose items open and close when their first line is clicked: an expandable list keeps one item open at a
// time, a collapsible list lets each item open and close alone.
class ItemList : public htmlBehavior {
public:
    ItemList(const char* name, bool single) : htmlBehavior(name, HL_HANDLE_MOUSE | HL_HANDLE_KEY), m_single(single) {}

    void attached(HELEMENT he) override
    {
        if (!bound())
            return;
        for (HELEMENT item : childrenOf(he)) {
            const UINT state = stateOf(item);
            if (!(state & (HL_STATE_EXPANDED | HL_STATE_COLLAPSED)))
                kitEngine().SetElementState(item, attribute(item, "expanded") ? HL_STATE_EXPANDED : HL_STATE_COLLAPSED,
                                            0, FALSE);
        }
    }

    bool handleMouse(HELEMENT he, HL_MOUSE_PARAMS& p) override
    {
        if (p.cmd != HL_MOUSE_DOWN || p.buttons != HL_MAIN_MOUSE_BUTTON || !bound())
            return false;
        HELEMENT item = itemOf(he, p.target);
        if (!item)
            return false;
        // Only the item's caption (its first child, or the item itself when it has none) toggles it.
        const std::vector<HELEMENT> parts = childrenOf(item);
        if (!parts.empty()) {
            bool inCaption = false;
            for (HELEMENT e = p.target; e && e != item; e = parentOf(e))
                if (e == parts.front())
                    inCaption = true;
            if (!inCaption && p.target != item)
                return false;
        }
        toggle(he, item);
        return true;
    }

private:
    static HELEMENT itemOf(HELEMENT list, HELEMENT target)
    {
        for (HELEMENT e = target; e; e = parentOf(e))
            if (parentOf(e) == list)
                return e;
        return nullptr;
    }
    void toggle(HELEMENT list, HELEMENT item)
    {
        const bool open = stateOf(item) & HL_STATE_EXPANDED;
        BOOL handled = FALSE;
        if (open) {
            kitEngine().SetElementState(item, HL_STATE_COLLAPSED, 0, TRUE);
            kitEngine().SendEvent(item, HL_ELEMENT_COLLAPSED, item, 0, &handled);
            return;
        }
        if (m_single)
            for (HELEMENT other : childrenOf(list))
                if (other != item && (stateOf(other) & HL_STATE_EXPANDED)) {
                    kitEngine().SetElementState(other, HL_STATE_COLLAPSED, 0, TRUE);
                    kitEngine().SendEvent(other, HL_ELEMENT_COLLAPSED, other, 0, &handled);
                }
        kitEngine().SetElementState(item, HL_STATE_EXPANDED, 0, TRUE);
        kitEngine().SendEvent(item, HL_ELEMENT_EXPANDED, item, 0, &handled);
    }
    bool m_single;
};

} // namespace

void registerStandardBehaviors()
{
    // Built on first use, so that no static initialisation order matters; they live until the process ends.
    static bool done = false;
    if (done)
        return;
    done = true;
    static AccessKeys accessKeys;
    static Tabs tabs;
    static Splitter splitter;
    static ItemList expandable("expandable-list", true);
    static ItemList collapsible("collapsible-list", false);
}
