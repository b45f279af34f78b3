#include "prog/_launcher/appWnd/elementLookup.h"

#include "prog/_launcher/appWnd/scriptBehavior.h"
#include "prog/_launcher/textConv.h"

#include <atomic>

namespace launcher {

namespace {

std::atomic<HWND> g_window{nullptr};

BOOL CALLBACK takeFirst(HELEMENT element, LPVOID found)
{
    *static_cast<HELEMENT*>(found) = element;
    return TRUE;
}

HELEMENT findUnder(HELEMENT root, const char* id)
{
    if (!root || !id)
        return nullptr;
    const std::wstring wide = ansiToWide(id);
    HELEMENT found = nullptr;
    HTMLayoutVisitElements(root, nullptr, "id", wide.c_str(), takeFirst, &found, 0);
    return found;
}

template <typename Step>
void walk(HELEMENT element, Step step)
{
    if (!element)
        return;
    HTMLayout_UseElement(element);
    step(element);
    UINT count = 0;
    HTMLayoutGetChildrenCount(element, &count);
    for (UINT i = 0; i < count; ++i) {
        HELEMENT child = nullptr;
        if (HTMLayoutGetNthChild(element, i, &child) == HLDOM_OK)
            walk(child, step);
    }
    HTMLayout_UnuseElement(element);
}

} // namespace

HWND launcherWindow()
{
    return g_window.load();
}

void setLauncherWindow(HWND window)
{
    g_window.store(window);
}

HELEMENT launcherRoot()
{
    HELEMENT root = nullptr;
    if (const HWND window = launcherWindow())
        HTMLayoutGetRootElement(window, &root);
    return root;
}

std::recursive_mutex& elementLookupLock()
{
    static std::recursive_mutex* const lock = new std::recursive_mutex();
    return *lock;
}

HELEMENT findElementById(const char* id)
{
    const std::lock_guard lock(elementLookupLock());
    return findUnder(launcherRoot(), id);
}

HELEMENT findElementUnder(const char* id, const char* outerId)
{
    const std::lock_guard lock(elementLookupLock());
    const HELEMENT outer = findUnder(launcherRoot(), outerId);
    if (!outer)
        return nullptr;
    // The outer element itself does not count, only what lies below it.
    UINT count = 0;
    HTMLayoutGetChildrenCount(outer, &count);
    for (UINT i = 0; i < count; ++i) {
        HELEMENT child = nullptr;
        if (HTMLayoutGetNthChild(outer, i, &child) == HLDOM_OK)
            if (const HELEMENT found = findUnder(child, id))
                return found;
    }
    return nullptr;
}

void attachBehaviorTo(HELEMENT element)
{
    htmlEventHandler& behavior = scriptBehavior();
    walk(element, [&](HELEMENT e) {
        HTMLayoutAttachEventHandlerEx(e, &htmlEventHandler::elementProc, &behavior, behavior.subscription);
    });
}

void detachBehaviorFrom(HELEMENT element)
{
    htmlEventHandler& behavior = scriptBehavior();
    walk(element, [&](HELEMENT e) { HTMLayoutDetachEventHandler(e, &htmlEventHandler::elementProc, &behavior); });
}

std::wstring attributeOf(HELEMENT element, const char* name)
{
    LPCWSTR value = nullptr;
    if (!element || HTMLayoutGetAttributeByName(element, name, &value) != HLDOM_OK || !value)
        return {};
    return value;
}

std::wstring styleOf(HELEMENT element, const char* name)
{
    LPCWSTR value = nullptr;
    if (!element || HTMLayoutGetStyleAttribute(element, name, &value) != HLDOM_OK || !value)
        return {};
    return value;
}

std::string tagOf(HELEMENT element)
{
    LPCSTR type = nullptr;
    if (!element || HTMLayoutGetElementType(element, &type) != HLDOM_OK || !type)
        return {};
    return type;
}

std::wstring innerTextOf(HELEMENT element)
{
    LPWSTR text = nullptr;
    if (!element || HTMLayoutGetElementInnerText16(element, &text) != HLDOM_OK || !text)
        return {};
    return text;
}

std::string innerHtmlOf(HELEMENT element)
{
    LPBYTE html = nullptr;
    if (!element || HTMLayoutGetElementHtml(element, &html, FALSE) != HLDOM_OK || !html)
        return {};
    return reinterpret_cast<const char*>(html);
}

} // namespace launcher
