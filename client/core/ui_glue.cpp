// What the game channels and the fatal report ask of the HTML interface, made of the interface's own parts: whether
// a dialog is open, a window's picture for the overlay, the achievement popup and the fatal-report dialog.
#include <windows.h>

#include "client/base/text/texttable.h"
#include "client/base/threads/mainthread.h"
#include "client/gameapi/host.h"
#include "client/system/report/host.h"
#include "client/ui/dialogs/entertext.h"
#include "client/ui/engine/binding.h"
#include "client/ui/popups/achievement.h"

bool renderWindowContent(HWND window, HBITMAP bitmap, const RECT& area)
{
    const auto render = htmlApi().HTMLayoutRender;
    return render && render(window, bitmap, area);
}

namespace {

// The popup queue is the UI thread's: a worker's unlock hands the popup over.
class ktAchievementPopupTask final : public ktQueuedTask {
public:
    ktAchievementPopupTask(const ktWString& titleId, const ktWString& achievementId)
        : m_titleId(titleId), m_achievementId(achievementId)
    {}
    void run() override { new ktAchievementPopup(m_titleId, m_achievementId); }

private:
    ktWString m_titleId;
    ktWString m_achievementId;
};

} // namespace

void queueAchievementPopup(const ktWString& titleId, const ktWString& achievementId)
{
    // The popup queues itself and owns itself from here on.
    if (isUiThread())
        new ktAchievementPopup(titleId, achievementId);
    else
        postToMainThread(new ktAchievementPopupTask(titleId, achievementId));
}

int runFatalReportDialog(const ktWString& report, bool loggedIn, bool& attachEmail)
{
    ktFatalErrorDlg dialog(report.c_str(), loggedIn);
    const int result = dialog.open(mainWindowHandle(), lookupText("CAPTION_FATAL"_id), L"dlg_fatal.htm");
    attachEmail = dialog.attachEmail;
    return result;
}
