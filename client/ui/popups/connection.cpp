#include "client/ui/popups/connection.h"

#include "client/base/text/texttable.h"
#include "client/base/threads/mainthread.h"
#include "client/ui/dom/dom.h"
#include "client/ui/entry.h"

ktConnectionPopup::ktConnectionPopup(bool online) : ktPopupDlg(0), m_online(online)
{
    enqueuePopup(this);
}

bool ktConnectionPopup::requestShow()
{
    return postRecordTo(mainWindowHandle(), WM_KT_CONNECTION_POPUP, m_online ? 1 : 0, this);
}

void ktConnectionPopup::onInitDialog()
{
    setElementAttribute(window(), "CONN_STATUS"_id, "class", ktWString(m_online ? L"online" : L"offline"));
    setElementText(window(), "CONN_STATUS"_id,
                   lookupText(m_online ? "CONNECTION_STATUS_ON"_id : "CONNECTION_STATUS_OFF"_id));
    setElementAttribute(window(), "CONN_ICON"_id, "fallback",
                        ktWString(m_online ? L"CONNECTION_ON_ICON" : L"CONNECTION_OFF_ICON"));
    setElementAttribute(window(), "CONN_ICON"_id, "res", ktWString(m_online ? L"122" : L"123"));
    placeInCorner();
}

// The popup owns itself from here on: the queue shows it and it deletes itself once closed.
void createConnectionPopup(bool reachable)
{
    new ktConnectionPopup(reachable);
}
