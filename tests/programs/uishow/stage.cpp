#include "tests/programs/uishow/stage.h"

#include <winsock2.h>
#include <windows.h>

#include "client/base/threads/mainthread.h"
#include "client/ui/engine/binding.h"
#include "client/ui/entry.h"
#include "client/ui/popups/popup.h"

namespace {

// As the client's main window: a popup's record is taken from the posted ones before the popup opens, and one this
// program did not post is never touched.
LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KT_ACHIEVEMENT_POPUP:
    case WM_KT_USER_ONLINE_POPUP:
    case WM_KT_CONNECTION_POPUP:
        if (takePostedRecord(message, lParam))
            handlePopupMessage(message, wParam, lParam);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

HWND createMainWindow()
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = mainWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"interface_stage_main";
    RegisterClassExW(&windowClass);
    return CreateWindowExW(0, windowClass.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                           windowClass.hInstance, nullptr);
}

} // namespace

ktInterfaceStage::ktInterfaceStage(ktUrlOpener* urlOpener)
{
    if (!loadHtmlEngine())
        return;
    setMainWindowHandle(createMainWindow());
    loadDialogCornerBitmaps();
    m_interface = new ktInterface(urlOpener);
}

ktInterfaceStage::~ktInterfaceStage()
{
    if (!m_interface)
        return;
    delete m_interface;
    freeDialogCornerBitmaps();
    DestroyWindow(mainWindowHandle());
    setMainWindowHandle(nullptr);
    unloadHtmlEngine();
}
