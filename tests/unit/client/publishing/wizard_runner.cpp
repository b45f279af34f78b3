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
#include "client/ui/dlg/htmldlg.h"
#include "client/ui/engine/binding.h"
#include "client/ui/engine/registry.h"
#include "client/web/web_client.h"
#include "tests/programs/uishow/layout.h"

#include <cstdio>
#include <cwchar>

namespace {

// What the application does for the page: nothing beyond the dialog's own handling.
class ktRunnerApplication : public ktElementListener, public ktUrlOpener {
public:
    void onButtonClick(ktTextId, const wchar_t*) override {}
    void onSelectChanged(ktTextId, const wchar_t*) override {}
    void onPanelExpanded(ktTextId, const wchar_t*) override {}
    bool onEnterKey(ktTextId, const wchar_t*) override { return false; }
    bool onTabKey(ktTextId, const wchar_t*) override { return false; }
    void onMouseDown(ktTextId, const wchar_t*) override {}
    void onDoubleClick(ktTextId, const wchar_t*) override {}
    bool onRightButtonDown(ktTextId, const wchar_t*) override { return true; }
    bool onElementContextMenu(HELEMENT) override { return true; }
    void openUrl(const ktWString&) override {}
};

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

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
    if (!loadHtmlEngine())
        return 1;

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = mainWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"wizard_runner_main";
    RegisterClassExW(&windowClass);
    setMainWindowHandle(CreateWindowExW(0, windowClass.lpszClassName, L"wizard_runner", WS_OVERLAPPED, 0, 0, 0, 0,
                                        nullptr, nullptr, windowClass.hInstance, nullptr));
    ktHTMLBasedDlg::loadDialogCornerBitmaps();
    startLayoutSnapshots(argv[6], 150);
    const UINT_PTR ticks = SetTimer(nullptr, 0, 100, tickWebClient);

    int result = 0;
    {
        ktRunnerApplication application;
        ktElementRegistry registry(&application);
        ktClientBehaviors behaviors(&application);
        result = runGameItemsDialog(mainWindowHandle(), argv[1], argv[2]);
    }
    KillTimer(nullptr, ticks);
    if (std::FILE* out = _wfopen(argv[7], L"w")) {
        std::fprintf(out, "result=%d\n", result);
        std::fclose(out);
    }
    ktHTMLBasedDlg::freeDialogCornerBitmaps();
    DestroyWindow(mainWindowHandle());
    unloadHtmlEngine();
    return 0;
}
