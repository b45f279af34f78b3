#include "client/core/deferred.h"

#include "client/base/text/format.h"
#include "client/base/text/texttable.h"
#include "client/base/threads/mainthread.h"
#include "client/core/application.h"
#include "client/core/messages.h"
#include "client/core/presence.h"
#include "client/core/tray_menu.h"
#include "client/ui/text/counts.h"
#include "client/web/host.h"

#include <memory>

namespace {

// No dialog opens once the exit has begun.
bool exiting()
{
    const ktApplication* application = getApplication();
    return application && application->exitRunning;
}

} // namespace

void onGameItemMessage(ktGameItemRequest* request)
{
    std::unique_ptr<ktGameItemRequest> owned(request);
    if (!owned)
        return;
    if (exiting()) {
        replyGameItemDialog(owned->requestId, false);
        return;
    }
    const int result = runGameItemsDialog(mainWindowHandle(), owned->titleId, owned->file);
    replyGameItemDialog(owned->requestId, result == 1);
}

void openPopupMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!takePostedRecord(message, lParam))
        return;
    handlePopupMessage(message, wParam, lParam);
}

void onProfileMessage(ktApplication& application, ktProfileRequest* request)
{
    std::unique_ptr<ktProfileRequest> owned(request);
    if (owned && !application.exitRunning)
        showProfileDialog(application, owned->nick, owned->titleId);
}

void showProfileDialog(ktApplication& application, const ktWString& nick, const ktWString& titleId)
{
    runProfileDialog(mainWindowHandle(), lookupText("CAPTION_PROFILE"_id), nick, titleId, application.friendLists);
}

void showNewsDialog(ktNewsList* news, bool updateNews)
{
    if (!news)
        return;
    if (exiting()) {
        delete news;
        return;
    }
    const ktWString caption = formatLocaleText2(updateNews ? "CAPTION_UPDATES"_id : "CAPTION_NEWS"_id, 1,
                                                static_cast<std::int32_t>(news->count()));
    openNewsDialog(news, caption);
}

// The presence task's worker thread, under the friends list's lock: only the popup object is built here.
void showUserOnlinePopup(const ktFriend& friendRecord, const ktNameSetMap& changed)
{
    const ktWString key(kInChatKey);
    if (changed.find(key) == changed.end())
        return;
    const bool online = friendRecord.status.find(key) == friendRecord.status.end();
    const ktSettings& settings = getSettings();
    if ((online && settings.alert_friend_online) || (!online && settings.alert_friend_offline))
        createUserOnlinePopup(friendRecord.nick, friendRecord.avatar, online);
}
