/*
 * Turns mouse and control events into calls of the script functions that the page names in element
 * attributes. One object serves all elements, so the set of pressed elements and the drag state
 * outlive a single call: a press fills them, and the same press or its release then visits the
 * parent elements with that state in place. Clicks on plain elements are worked out from press and
 * release, those on buttons arrive as behavior events. Both store the clicked id before the script
 * runs, because natives called by that script read it back through getClickedAddonName. Nothing is
 * locked.
 */
#include "prog/_launcher/appWnd/scriptBehavior.h"

#include "prog/_launcher/appWnd/elementLookup.h"
#include "prog/_launcher/appWnd/guiTasks.h"
#include "prog/_launcher/script/elementNatives.h"
#include "prog/_launcher/script/scriptHost.h"
#include "prog/_launcher/textConv.h"

#include <set>

namespace launcher {

namespace {

constexpr UINT kSubscription = HL_HANDLE_MOUSE | HL_HANDLE_BEHAVIOR_EVENT;

// The launcher-wide record of the last click.
std::string g_clickedId;
bool g_clickedMod = false;

class ScriptBehavior final : public htmlEventHandler {
public:
    ScriptBehavior() : htmlEventHandler(kSubscription) {}

    void attached(HELEMENT he) override
    {
        const std::string name = readHandlerAttribute("onCreate", he);
        if (name.empty())
            return;
        // The element is hidden only when the call leaves false here, and then through the task
        // queue, not during the attach itself.
        bool shown = true;
        callScriptFunction(name.c_str(), &shown, true);
        if (!shown)
            queueSetStyle(he, "visibility", L"hidden");
    }

    void detached(HELEMENT he) override
    {
        const std::string name = readHandlerAttribute("onDestroy", he);
        if (!name.empty())
            callScriptFunction(name.c_str(), nullptr, true);
    }

    bool handleMouse(HELEMENT he, HL_MOUSE_PARAMS& params) override
    {
        std::string name;
        switch (params.cmd) {
        case HL_MOUSE_ENTER:
            name = readHandlerAttribute("onMouseEnter", he);
            break;
        case HL_MOUSE_LEAVE:
            name = readHandlerAttribute("onMouseLeave", he);
            break;
        case HL_MOUSE_MOVE:
            name = readHandlerAttribute("onMouseMove", he);
            break;
        default:
            break;
        }
        bool released = false;
        bool clicked = false;
        bool mayDrag = false;
        // An exact comparison: with a second button held too, neither press nor release counts.
        if (params.buttons == HL_MAIN_MOUSE_BUTTON) {
            if (params.cmd == HL_MOUSE_UP) {
                // A click needs the press to have passed this same element. Button-like controls
                // are left out because their click comes to handleEvent as HL_BUTTON_CLICK;
                // handling it here too would run onClick twice.
                if (m_pressed.count(he) && !isButtonLike(he)) {
                    const std::string click = readHandlerAttribute("onClick", he);
                    if (!click.empty()) {
                        recordClickedElement(he);
                        callScriptFunction(click.c_str(), nullptr, true);
                        clicked = true;
                    }
                }
                // Emptied only at the root, since the elements below it on the release's path must
                // still find their own press.
                if (he == launcherRoot())
                    m_pressed.clear();
                released = true;
                name = readHandlerAttribute("onMouseUp", he);
            } else if (params.cmd == HL_MOUSE_DOWN) {
                m_pressed.insert(he);
                mayDrag = !isInsideControl(he);
                name = readHandlerAttribute("onMouseDown", he);
            }
        }
        // An element on the path with a handler for the current mouse event ends the drag, even
        // one begun a moment ago by a child: a press on plain text starts it, and a parent with
        // onMouseDown takes it back.
        if ((!name.empty() || released) && m_capturing) {
            ReleaseCapture();
            m_capturing = false;
        }
        if (!name.empty()) {
            callScriptFunction(name.c_str(), nullptr, true);
            return true;
        }
        // The first element the press reaches starts the drag. Its parents see the same press with
        // m_capturing set and so leave the origin alone.
        if (mayDrag && !m_capturing) {
            GetCursorPos(&m_dragOrigin);
            SetCapture(launcherWindow());
            m_capturing = true;
        }
        return clicked;
    }

