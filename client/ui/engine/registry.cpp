/*
 * Resolves text ids to page elements and back through two kinds of map: per window from id to
 * element, and from element to id. A look-up that misses the cache scans by hashing id attributes
 * and registers what it finds. Registration attaches a procedure that removes the entries when the
 * engine detaches the element. The maps live as long as the registry object; outside that time
 * look-ups scan and ids are only hashed.
 */
#include "client/ui/engine/registry.h"

#include "client/base/text/convert.h"
#include "client/ui/engine/binding.h"
#include "client/ui/engine/events.h"

namespace {

using WindowMap = ktMap<std::uint32_t, HELEMENT>;

// Owns the per-window maps by pointer, so a WindowMap reference held by a caller stays valid while
// other windows are added.
struct ElementMaps {
    ktMap<HWND, WindowMap*> windows;
    ktMap<HELEMENT, ktTextId> elements;

    ~ElementMaps()
    {
        for (auto& entry : windows)
            delete entry.second;
    }

    WindowMap& windowMap(HWND window)
    {
        auto found = windows.find(window);
        if (found == windows.end())
            found = windows.emplace(window, new WindowMap).first;
        return *found->second;
    }
};

ktElementRegistry* g_registry = nullptr;
ElementMaps* g_maps = nullptr;

HWND topWindowOf(HELEMENT element)
{
    HWND window = nullptr;
    if (htmlApi().HTMLayoutGetElementHwnd(element, &window, TRUE) != HLDOM_OK)
        return nullptr;
    return window;
}

// Drops the entries of an element that the engine detaches from its document.
BOOL CALLBACK registeredElementProc(LPVOID tag, HELEMENT element, UINT group, LPVOID params)
{
    auto* maps = static_cast<ElementMaps*>(tag);
    if (group != kHtmlGroupInitialization || !params ||
        static_cast<HL_INITIALIZATION_PARAMS*>(params)->cmd != kHtmlInitDetach)
        return FALSE;
    const auto found = maps->elements.find(element);
    if (found == maps->elements.end())
        return FALSE;
    const std::uint32_t id = toNumber(found->second);
    WindowMap& perWindow = maps->windowMap(topWindowOf(element));
    // Another element of the same id may have replaced this one in the cache; the entry goes all the same, and the
    // next look-up scans again.
    perWindow.erase(id);
    maps->elements.erase(found);
    return FALSE;
}

// A null element, the result of a failed scan, is not cached, so the next look-up of that id scans
// again. The engine keeps the address of the maps as the tag, so they must outlive the pages whose
// elements are registered.
void insertElement(ElementMaps& maps, HELEMENT element, ktTextId id, WindowMap& perWindow)
{
    if (!element)
        return;
    perWindow[toNumber(id)] = element;
    maps.elements.emplace(element, id);
    htmlApi().HTMLayoutAttachEventHandlerEx(element, registeredElementProc, &maps, 0);
}

struct IdSearch {
    ktTextId wanted;
    HELEMENT found;
    ktString scratch;
};

BOOL CALLBACK matchElementIdCallback(HELEMENT element, LPVOID param)
{
    auto* search = static_cast<IdSearch*>(param);
    const wchar_t* text = elementAttribute(element, "id");
    if (!text)
        return FALSE;
    search->scratch = wideToAnsi(text);
    // Only hashes are compared: of two texts with the same hash, the first one visited wins,
    // because TRUE ends the visit.
    if (hashTextKey(search->scratch.c_str(), search->scratch.size()) != toNumber(search->wanted))
        return FALSE;
    search->found = element;
    return TRUE;
}

HELEMENT searchUnder(HELEMENT root, ktTextId id)
{
    IdSearch search{id, nullptr, {}};
    search.scratch.reserve(128);
    htmlApi().HTMLayoutVisitElements(root, nullptr, "id", nullptr, matchElementIdCallback, &search, 0);
    return search.found;
}

// Climbs the parents from the element, which itself counts as under the root. A failed parent
// query gives false, and findElementById then scans instead of using the cached element.
bool liesUnder(HELEMENT element, HELEMENT root)
{
    for (HELEMENT current = element; current;) {
        if (current == root)
            return true;
        HELEMENT parent = nullptr;
        if (htmlApi().HTMLayoutGetParentElement(current, &parent) != HLDOM_OK)
            return false;
        current = parent;
    }
    return false;
}

} // namespace

ktElementRegistry::ktElementRegistry(ktElementListener* listener) : m_listener(listener)
{
    g_registry = this;
    g_maps = new ElementMaps;
}

ktElementRegistry::~ktElementRegistry()
{
    delete g_maps;
    g_maps = nullptr;
    g_registry = nullptr;
}

// A registered element is answered from the map without hashing the text, so it keeps its first id
// until it is detached.
ktTextId ktElementRegistry::idOfElement(HELEMENT element, const wchar_t* text)
{
    const auto found = g_maps->elements.find(element);
    if (found != g_maps->elements.end())
        return found->second;
    const ktTextId id = computeTextId(text);
    insertElement(*g_maps, element, id, g_maps->windowMap(topWindowOf(element)));
    return id;
}

ktElementRegistry* elementRegistry()
{
    return g_registry;
}

ktTextId elementIdOf(HELEMENT element, const wchar_t* text)
{
    if (g_registry)
        return g_registry->idOfElement(element, text);
    return computeTextId(text);
}

HELEMENT findElementById(HWND window, ktTextId id, HELEMENT root)
{
    if (!root)
        return nullptr;
    if (!g_maps)
        return searchUnder(root, id);
    WindowMap& perWindow = g_maps->windowMap(window);
    const auto cached = perWindow.find(toNumber(id));
    // The scan may cover only a part of the page, yet its result is cached for the window. With a
    // duplicated id, a later look-up from the document root returns this same element, since it
    // lies under that root too.
    if (cached == perWindow.end()) {
        HELEMENT element = searchUnder(root, id);
        insertElement(*g_maps, element, id, perWindow);
        return element;
    }
    if (liesUnder(cached->second, root))
        return cached->second;
    // A cached element of another part of the page: search where asked and leave the cache alone.
    return searchUnder(root, id);
}

const wchar_t* elementAttribute(HELEMENT element, const char* name)
{
    const wchar_t* value = nullptr;
    if (!element || htmlApi().HTMLayoutGetAttributeByName(element, name, &value) != HLDOM_OK)
        return nullptr;
    return value;
}
