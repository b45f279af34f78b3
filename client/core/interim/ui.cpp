// The HTML interface until its folder exists: the engine image is only mapped and checked, the login and password
// dialogs are plain system windows, and the other dialogs and popups show nothing.
#include "client/base/host.h"
#include "client/base/loader/memorymodule.h"
#include "client/base/text/texttable.h"
#include "client/base/threads/mainthread.h"
#include "client/core/main_loop.h"
#include "client/core/neighbours.h"

namespace {

ktMemoryModule* g_engine = nullptr;

enum ControlId : int {
    ID_LOGIN = 101,
    ID_PASSWORD = 102,
    ID_REMEMBER = 103,
    ID_REGISTER = 3,
    ID_CHANGE_PASSWORD = 4,
};

constexpr wchar_t kDialogClass[] = L"Kestra_interim_dialog__";

struct DialogState {
    int result = 0;
    ktLoginDialogResult* values = nullptr;
};

ktWString controlText(HWND dialog, int id)
{
    const HWND control = GetDlgItem(dialog, id);
    const int length = GetWindowTextLengthW(control);
    ktWString text(static_cast<size_t>(length) + 1, L'\0');
    GetWindowTextW(control, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    return text;
}

void endDialog(HWND dialog, int result)
{
    auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
    if (!state || state->result)
        return;
    if (result != IDCANCEL) {
        state->values->login = controlText(dialog, ID_LOGIN);
        state->values->password = controlText(dialog, ID_PASSWORD);
        state->values->remember = IsDlgButtonChecked(dialog, ID_REMEMBER) == BST_CHECKED;
    }
    state->result = result;
    DestroyWindow(dialog);
}

LRESULT CALLBACK dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
            const int id = LOWORD(wParam);
            if (id == IDOK || id == IDCANCEL || id == ID_REGISTER || id == ID_CHANGE_PASSWORD)
                endDialog(dialog, id);
        }
        return 0;
    case WM_CLOSE:
        endDialog(dialog, IDCANCEL);
        return 0;
    default:
        return DefWindowProcW(dialog, message, wParam, lParam);
    }
}

