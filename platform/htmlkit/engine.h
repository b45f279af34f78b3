// How the kit reaches the engine. The client maps the engine from memory and the launcher imports it, so the kit
// calls the engine only through this table, which the host binds once after loading the engine and before the first
// window, and unbinds after the last one. UI thread only.
#pragma once

#include "platform/html/include/htmlayout.h"

// The engine's entries that the kit calls, each with the export's own type; null while unbound.
struct htmlKitEngine {
    decltype(&::HTMLayoutGetElementHwnd) GetElementHwnd;
    decltype(&::HTMLayoutGetAttributeByName) GetAttributeByName;
    decltype(&::HTMLayoutSetAttributeByName) SetAttributeByName;
    decltype(&::HTMLayoutGetStyleAttribute) GetStyleAttribute;
    decltype(&::HTMLayoutSetStyleAttribute) SetStyleAttribute;
    decltype(&::HTMLayoutGetParentElement) GetParentElement;
    decltype(&::HTMLayoutGetChildrenCount) GetChildrenCount;
    decltype(&::HTMLayoutGetNthChild) GetNthChild;
    decltype(&::HTMLayoutGetElementType) GetElementType;
    decltype(&::HTMLayoutGetRootElement) GetRootElement;
    decltype(&::HTMLayoutSelectElements) SelectElements;
    decltype(&::HTMLayoutGetElementState) GetElementState;
    decltype(&::HTMLayoutSetElementState) SetElementState;
    decltype(&::HTMLayoutIsElementEnabled) IsElementEnabled;
    decltype(&::HTMLayoutIsElementVisible) IsElementVisible;
    decltype(&::HTMLayoutSendEvent) SendEvent;
    decltype(&::HTMLayoutPostEvent) PostEvent;
    decltype(&::HTMLayoutUpdateElement) UpdateElement;
    decltype(&::HTMLayoutGetElementLocation) GetElementLocation;
    decltype(&::HTMLayoutSetCapture) SetCapture;
    decltype(&::HTMLayoutControlGetType) ControlGetType;
    decltype(&::HTMLayoutTraverseUIEvent) TraverseUIEvent;
    decltype(&::HTMLayoutGetFocusElement) GetFocusElement;
};

// The bound table. Calls made while it is unbound are skipped by the kit's behaviours.
const htmlKitEngine& kitEngine();

// Looks an export up by its plain name; context is the host's (a module handle, an in-memory module).
using htmlExportLookup = void* (*)(void* context, const char* name);

// Binds every entry through the lookup; true when all were found (missing ones stay null).
bool htmlKitBind(htmlExportLookup lookup, void* context);
// The same for an engine loaded by the system loader (imported or LoadLibrary'd).
bool htmlKitBindModule(HMODULE module);
void htmlKitUnbind();
