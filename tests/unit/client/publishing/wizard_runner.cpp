// The game-items wizard as a game's request opens it, for the end-to-end tests: the real engine, page and requests
// against the stand-in, worked with real mouse and keys. The page's elements are written to the layout file as the
// user sees them (the interface test program's snapshot format), and the dialog's result to the result file.
//
//   wizard_runner TITLE_ID ITEM_FILE LOGIN PASSWORD USER_ID LAYOUT_FILE RESULT_FILE
#include <winsock2.h>
#include <windows.h>

#include "client/base/text/texttable.h"
#include "client/base/threads/mainthread.h"
#include "client/publishing/wizard/gameitems.h"
#include "client/system/settings/settings.h"
#include "client/ui/behaviors/behaviors.h"
#include "client/web/web_client.h"
#include "tests/programs/uishow/layout.h"
#include "tests/programs/uishow/stage.h"

#include <cstdio>
#include <cwchar>

namespace {

// The page's links go nowhere.
class ktNoLinks : public ktUrlOpener {
public:
    void openUrl(const ktWString&) override {}
};

// The queued requests start and finish through the web client's scheduler, which the client's main loop ticks.
void CALLBACK tickWebClient(HWND, UINT, UINT_PTR, DWORD)
{
    ktWebClient::instance().tick();
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 8)
        return 2;
    loadTextTable(L"en_locale");
    ktSettings& settings = getSettings();
    settings.loadSettingValues(argv[3]);
    settings.setPassword(argv[4], false);
    settings.setUserId(std::wcstoll(argv[5], nullptr, 10));
    settings.setInterfaceLanguage(L"en");
    ktNoLinks links;
    const ktInterfaceStage stage(&links);
    if (!stage.ready())
        return 1;
    startLayoutSnapshots(argv[6], 150);
    const UINT_PTR ticks = SetTimer(nullptr, 0, 100, tickWebClient);
    const int result = runGameItemsDialog(mainWindowHandle(), argv[1], argv[2]);
    KillTimer(nullptr, ticks);
    if (std::FILE* out = _wfopen(argv[7], L"w")) {
        std::fprintf(out, "result=%d\n", result);
        std::fclose(out);
    }
    return 0;
}
