// The HTML engine, mapped from the program's own resource and bound by name. Every engine call of the client goes
// through `htmlApi()`. UI thread only; the one entry any thread may call is HTMLayoutDataReadyAsync.
#pragma once

#include "platform/html/include/htmlayout.h"

// One pointer per export, with the export's own type.
struct ktHtmlLayoutApi {
    void* module; // the mapped engine image (a ktMemoryModule); null while the engine is not bound

#define KT_HTML_ENTRY(name) decltype(&::name) name;
    KT_HTML_ENTRY(HTMLayoutGetElementHwnd)
    KT_HTML_ENTRY(HTMLayoutGetAttributeByName)
    KT_HTML_ENTRY(HTMLayoutVisitElements)
    KT_HTML_ENTRY(HTMLayoutAttachEventHandlerEx)
    KT_HTML_ENTRY(HTMLayoutGetParentElement)
    KT_HTML_ENTRY(HTMLayoutUpdateElement)
    KT_HTML_ENTRY(HTMLayoutSetElementInnerText16)
    KT_HTML_ENTRY(HTMLayoutControlSetValue)
    KT_HTML_ENTRY(HTMLayoutDetachEventHandler)
    KT_HTML_ENTRY(HTMLayoutWindowAttachEventHandler)
    KT_HTML_ENTRY(HTMLayoutWindowDetachEventHandler)
    KT_HTML_ENTRY(HTMLayout_UseElement)
    KT_HTML_ENTRY(HTMLayout_UnuseElement)
    KT_HTML_ENTRY(HTMLayoutGetChildrenCount)
    KT_HTML_ENTRY(HTMLayoutGetNthChild)
    KT_HTML_ENTRY(HTMLayoutGetElementIndex)
    KT_HTML_ENTRY(HTMLayoutGetAttributeCount)
    KT_HTML_ENTRY(HTMLayoutGetNthAttribute)
    KT_HTML_ENTRY(HTMLayoutSetAttributeByName)
    KT_HTML_ENTRY(HTMLayoutGetStyleAttribute)
    KT_HTML_ENTRY(HTMLayoutSetStyleAttribute)
    KT_HTML_ENTRY(HTMLayoutGetRootElement)
    KT_HTML_ENTRY(HTMLayoutGetFocusElement)
    KT_HTML_ENTRY(HTMLayoutFindElement)
    KT_HTML_ENTRY(HTMLayoutSetCapture)
    KT_HTML_ENTRY(HTMLayoutSelectElements)
    KT_HTML_ENTRY(HTMLayoutUpdateElementEx)
    KT_HTML_ENTRY(HTMLayoutGetElementLocation)
    KT_HTML_ENTRY(HTMLayoutScrollToView)
    KT_HTML_ENTRY(HTMLayoutGetScrollInfo)
    KT_HTML_ENTRY(HTMLayoutSetScrollPos)
    KT_HTML_ENTRY(HTMLayoutGetElementType)
    KT_HTML_ENTRY(HTMLayoutGetElementUID)
    KT_HTML_ENTRY(HTMLayoutGetElementByUID)
    KT_HTML_ENTRY(HTMLayoutCombineURL)
    KT_HTML_ENTRY(HTMLayoutSetElementHtml)
    KT_HTML_ENTRY(HTMLayoutGetElementHtml)
    KT_HTML_ENTRY(HTMLayoutGetElementInnerText)
    KT_HTML_ENTRY(HTMLayoutGetElementInnerText16)
    KT_HTML_ENTRY(HTMLayoutDeleteElement)
    KT_HTML_ENTRY(HTMLayoutSelectParent)
    KT_HTML_ENTRY(HTMLayoutGetElementState)
    KT_HTML_ENTRY(HTMLayoutSetElementState)
    KT_HTML_ENTRY(HTMLayoutIsElementEnabled)
    KT_HTML_ENTRY(HTMLayoutIsElementVisible)
    KT_HTML_ENTRY(HTMLayoutCreateElement)
    KT_HTML_ENTRY(HTMLayoutCloneElement)
    KT_HTML_ENTRY(HTMLayoutInsertElement)
    KT_HTML_ENTRY(HTMLayoutDetachElement)
    KT_HTML_ENTRY(HTMLayoutSetTimer)
    KT_HTML_ENTRY(HTMLayoutSendEvent)
    KT_HTML_ENTRY(HTMLayoutPostEvent)
    KT_HTML_ENTRY(HTMLayoutCallBehaviorMethod)
    KT_HTML_ENTRY(HTMLayoutRequestElementData)
    KT_HTML_ENTRY(HTMLayoutSortElements)
    KT_HTML_ENTRY(HTMLayoutControlGetType)
    KT_HTML_ENTRY(HTMLayoutControlGetValue)
    KT_HTML_ENTRY(HTMLayoutEnumerate)
    KT_HTML_ENTRY(HTMLayoutProcND)
    KT_HTML_ENTRY(HTMLayoutDataReady)
    KT_HTML_ENTRY(HTMLayoutSetCallback)
    KT_HTML_ENTRY(HTMLayoutSetMode)
    KT_HTML_ENTRY(HTMLayoutLoadHtmlEx)
    KT_HTML_ENTRY(HTMLayoutDataReadyAsync)
    KT_HTML_ENTRY(HTMLayoutTraverseUIEvent)
    KT_HTML_ENTRY(HTMLayoutGetMinWidth)
    KT_HTML_ENTRY(HTMLayoutGetMinHeight)
    KT_HTML_ENTRY(HTMLayoutRender)
#undef KT_HTML_ENTRY
};

inline constexpr int kHtmlEntryCount = 68;

// The process-wide table, zero until the engine is bound.
ktHtmlLayoutApi& htmlApi();

// True when the engine is bound, also when it was already. False when the resource HTMLAYOUT is missing or its image
// cannot be mapped; the table then stays empty. An export the image lacks leaves its entry null.
bool loadHtmlEngine();
// Frees the mapped engine and empties the table; nothing while the engine is not bound.
void unloadHtmlEngine();

// The export names in table order.
const char* htmlEntryName(int index);
// The entry of that index as an untyped address, for tests of the binding.
void* htmlEntryAddress(int index);
