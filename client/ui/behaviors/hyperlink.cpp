#include "client/ui/behaviors/behaviors.h"

#include "client/ui/engine/adapter.h"
#include "client/ui/engine/registry.h"

ktHyperlinkBehavior::ktHyperlinkBehavior(ktUrlOpener* urlOpener)
    : htmlBehavior("hyperlink", kHtmlGroupMouse | kHtmlGroupKey), m_urlOpener(urlOpener)
{}

bool ktHyperlinkBehavior::onMouse(HELEMENT element, HELEMENT, UINT code, POINT, UINT buttons, UINT)
{
    ktHeldElement held(element);
    if (!held)
        return false;
    if (code == kMouseDown && buttons == kMainButton) {
        htmlApi().HTMLayoutSetElementState(element, kStateCurrent, 0, TRUE);
        return true;
    }
    if (code == kMouseUp) {
        UINT state = 0;
        if (htmlApi().HTMLayoutGetElementState(element, &state) == HLDOM_OK && (state & kStateCurrent)) {
            htmlApi().HTMLayoutSetElementState(element, 0, kStateCurrent, TRUE);
            const wchar_t* href = elementAttribute(element, "href");
            if (href && m_urlOpener)
                m_urlOpener->openUrl(ktWString(href));
        }
    }
    return false;
}

bool ktHyperlinkBehavior::onKey(HELEMENT element, HELEMENT target, UINT code, UINT key, UINT keys)
{
    if (code != kKeyDown || key != VK_RETURN || target != element || (keys & (kKeyCtrl | kKeyAlt)))
        return false;
    ktHeldElement held(element);
    const wchar_t* href = held ? elementAttribute(element, "href") : nullptr;
    if (href && m_urlOpener)
        m_urlOpener->openUrl(ktWString(href));
    return true;
}
