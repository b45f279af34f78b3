// The names the engine's DLL exports, undecorated, in the order hosts bind them: one table for every program and
// test that looks the engine up by name.
#pragma once

#include <cstddef>

namespace hl {

// The standard set comes first; the launcher also imports the two after it.
inline constexpr const char* kHtmlExportNames[] = {
    "HTMLayoutGetElementHwnd",
    "HTMLayoutGetAttributeByName",
    "HTMLayoutVisitElements",
    "HTMLayoutAttachEventHandlerEx",
    "HTMLayoutGetParentElement",
    "HTMLayoutUpdateElement",
    "HTMLayoutSetElementInnerText16",
    "HTMLayoutControlSetValue",
    "HTMLayoutDetachEventHandler",
    "HTMLayoutWindowAttachEventHandler",
    "HTMLayoutWindowDetachEventHandler",
    "HTMLayout_UseElement",
    "HTMLayout_UnuseElement",
    "HTMLayoutGetChildrenCount",
    "HTMLayoutGetNthChild",
    "HTMLayoutGetElementIndex",
    "HTMLayoutGetAttributeCount",
    "HTMLayoutGetNthAttribute",
    "HTMLayoutSetAttributeByName",
    "HTMLayoutGetStyleAttribute",
    "HTMLayoutSetStyleAttribute",
    "HTMLayoutGetRootElement",
    "HTMLayoutGetFocusElement",
    "HTMLayoutFindElement",
    "HTMLayoutSetCapture",
    "HTMLayoutSelectElements",
    "HTMLayoutUpdateElementEx",
    "HTMLayoutGetElementLocation",
    "HTMLayoutScrollToView",
    "HTMLayoutGetScrollInfo",
    "HTMLayoutSetScrollPos",
    "HTMLayoutGetElementType",
    "HTMLayoutGetElementUID",
    "HTMLayoutGetElementByUID",
    "HTMLayoutCombineURL",
    "HTMLayoutSetElementHtml",
    "HTMLayoutGetElementHtml",
    "HTMLayoutGetElementInnerText",
    "HTMLayoutGetElementInnerText16",
    "HTMLayoutDeleteElement",
    "HTMLayoutSelectParent",
    "HTMLayoutGetElementState",
    "HTMLayoutSetElementState",
    "HTMLayoutIsElementEnabled",
    "HTMLayoutIsElementVisible",
    "HTMLayoutCreateElement",
    "HTMLayoutCloneElement",
    "HTMLayoutInsertElement",
    "HTMLayoutDetachElement",
    "HTMLayoutSetTimer",
    "HTMLayoutSendEvent",
    "HTMLayoutPostEvent",
    "HTMLayoutCallBehaviorMethod",
    "HTMLayoutRequestElementData",
    "HTMLayoutSortElements",
    "HTMLayoutControlGetType",
    "HTMLayoutControlGetValue",
    "HTMLayoutEnumerate",
    "HTMLayoutProcND",
    "HTMLayoutDataReady",
    "HTMLayoutSetCallback",
    "HTMLayoutSetMode",
    "HTMLayoutLoadHtmlEx",
    "HTMLayoutDataReadyAsync",
    "HTMLayoutTraverseUIEvent",
    "HTMLayoutGetMinWidth",
    "HTMLayoutGetMinHeight",
    "HTMLayoutRender",
    "HTMLayoutLoadHtml",
    "HTMLayoutSetElementInnerText",
};

inline constexpr std::size_t kHtmlExportCount = sizeof kHtmlExportNames / sizeof kHtmlExportNames[0];
inline constexpr std::size_t kHtmlStandardExportCount = 68;

static_assert(kHtmlExportCount == kHtmlStandardExportCount + 2);

} // namespace hl
