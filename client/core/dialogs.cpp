#include "client/core/dialogs.h"

#include "client/base/text/format.h"
#include "client/base/text/texttable.h"
#include "client/base/threads/mainthread.h"
#include "client/base/win/msgbox.h"
#include "client/core/application.h"
#include "client/core/session.h"
#include "client/ui/text/counts.h"
#include "client/web/forms.h"
#include "client/web/hosts.h"
#include "client/web/results.h"
#include "client/web/web_client.h"

#include <memory>

void showOptionsDialog()
{
    ktApplication* application = getApplication();
    if (!application)
        return;
    ktSettings& settings = getSettings();
    const std::uint32_t period = settings.friends_status_upd_time;
    if (runOptionsDialog(mainWindowHandle(), lookupText("CAPTION_OPTIONS"_id)) != 1)
        return;
    if (settings.friends_status_upd_time != period) {
        application->startStatusRefresh();
        application->friendsStatusTimer.startPeriodicTimer(
            static_cast<std::int32_t>(settings.friends_status_upd_time * 60000u));
    }
    if (application->chat)
        application->chat->joinLanguageChannel();
}

void showAboutDialog()
{
    runAboutDialog(mainWindowHandle(), lookupText("CAPTION_ABOUT"_id));
}

void showFriendsDialog()
{
    ktApplication* application = getApplication();
    if (!application)
        return;
    if (!application->friendsDialog)
        application->friendsDialog = createFriendsDialog(application->friendLists);
    if (application->friendsDialog)
        openFriendsDialog(application->friendsDialog, lookupText("CAPTION_FRIENDS"_id));
}

void showChatWindow()
{
    ktApplication* application = getApplication();
    if (application && application->chat)
        application->chat->show();
}

void changePassword(const ktWString& login)
{
    ktSettings& settings = getSettings();
    const bool ownAccount = settings.loggedIn && equalsNoCase(login.c_str(), settings.user.c_str());
    const ktWString caption = formatLocaleTextS("CAPTION_CHANGE_PASS"_id, login);
    bool generate = true;
    ktWString newPassword;
    if (!runChangePasswordDialog(mainWindowHandle(), caption, ownAccount, generate, newPassword))
        return;

    // The form carries both passwords: whoever ends last, this flow or the worker that sends it, wipes it.
    struct Form {
        ktFormParams bytes;
        ~Form() { wipeBytes(bytes); }
    };
    const auto form = std::make_shared<Form>();
    addFormString(form->bytes, "login", login, true);
    if (!generate) {
        addFormString(form->bytes, "pass", settings.pass, false);
        addFormString(form->bytes, "new_pass", newPassword, false);
    }
    wipeText(newPassword);
    constexpr std::uint32_t kNoReply = 0xFFFFFFFF;
    // As the login's check, the request ends at once when the exit stops the tasks.
    const ktApplication* application = getApplication();
    const HANDLE stop = application ? application->stopEvent.handle : nullptr;
    const auto send = [form, stop] {
        ktByteBuffer reply;
        if (!ktWebClient::instance().sendRequest(apiUrl("/new_pass.php").c_str(), &form->bytes, &reply, nullptr,
                                                 nullptr, stop) ||
            reply.empty())
            return kNoReply;
        return getResultCode(terminatedBytes(reply));
    };
    for (;;) {
        std::uint32_t code = kNoReply;
        bool answered = false;
        {
            // The UI thread answers while the service is asked; a close that comes meanwhile ends the flow.
            const ktSessionChange change;
            answered = callServiceAnswering(send, code);
        }
        if (!answered || code == kNoReply || sessionChangeRunning())
            return;
        if (code == RESULT_DONE) {
            showInfo(generate ? "PASS_CHANGED_TEXT"_id : "PASS_CHANGED_TEXT2"_id, "PASS_CHANGED_CAPTION"_id, MB_OK);
            return;
        }
        if (code == RESULT_LOGINERROR) {
            showError("UNKNOWN_LOGIN_TEXT"_id, "UNKNOWN_LOGIN_CAPTION"_id, MB_OK);
            return;
        }
        if (showError("PASS_CHANGE_ERR_TEXT"_id, "SERVER_ERROR_CAPTION"_id, MB_YESNO) != IDYES)
            return;
    }
}