    bool handleEvent(HELEMENT he, HL_BEHAVIOR_EVENT_PARAMS& params) override
    {
        switch (params.cmd) {
        case HL_BUTTON_CLICK: {
            // The event is consumed even without an onClick attribute, so a button's click does
            // not go on to its parents.
            const std::string name = readHandlerAttribute("onClick", he);
            recordClickedElement(he);
            callScriptFunction(name.c_str(), nullptr, true);
            return true;
        }
        case HL_BUTTON_STATE_CHANGED:
        case HL_EDIT_VALUE_CHANGED: {
            const std::string name = readHandlerAttribute("onChange", he);
            callScriptFunction(name.c_str(), nullptr, true);
            return true;
        }
        case HL_SELECT_SELECTION_CHANGED: {
            // The page's events travel the path of the list they are about; the option chosen is their source.
            if (attributeOf(params.target, "id") == L"ADDONS_LIST") {
                // For option "addon_opt_foo" the ten-character prefix is cut and "foo" selects the
                // block "addon_foo". Only the list itself does this, but each element on the path
                // returns false, so the event travels on and onChange is not called for add-on
                // entries.
                const std::wstring option = attributeOf(params.source, "id");
                if (he == params.target && option.rfind(L"addon_opt_", 0) == 0)
                    showAddonDescription(wideToAnsi(option.substr(10)));
                if (option.rfind(L"addon_opt_", 0) == 0)
                    return false;
            }
            // Read from the list, not from the element being visited: the first element to see the
            // event makes the call, and returning true keeps the others from repeating it.
            const std::string name = readHandlerAttribute("onChange", params.target);
            callScriptFunction(name.c_str(), nullptr, true);
            return true;
        }
        default:
            return false;
        }
    }

    bool capturing() const { return m_capturing; }
    POINT& origin() { return m_dragOrigin; }

private:
    // The attribute's value in ANSI, "" when it is absent or empty.
    static std::string readHandlerAttribute(const char* name, HELEMENT he) { return wideToAnsi(attributeOf(he, name)); }

    static UINT controlType(HELEMENT he)
    {
        UINT type = HL_CTL_NO;
        if (HTMLayoutControlGetType(he, &type) != HLDOM_OK)
            return HL_CTL_NO;
        return type;
    }

    static bool isButtonLike(HELEMENT he)
    {
        const UINT type = controlType(he);
        return type == HL_CTL_BUTTON || type == HL_CTL_CHECKBOX || type == HL_CTL_RADIO;
    }

    // Climbs through the parents, so that text or an image within a button counts as part of the
    // control and does not drag the window. A failed parent query ends the search as "not inside".
    static bool isInsideControl(HELEMENT he)
    {
        for (HELEMENT e = he; e;) {
            const UINT type = controlType(e);
            if (type != HL_CTL_NO && type != HL_CTL_UNKNOWN)
                return true;
            HELEMENT parent = nullptr;
            if (HTMLayoutGetParentElement(e, &parent) != HLDOM_OK)
                break;
            e = parent;
        }
        return false;
    }

    static void recordClickedElement(HELEMENT he)
    {
        g_clickedId = wideToAnsi(attributeOf(he, "id"));
        // Tests the first character only: "1" and "10" both set the flag.
        g_clickedMod = attributeOf(he, "mod").rfind(L"1", 0) == 0;
    }

    // Shows the description block of the selected entry inside "CUR_ADDON" and hides the others.
    static void showAddonDescription(const std::string& name)
    {
        if (const HELEMENT current = findElementById("CUR_ADDON")) {
            UINT count = 0;
            HTMLayoutGetChildrenCount(current, &count);
            for (UINT i = 0; i < count; ++i) {
                HELEMENT child = nullptr;
                if (HTMLayoutGetNthChild(current, i, &child) == HLDOM_OK)
                    queueSetStyle(child, "display", L"none");
            }
        }
        // Must follow the loop, which hides the chosen block as well when it is among the
        // children.
        setStyleAttribute(("addon_" + name).c_str(), "display", "block");
    }

    // Handles are kept for comparison only and are not used to reach the element.
    std::set<HELEMENT> m_pressed;
    bool m_capturing = false;
    POINT m_dragOrigin{};
};

// Allocated once and not deleted, so elements detached late in the exit still find their handler.
ScriptBehavior& instance()
{
    static ScriptBehavior* const behavior = new ScriptBehavior();
    return *behavior;
}

} // namespace

htmlEventHandler& scriptBehavior()
{
    return instance();
}

bool draggingWindow()
{
    return instance().capturing();
}

POINT& dragOrigin()
{
    return instance().origin();
}

std::optional<ClickedAddon> getClickedAddonName(const char* prefix)
{
    const size_t length = std::strlen(prefix);
    // With prefix "addon_load_" the id "ADDON_LOAD_foo" gives "foo". An id equal to the prefix
    // gives an empty name, not nullopt, so callers must check the name.
    if (g_clickedId.size() < length || _strnicmp(g_clickedId.c_str(), prefix, length) != 0)
        return std::nullopt;
    return ClickedAddon{g_clickedId.substr(length), g_clickedMod};
}

} // namespace launcher
