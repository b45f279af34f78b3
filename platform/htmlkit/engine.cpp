/*
 * Keeps one process-wide table of engine function pointers and fills it by export name through a
 * lookup callback. htmlKitBindModule is the variant that looks the names up in a loaded DLL; both
 * ways end in htmlKitBind, which writes the table that kitEngine hands out. Binding has to come
 * before any call through the table.
 */
#include "platform/htmlkit/engine.h"

namespace {

// constinit makes the table ready before any dynamic initialiser runs, so other globals can
// already read it, with its slots still unbound.
constinit htmlKitEngine g_engine{};

// Stores the result even when the lookup finds nothing, so a failed name leaves a null slot rather
// than an older pointer.
template <typename T>
bool bindOne(T& slot, htmlExportLookup lookup, void* context, const char* name)
{
    slot = reinterpret_cast<T>(lookup(context, name));
    return slot != nullptr;
}

void* lookupInModule(void* context, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(context), name));
}

} // namespace

// The reference stays the same across binding and unbinding; only the slots behind it change.
const htmlKitEngine& kitEngine()
{
    return g_engine;
}

bool htmlKitBind(htmlExportLookup lookup, void* context)
{
    if (!lookup)
        return false;
    htmlKitEngine& e = g_engine;
    // &= does not short-circuit, so every name is looked up even after one is missing. On false,
    // the slots that were found remain set.
    bool all = true;
    all &= bindOne(e.GetElementHwnd, lookup, context, "HTMLayoutGetElementHwnd");
    all &= bindOne(e.GetAttributeByName, lookup, context, "HTMLayoutGetAttributeByName");
    all &= bindOne(e.SetAttributeByName, lookup, context, "HTMLayoutSetAttributeByName");
    all &= bindOne(e.GetStyleAttribute, lookup, context, "HTMLayoutGetStyleAttribute");
    all &= bindOne(e.SetStyleAttribute, lookup, context, "HTMLayoutSetStyleAttribute");
    all &= bindOne(e.GetParentElement, lookup, context, "HTMLayoutGetParentElement");
    all &= bindOne(e.GetChildrenCount, lookup, context, "HTMLayoutGetChildrenCount");
    all &= bindOne(e.GetNthChild, lookup, context, "HTMLayoutGetNthChild");
    all &= bindOne(e.GetElementType, lookup, context, "HTMLayoutGetElementType");
    all &= bindOne(e.GetRootElement, lookup, context, "HTMLayoutGetRootElement");
    all &= bindOne(e.SelectElements, lookup, context, "HTMLayoutSelectElements");
    all &= bindOne(e.GetElementState, lookup, context, "HTMLayoutGetElementState");
    all &= bindOne(e.SetElementState, lookup, context, "HTMLayoutSetElementState");
    all &= bindOne(e.IsElementEnabled, lookup, context, "HTMLayoutIsElementEnabled");
    all &= bindOne(e.IsElementVisible, lookup, context, "HTMLayoutIsElementVisible");
    all &= bindOne(e.SendEvent, lookup, context, "HTMLayoutSendEvent");
    all &= bindOne(e.PostEvent, lookup, context, "HTMLayoutPostEvent");
    all &= bindOne(e.UpdateElement, lookup, context, "HTMLayoutUpdateElement");
    all &= bindOne(e.GetElementLocation, lookup, context, "HTMLayoutGetElementLocation");
    all &= bindOne(e.SetCapture, lookup, context, "HTMLayoutSetCapture");
    all &= bindOne(e.ControlGetType, lookup, context, "HTMLayoutControlGetType");
    all &= bindOne(e.TraverseUIEvent, lookup, context, "HTMLayoutTraverseUIEvent");
    all &= bindOne(e.GetFocusElement, lookup, context, "HTMLayoutGetFocusElement");
    return all;
}

bool htmlKitBindModule(HMODULE module)
{
    return module && htmlKitBind(lookupInModule, module);
}

// Clears the pointers but does not free the module. Call it before unloading a bound DLL, or the
// slots would point into unmapped code.
void htmlKitUnbind()
{
    g_engine = htmlKitEngine{};
}
