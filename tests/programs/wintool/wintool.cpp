// A probe for end-to-end tests: what a user sees of the top-level windows, menus and message boxes, as lines of text,
// and the few window messages that a test sends as another process would.
//
//   wintool windows                      every visible top-level window: hwnd class "title" left top right bottom
//   wintool find CLASS [TITLE]           the window's hwnd and its user data, or exit code 1
//   wintool children HWND                the child windows: hwnd class "text" left top right bottom
//   wintool menu                         the items of the open popup menu: index "text" left top right bottom flags
//   wintool post|send HWND MSG WPARAM LPARAM
//   wintool click HWND                   a button click, through BM_CLICK
//   wintool mutex NAME                   exit code 0 while a mutex of that name exists
//   wintool hold NAME MILLISECONDS       owns a mutex of that name for that long, as another program would
#include <windows.h>

#include "platform/win/handles.h"

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::wstring windowText(HWND window)
{
    wchar_t text[512] = {};
    GetWindowTextW(window, text, static_cast<int>(std::size(text)));
    return text;
}

std::wstring className(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, static_cast<int>(std::size(name)));
    return name;
}

// Quotes are doubled so that a reader can split the line; UTF-8 on the way out.
void printWindow(HWND window, const std::wstring& text)
{
    RECT r{};
    GetWindowRect(window, &r);
    std::wstring quoted;
    for (wchar_t c : text)
        quoted += c == L'"' ? std::wstring(L"\"\"") : std::wstring(1, c);
    const std::wstring line = std::to_wstring(reinterpret_cast<uintptr_t>(window)) + L" " + className(window) + L" \"" +
                              quoted + L"\" " + std::to_wstring(r.left) + L" " + std::to_wstring(r.top) + L" " +
                              std::to_wstring(r.right) + L" " + std::to_wstring(r.bottom) + L"\n";
    char utf8[4096];
    const int n = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, utf8, sizeof utf8, nullptr, nullptr);
    if (n > 0)
        fputs(utf8, stdout);
}

HWND parseWindow(const wchar_t* text)
{
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(wcstoull(text, nullptr, 0)));
}

BOOL CALLBACK printVisible(HWND window, LPARAM)
{
    if (IsWindowVisible(window))
        printWindow(window, windowText(window));
    return TRUE;
}

// The text of another process's control comes only through WM_GETTEXT; GetWindowText gives its caption alone.
std::wstring controlText(HWND window)
{
    wchar_t text[2048] = {};
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000,
                        &copied);
    return text;
}

BOOL CALLBACK printChild(HWND window, LPARAM)
{
    printWindow(window, controlText(window));
    return TRUE;
}

int listMenu()
{
    HWND menuWindow = FindWindowW(L"#32768", nullptr);
    if (!menuWindow)
        return 1;
    HMENU menu = reinterpret_cast<HMENU>(SendMessageW(menuWindow, 0x01E1 /* MN_GETHMENU */, 0, 0));
    if (!menu)
        return 1;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t text[256] = {};
        GetMenuStringW(menu, i, text, static_cast<int>(std::size(text)), MF_BYPOSITION);
        RECT r{};
        GetMenuItemRect(nullptr, menu, i, &r);
        const UINT state = GetMenuState(menu, i, MF_BYPOSITION);
        wprintf(L"%d \"%ls\" %ld %ld %ld %ld%ls%ls%ls\n", i, text, r.left, r.top, r.right, r.bottom,
                (state & MF_GRAYED) ? L" grayed" : L"", (state & MF_CHECKED) ? L" checked" : L"",
                (state & MF_POPUP) ? L" popup" : L"");
    }
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return 2;
    const std::wstring command = argv[1];
    if (command == L"windows") {
        EnumWindows(printVisible, 0);
        return 0;
    }
    if (command == L"find" && argc >= 3) {
        HWND window = FindWindowW(argv[2], argc >= 4 ? argv[3] : nullptr);
        if (!window)
            return 1;
        wprintf(L"%lu %ld\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(window)),
                static_cast<long>(GetWindowLongPtrW(window, GWLP_USERDATA)));
        return 0;
    }
    if (command == L"children" && argc >= 3) {
        EnumChildWindows(parseWindow(argv[2]), printChild, 0);
        return 0;
    }
    if (command == L"menu")
        return listMenu();
    if ((command == L"post" || command == L"send") && argc >= 6) {
        HWND window = parseWindow(argv[2]);
        const UINT message = static_cast<UINT>(wcstoul(argv[3], nullptr, 0));
        const WPARAM wParam = static_cast<WPARAM>(wcstoul(argv[4], nullptr, 0));
        const LPARAM lParam = static_cast<LPARAM>(wcstol(argv[5], nullptr, 0));
        if (command == L"post")
            return PostMessageW(window, message, wParam, lParam) ? 0 : 1;
        wprintf(L"%ld\n", static_cast<long>(SendMessageW(window, message, wParam, lParam)));
        return 0;
    }
    if (command == L"click" && argc >= 3) {
        SendMessageW(parseWindow(argv[2]), BM_CLICK, 0, 0);
        return 0;
    }
    if (command == L"mutex" && argc >= 3) {
        const UniqueHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, argv[2]));
        return mutex ? 0 : 1;
    }
    if (command == L"hold" && argc >= 4) {
        const UniqueHandle mutex(CreateMutexW(nullptr, TRUE, argv[2]));
        if (!mutex)
            return 1;
        Sleep(static_cast<DWORD>(wcstoul(argv[3], nullptr, 10)));
        return 0;
    }
    return 2;
}