HWND addControl(HWND parent, const wchar_t* type, const wchar_t* text, DWORD style, int x, int y, int w, int h, int id)
{
    return CreateWindowExW(0, type, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

bool registerDialogClass()
{
    static ATOM atom = 0;
    if (atom)
        return true;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = dialogProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kDialogClass;
    atom = RegisterClassExW(&windowClass);
    return atom != 0;
}

// A modal loop of its own, which hands a WM_QUIT on to the main loop.
int runModal(HWND dialog, DialogState& state)
{
    MSG message;
    while (!state.result) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            requestQuit();
            if (IsWindow(dialog))
                DestroyWindow(dialog);
            return IDCANCEL;
        }
        if (got < 0)
            break;
        if (!IsDialogMessageW(dialog, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        runQueuedTasks();
    }
    return state.result ? state.result : IDCANCEL;
}

} // namespace

bool loadHtmlEngine()
{
#ifdef KESTRA_WITHOUT_HTML_ENGINE
    return true;
#endif
    if (g_engine)
        return true;
    const HRSRC resource = FindResourceW(nullptr, L"HTMLAYOUT", MAKEINTRESOURCEW(10));
    if (!resource)
        return false;
    const HGLOBAL loaded = LoadResource(nullptr, resource);
    const void* image = loaded ? LockResource(loaded) : nullptr;
    const DWORD size = SizeofResource(nullptr, resource);
    if (!image || size == 0)
        return false;
    g_engine = loadLibraryFromMemory(image, size);
    if (g_engine && !getMemoryProcAddress(g_engine, "HTMLayoutProcND")) {
        freeMemoryLibrary(g_engine);
        g_engine = nullptr;
    }
    return g_engine != nullptr;
}

void unloadHtmlEngine()
{
    freeMemoryLibrary(g_engine);
    g_engine = nullptr;
}

void loadDialogCornerBitmaps() {}
void freeDialogCornerBitmaps() {}

LRESULT callHtmlLayoutProc(HWND, UINT, WPARAM, LPARAM, bool& handled)
{
    handled = false;
    return 0;
}

bool bindHtmlNotifications(HWND)
{
    return true;
}

bool shakeTopDialog()
{
    return false;
}

int runLoginDialog(HWND owner, const ktWString& caption, ktLoginDialogResult& values)
{
    if (!registerDialogClass())
        return IDCANCEL;
    const HWND dialog =
        CreateWindowExW(WS_EX_DLGMODALFRAME, kDialogClass, caption.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU,
                        CW_USEDEFAULT, CW_USEDEFAULT, 360, 220, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!dialog)
        return IDCANCEL;
    DialogState state;
    state.values = &values;
    SetWindowLongPtrW(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
    addControl(dialog, L"STATIC", L"E-mail", 0, 12, 14, 80, 20, -1);
    addControl(dialog, L"EDIT", values.login.c_str(), WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 100, 12, 230, 22,
               ID_LOGIN);
    addControl(dialog, L"STATIC", L"Password", 0, 12, 46, 80, 20, -1);
    addControl(dialog, L"EDIT", values.password.c_str(), WS_BORDER | WS_TABSTOP | ES_PASSWORD | ES_AUTOHSCROLL, 100, 44,
               230, 22, ID_PASSWORD);
    addControl(dialog, L"BUTTON", L"Remember me", WS_TABSTOP | BS_AUTOCHECKBOX, 100, 74, 200, 20, ID_REMEMBER);
    CheckDlgButton(dialog, ID_REMEMBER, values.remember ? BST_CHECKED : BST_UNCHECKED);
    addControl(dialog, L"BUTTON", L"Log in", WS_TABSTOP | BS_DEFPUSHBUTTON, 12, 110, 100, 26, IDOK);
    addControl(dialog, L"BUTTON", L"Cancel", WS_TABSTOP, 120, 110, 100, 26, IDCANCEL);
    addControl(dialog, L"BUTTON", L"Register", WS_TABSTOP, 12, 146, 100, 26, ID_REGISTER);
    addControl(dialog, L"BUTTON", L"Change password", WS_TABSTOP, 120, 146, 140, 26, ID_CHANGE_PASSWORD);
    ShowWindow(dialog, SW_SHOW);
    SetForegroundWindow(dialog);
    SetFocus(GetDlgItem(dialog, values.login.empty() ? ID_LOGIN : ID_PASSWORD));
    return runModal(dialog, state);
}

bool runChangePasswordDialog(HWND owner, const ktWString& caption, bool, bool& generate, ktWString&)
{
    // Only the mailed link can be asked for here.
    generate = true;
    return MessageBoxW(owner, caption.c_str(), caption.c_str(), MB_OKCANCEL | MB_SYSTEMMODAL) == IDOK;
}

int runOptionsDialog(HWND, const ktWString&)
{
    return IDCANCEL;
}

void runAboutDialog(HWND, const ktWString&) {}

void runProfileDialog(HWND, const ktWString&, const ktWString&, const ktWString&, ktFriendLists&) {}

void openNewsDialog(ktNewsList* news, const ktWString&)
{
    delete news;
}

class ktFriendsDlg {};

ktFriendsDlg* createFriendsDialog(ktFriendLists&)
{
    return nullptr;
}

void openFriendsDialog(ktFriendsDlg*, const ktWString&) {}

bool friendsDialogHasWindow(ktFriendsDlg*)
{
    return false;
}

void fillFriendsDialog(ktFriendsDlg*) {}

void closeFriendsDialog(ktFriendsDlg* dialog)
{
    delete dialog;
}

void openPopup(void*, const ktWString&, const wchar_t*) {}
void createUserOnlinePopup(const ktWString&, const ktWString&, bool) {}
void createConnectionPopup(bool) {}

ktProgressDlg* openProgressWindow(ktTextId)
{
    return nullptr;
}

void setProgressWindow(ktProgressDlg*, std::int32_t, const ktWString&) {}
void closeProgressWindow(ktProgressDlg*, bool) {}
