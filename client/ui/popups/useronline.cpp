#include "client/ui/popups/useronline.h"

#include "client/base/text/format.h"
#include "client/base/text/html.h"
#include "client/base/text/texttable.h"
#include "client/base/threads/mainthread.h"
#include "client/ui/dom/dom.h"
#include "client/ui/host.h"
#include "client/web/links.h"

ktUserOnlinePopup::ktUserOnlinePopup(const ktWString& nick, const ktWString& avatarPath, bool online)
    : ktPopupDlg(0), m_nick(nick), m_avatarPath(avatarPath), m_online(online)
{
    enqueuePopup(this);
}

bool ktUserOnlinePopup::requestShow()
{
    return postRecordTo(mainWindowHandle(), WM_KT_USER_ONLINE_POPUP, m_online ? 1 : 0, this);
}

ktWString ktUserOnlinePopup::statusLine(const ktWString& nick, bool online)
{
    const ktWString text = lookupText(online ? "USER_STATUS_ONLINE"_id : "USER_STATUS_OFFLINE"_id);
    const wchar_t* specs[1] = {};
    if (findFormatSpecs(text.c_str(), specs, 1) != 1 || *specs[0] != L's')
        return text;
    // The nick is the user's own choice; it goes into the page as text, not as markup.
    return formatWString(text.c_str(), escapeHtmlText(nick).c_str());
}

void ktUserOnlinePopup::onInitDialog()
{
    setElementAttribute(window(), "USER_AVATAR"_id, "src", buildSiteUrl(m_avatarPath));
    setElementHtml(window(), "USER_STATUS"_id, statusLine(m_nick, m_online));
    placeInCorner();
}
