// What the game channels, the overlay and the fatal report take from the HTML interface until it is wired in here:
// no dialog counts as open, no window renders into the overlay, an unlocked achievement shows no popup, and the fatal
// report asks in a plain system box.
#include <windows.h>

#include "client/base/text/texttable.h"
#include "client/gameapi/host.h"
#include "client/system/report/host.h"
#include "client/ui/host.h"

bool isDialogOpen(const ktWString&)
{
    return false;
}

bool renderWindowContent(HWND, HBITMAP, const RECT&)
{
    return false;
}

void queueAchievementPopup(const ktWString&, const ktWString&) {}

int runFatalReportDialog(const ktWString& report, bool, bool& attachEmail)
{
    attachEmail = false;
    const int answer = MessageBoxW(nullptr, report.c_str(), lookupText("CAPTION_FATAL"_id).c_str(),
                                   MB_YESNO | MB_ICONERROR | MB_SYSTEMMODAL);
    return answer == IDYES ? 1 : 2;
}

// The interface's overlay slot, which its own library holds once it is wired in.
void setDialogOverlay(ktDialogOverlay*) {}
