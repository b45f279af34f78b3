/*
 * Shows an achievement popup whose texts come from the web. The constructor queues the popup, and
 * requestShow starts a worker that fetches and reads the reply. The worker then posts the popup to
 * the main window or, on failure, hands it to a deletion task. Once the window exists,
 * onInitDialog fills the page, and http requests of the page run through m_requests back to the
 * engine.
 */
#include "client/ui/popups/achievement.h"

#include "client/base/text/convert.h"
#include "client/base/threads/mainthread.h"
#include "client/base/threads/tasks.h"
#include "client/ui/dom/dom.h"
#include "client/ui/engine/binding.h"
#include "client/ui/engine/events.h"
#include "client/ui/host.h"
#include "client/web/forms.h"
#include "client/web/hosts.h"
#include "client/web/readers.h"
#include "client/web/results.h"
#include "client/web/web_client.h"

namespace {

constexpr ktTaskId kFetchTask = TASK_GROUP_DIALOGS | 0x10;

// A failed fetch ends on its worker; the popup is deleted on the UI thread.
class ktDeletePopupTask : public ktQueuedTask {
public:
    explicit ktDeletePopupTask(ktPopupDlg* popup) : m_popup(popup) {}
    void run() override { delete m_popup; }

private:
    ktPopupDlg* m_popup;
};

} // namespace

// The language is copied here because uiSettings belongs to the UI thread and the worker needs the
// value later. Queueing comes last, when the members are set.
ktAchievementPopup::ktAchievementPopup(const ktWString& titleId, const ktWString& achievementId)
    : ktPopupDlg(DLG_LOADS_HTTP), m_titleId(titleId), m_achievementId(achievementId),
      m_language(uiSettings().read().language)
{
    enqueuePopup(this);
}

ktAchievementPopup::~ktAchievementPopup()
{
    m_requests.cancelAll();
}

bool ktAchievementPopup::requestShow()
{
    // One task slot serves the achievement popups, so the task before is joined first. Once
    // started, the worker holds a bare pointer to the popup, which must stay alive until the
    // worker hands it on.
    joinTask(taskSlot(kFetchTask));
    return startTask(kFetchTask, fetchAchievementInfo, this);
}

bool ktAchievementPopup::readInfo(const ktByteBuffer& reply, ktWString& picture, ktWString& header,
                                  ktWString& description)
{
    ktByteBuffer bytes = reply;
    if (getResultCode(terminatedBytes(bytes)) != RESULT_NO_WORD)
        return false;
    ktWideBuffer text = utf8StringToWide(reply);
    ktWordList items;
    parseWordList(terminatedWideUnits(text), items);
    // Exactly three words are accepted, in the order picture, header, description; with two or
    // four the outputs stay untouched.
    if (items.size() != 3)
        return false;
    picture = items[0];
    header = items[1];
    description = items[2];
    return true;
}

std::uint32_t ktAchievementPopup::fetchAchievementInfo(void* argument)
{
    auto* popup = static_cast<ktAchievementPopup*>(argument);
    ktFormParams form;
    addFormString(form, "title_id", popup->m_titleId, true);
    addFormString(form, "achievement_id", popup->m_achievementId, false);
    addFormString(form, "lang", popup->m_language, false);
    ktByteBuffer reply;
    const ktString url = apiUrl("achievement_info.php");
    ktWString picture;
    if (ktWebClient::instance().sendRequest(url.c_str(), &form, &reply, nullptr, nullptr) &&
        readInfo(reply, picture, popup->m_header, popup->m_description)) {
        popup->m_imageUrl = buildQueryUrl(kestraHosts().site.c_str(), picture.c_str());
        // After a successful post the popup belongs to the UI thread and the worker must not touch
        // it again, so its fields are filled before this.
        if (postRecordTo(mainWindowHandle(), WM_KT_ACHIEVEMENT_POPUP, 0, popup))
            return 0;
    }
    postToMainThread(new ktDeletePopupTask(popup));
    return 0;
}

void ktAchievementPopup::onInitDialog()
{
    setElementAttribute(window(), "ACHIEVEMENT_IMG"_id, "src", m_imageUrl);
    setElementText(window(), "ACHIEVEMENT_HEADER"_id, m_header);
    setElementText(window(), "ACHIEVEMENT_DESC"_id, m_description);
    placeInCorner();
}

bool ktAchievementPopup::loadHttpData(const ktWString& url)
{
    return m_requests.queueGet(url, this);
}

void ktAchievementPopup::onReply(const ktString& url, const ktByteBuffer& reply)
{
    const ktWString wide = ansiToWide(url.c_str());
    // The URL ties the data to the engine's pending request. An empty reply is passed as null with
    // size 0.
    htmlApi().HTMLayoutDataReadyAsync(window(), wide.c_str(), reply.empty() ? nullptr : const_cast<BYTE*>(reply.data()),
                                      static_cast<DWORD>(reply.size()), kDataImage);
}

void ktAchievementPopup::onFinish(const ktString& url)
{
    m_requests.finished(url);
}

void ktAchievementPopup::onDestroyed()
{
    // The requests are cancelled first, because onReply needs the window and a popup that owns
    // itself may be gone after the base call.
    m_requests.cancelAll();
    ktPopupDlg::onDestroyed();
}
