#include "client/ui/behaviors/behaviors.h"

#include "client/base/text/convert.h"
#include "client/ui/engine/adapter.h"
#include "client/ui/engine/registry.h"

#include <cstdio>

namespace {

BOOL CALLBACK keepFirst(HELEMENT element, LPVOID param)
{
    *static_cast<HELEMENT*>(param) = element;
    return TRUE;
}

HELEMENT firstMatch(HELEMENT root, const char* selector)
{
    HELEMENT found = nullptr;
    htmlApi().HTMLayoutSelectElements(root, selector, keepFirst, &found);
    return found;
}

void expandPanel(HELEMENT root, HELEMENT panel)
{
    UINT state = 0;
    if (htmlApi().HTMLayoutGetElementState(panel, &state) == HLDOM_OK && (state & kStateExpanded))
        return;
    HELEMENT old = firstMatch(root, "[panel_name]:expanded");
    if (old) {
        htmlApi().HTMLayoutSetAttributeByName(old, "selected", nullptr);
        htmlApi().HTMLayoutSetElementState(old, kStateCollapsed, kStateExpanded, TRUE);
    }
    htmlApi().HTMLayoutSetAttributeByName(panel, "selected", L"");
    htmlApi().HTMLayoutSetElementState(panel, kStateExpanded, kStateCollapsed, TRUE);
    if (old)
        htmlApi().HTMLayoutPostEvent(old, kElementCollapsed, old, 0);
    htmlApi().HTMLayoutPostEvent(panel, kElementExpanded, panel, 0);
}

void showPanelForOption(HELEMENT root, HELEMENT option)
{
    const wchar_t* name = option ? elementAttribute(option, "panel") : nullptr;
    if (!name)
        return;
    // Panel names are plain words; one that does not fit the selector, or holds a quote, selects nothing.
    const ktString narrow = wideToAnsi(name);
    if (narrow.find('"') != ktString::npos)
        return;
    char selector[2048];
    const int length = std::snprintf(selector, sizeof(selector), "[panel_name=\"%s\"]", narrow.c_str());
    if (length < 0 || length >= static_cast<int>(sizeof(selector)))
        return;
    if (HELEMENT panel = firstMatch(root, selector))
        expandPanel(root, panel);
}

} // namespace

ktSelectChangerBehavior::ktSelectChangerBehavior() : htmlBehavior("select_changer", kHtmlGroupBehaviorEvent) {}

void ktSelectChangerBehavior::attached(HELEMENT element)
{
    HELEMENT option = firstMatch(element, "[panel]:checked");
    if (!option)
        option = firstMatch(element, "[panel][selected]");
    showPanelForOption(element, option);
}

bool ktSelectChangerBehavior::onBehaviorEvent(HELEMENT element, HELEMENT, HELEMENT source, UINT code, UINT_PTR)
{
    if (code == kSelectSelectionChanged)
        showPanelForOption(element, source);
    return false;
}
