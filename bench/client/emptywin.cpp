// The yardstick of the client's start: a hidden window with the ready bit, importing the same system libraries as the
// client and doing nothing else. Its window class stands in for the client's.
#include <winsock2.h>
#include <windows.h>

#include <commdlg.h>
#include <rpc.h>
#include <shellapi.h>
#include <shlwapi.h>
#include <urlmon.h>
#include <wincrypt.h>
#include <wininet.h>
#include <wintrust.h>

namespace {

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY)
        PostQuitMessage(0);
    return DefWindowProcW(window, message, wParam, lParam);
}

// Never true; it only makes the linker keep one import of each library.
volatile bool g_never = false;

void importEachLibrary()
{
    InternetOpenA("", 0, nullptr, nullptr, 0);
    Shell_NotifyIconW(0, nullptr);
    WSAStartup(0, nullptr);
    RegCloseKey(nullptr);
    GetOpenFileNameW(nullptr);
    CryptProtectData(nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    SelectObject(nullptr, nullptr);
    UuidCreate(nullptr);
    PathFindExtensionA("");
    UrlMkSetSessionOption(0, nullptr, 0, 0);
    GetFileVersionInfoSizeW(L"", nullptr);
    WinVerifyTrust(nullptr, nullptr, nullptr);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    if (g_never)
        importEachLibrary();
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"Bench_empty_window_class__";
    RegisterClassW(&windowClass);
    const HWND window =
        CreateWindowW(windowClass.lpszClassName, L"", WS_CAPTION, 0, 0, 10, 10, nullptr, nullptr, instance, nullptr);
    SetWindowLongPtrW(window, GWLP_USERDATA, 1);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0))
        DispatchMessageW(&message);
    return 0;
}
