// The HTML engine, mapped from the program's own resource and bound by name. Every engine call of the client goes
// through `htmlApi()`. UI thread only; the one entry any thread may call is HTMLayoutDataReadyAsync.
#pragma once

#include "platform/html/include/htmlayout.h"

// One pointer per export, with the export's own type.
struct ktHtmlLayoutApi {
    void* module; // the mapped engine image (a ktMemoryModule); null while the engine is not bound

    decltype(&::HTMLayoutGetElementHwnd) HTMLayoutGetElementHwnd;
    decltype(&::HTMLayoutGetAttributeByName) HTMLayoutGetAttributeByName;
    decltype(&::HTMLayoutVisitElements) HTMLayoutVisitElements;
    decltype(&::HTMLayoutAttachEventHandlerEx) HTMLayoutAttachEventHandlerEx;
    decltype(&::HTMLayoutGetParentElement) HTMLayoutGetParentElement;
    decltype(&::HTMLayoutUpdateElement) HTMLayoutUpdateElement;
    decltype(&::HTMLayoutSetElementInnerText16) HTMLayoutSetElementInnerText16;
    decltype(&::HTMLayoutControlSetValue) HTMLayoutControlSetValue;
    decltype(&::HTMLayoutDetachEventHandler) HTMLayoutDetachEventHandler;
    decltype(&::HTMLayoutWindowAttachEventHandler) HTMLayoutWindowAttachEventHandler;
    decltype(&::HTMLayoutWindowDetachEventHandler) HTMLayoutWindowDetachEventHandler;
    decltype(&::HTMLayout_UseElement) HTMLayout_UseElement;
    decltype(&::HTMLayout_UnuseElement) HTMLayout_UnuseElement;
    decltype(&::HTMLayoutGetChildrenCount) HTMLayoutGetChildrenCount;
    decltype(&::HTMLayoutGetNthChild) HTMLayoutGetNthChild;
    decltype(&::HTMLayoutGetElementIndex) HTMLayoutGetElementIndex;
    decltype(&::HTMLayoutGetAttributeCount) HTMLayoutGetAttributeCount;
    decltype(&::HTMLayoutGetNthAttribute) HTMLayoutGetNthAttribute;
    decltype(&::HTMLayoutSetAttributeByName) HTMLayoutSetAttributeByName;
    decltype(&::HTMLayoutGetStyleAttribute) HTMLayoutGetStyleAttribute;
    decltype(&::HTMLayoutSetStyleAttribute) HTMLayoutSetStyleAttribute;
    decltype(&::HTMLayoutGetRootElement) HTMLayoutGetRootElement;
    decltype(&::HTMLayoutGetFocusElement) HTMLayoutGetFocusElement;
    decltype(&::HTMLayoutFindElement) HTMLayoutFindElement;
    decltype(&::HTMLayoutSetCapture) HTMLayoutSetCapture;
    decltype(&::HTMLayoutSelectElements) HTMLayoutSelectElements;
    decltype(&::HTMLayoutUpdateElementEx) HTMLayoutUpdateElementEx;
    decltype(&::HTMLayoutGetElementLocation) HTMLayoutGetElementLocation;
    decltype(&::HTMLayoutScrollToView) HTMLayoutScrollToView;
    decltype(&::HTMLayoutGetScrollInfo) HTMLayoutGetScrollInfo;
    decltype(&::HTMLayoutSetScrollPos) HTMLayoutSetScrollPos;
    decltype(&::HTMLayoutGetElementType) HTMLayoutGetElementType;
    decltype(&::HTMLayoutGetElementUID) HTMLayoutGetElementUID;
    decltype(&::HTMLayoutGetElementByUID) HTMLayoutGetElementByUID;
    decltype(&::HTMLayoutCombineURL) HTMLayoutCombineURL;
    decltype(&::HTMLayoutSetElementHtml) HTMLayoutSetElementHtml;
    decltype(&::HTMLayoutGetElementHtml) HTMLayoutGetElementHtml;
    decltype(&::HTMLayoutGetElementInnerText) HTMLayoutGetElementInnerText;
    decltype(&::HTMLayoutGetElementInnerText16) HTMLayoutGetElementInnerText16;
    decltype(&::HTMLayoutDeleteElement) HTMLayoutDeleteElement;
    decltype(&::HTMLayoutSelectParent) HTMLayoutSelectParent;
    decltype(&::HTMLayoutGetElementState) HTMLayoutGetElementState;
    decltype(&::HTMLayoutSetElementState) HTMLayoutSetElementState;
    decltype(&::HTMLayoutIsElementEnabled) HTMLayoutIsElementEnabled;
    decltype(&::HTMLayoutIsElementVisible) HTMLayoutIsElementVisible;
    decltype(&::HTMLayoutCreateElement) HTMLayoutCreateElement;
    decltype(&::HTMLayoutCloneElement) HTMLayoutCloneElement;
    decltype(&::HTMLayoutInsertElement) HTMLayoutInsertElement;
    decltype(&::HTMLayoutDetachElement) HTMLayoutDetachElement;
    decltype(&::HTMLayoutSetTimer) HTMLayoutSetTimer;
    decltype(&::HTMLayoutSendEvent) HTMLayoutSendEvent;
    decltype(&::HTMLayoutPostEvent) HTMLayoutPostEvent;
    decltype(&::HTMLayoutCallBehaviorMethod) HTMLayoutCallBehaviorMethod;
    decltype(&::HTMLayoutRequestElementData) HTMLayoutRequestElementData;
    decltype(&::HTMLayoutSortElements) HTMLayoutSortElements;
    decltype(&::HTMLayoutControlGetType) HTMLayoutControlGetType;
    decltype(&::HTMLayoutControlGetValue) HTMLayoutControlGetValue;
    decltype(&::HTMLayoutEnumerate) HTMLayoutEnumerate;
    decltype(&::HTMLayoutProcND) HTMLayoutProcND;
    decltype(&::HTMLayoutDataReady) HTMLayoutDataReady;
    decltype(&::HTMLayoutSetCallback) HTMLayoutSetCallback;
    decltype(&::HTMLayoutSetMode) HTMLayoutSetMode;
    decltype(&::HTMLayoutLoadHtmlEx) HTMLayoutLoadHtmlEx;
    decltype(&::HTMLayoutDataReadyAsync) HTMLayoutDataReadyAsync;
    decltype(&::HTMLayoutTraverseUIEvent) HTMLayoutTraverseUIEvent;
    decltype(&::HTMLayoutGetMinWidth) HTMLayoutGetMinWidth;
    decltype(&::HTMLayoutGetMinHeight) HTMLayoutGetMinHeight;
    decltype(&::HTMLayoutRender) HTMLayoutRender;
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
