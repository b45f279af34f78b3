#include "prog/_launcher/appWnd/appWindow.h"

#include "platform/html/include/htmlayout.h"
#include "platform/htmlkit/eventhandler.h"
#include "platform/win/handles.h"
#include "prog/_launcher/appWnd/bitmaskRegion.h"
#include "prog/_launcher/appWnd/elementLookup.h"
#include "prog/_launcher/appWnd/guiTasks.h"
#include "prog/_launcher/appWnd/scriptBehavior.h"
#include "prog/_launcher/fileManager.h"
#include "prog/_launcher/localizedText.h"
#include "prog/_launcher/script/scriptHost.h"
#include "prog/_launcher/soundPlayer.h"
#include "prog/_launcher/textConv.h"
#include "prog/velkaInclude/kernel/vel_debug.h"

#include <algorithm>
#include <memory>

namespace launcher {

namespace {

constexpr wchar_t kClassName[] = L"GameLauncherWnd";
constexpr UINT_PTR kTickTimer = 100;
constexpr UINT kTickMs = 3000;
constexpr size_t kMaxTitle = 4096;

AppWindow* g_instance = nullptr;
HINSTANCE g_module = nullptr;
ATOM g_class = 0;
HICON g_fileIcon = nullptr;

// The display's DPI, as the engine reads it to lay the page out: the page's sizes are written at 96.
int screenDpi()
{
    const HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

// The window centred on the screen, never larger than the work area of the monitor it lands on and moved onto it.
RECT placeOnWorkArea(SIZE size)
{
    const int x = (GetSystemMetrics(SM_CXSCREEN) - size.cx) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - size.cy) / 2;
    RECT place{x, y, x + size.cx, y + size.cy};
    MONITORINFO info{};
    info.cbSize = sizeof info;
    const HMONITOR monitor = MonitorFromRect(&place, MONITOR_DEFAULTTOPRIMARY);
    if (!monitor || !GetMonitorInfoW(monitor, &info))
        return place;
    const RECT& area = info.rcWork;
    place.right = place.left + std::min<LONG>(size.cx, area.right - area.left);
    place.bottom = place.top + std::min<LONG>(size.cy, area.bottom - area.top);
    OffsetRect(&place, place.right > area.right ? area.right - place.right : 0,
               place.bottom > area.bottom ? area.bottom - place.bottom : 0);
    OffsetRect(&place, place.left < area.left ? area.left - place.left : 0,
               place.top < area.top ? area.top - place.top : 0);
    return place;
}

} // namespace

AppWindow::AppWindow(FileManager& files, bool localized) : m_files(files), m_localized(localized)
{
    g_instance = this;
}

AppWindow::~AppWindow()
{
    if (const HWND window = launcherWindow())
        DestroyWindow(window);
    g_instance = nullptr;
}

HWND AppWindow::handle() const
{
    return launcherWindow();
}

bool AppWindow::registerClass(const std::string& iconPath)
{
    if (g_class)
        return true;
    if (!iconPath.empty())
        g_fileIcon = static_cast<HICON>(
            LoadImageA(nullptr, iconPath.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = g_module;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kClassName;
    windowClass.hIcon = g_fileIcon ? g_fileIcon : LoadIconA(g_module, "AppIcon");
    g_class = RegisterClassExW(&windowClass);
    return g_class != 0;
}

bool AppWindow::create(HINSTANCE instance, const std::string& iconPath, const std::string& caption, int width,
                       int height, MemGeneralLoadCB* bitmask)
{
    if (launcherWindow())
        return true;
    g_module = instance;
    if (!registerClass(iconPath))
        return false;

    // The engine lays the page out at the display's DPI; its size and shape are drawn at 96 and grow the same.
    const int dpi = screenDpi();
    int x = CW_USEDEFAULT;
    int y = CW_USEDEFAULT;
    int windowWidth = width;
    int windowHeight = height;
    if (width >= 1 && height >= 1) {
        const RECT place = placeOnWorkArea(
            SIZE{MulDiv(width, dpi, 96) + 2 * GetSystemMetrics(SM_CXDLGFRAME),
                 MulDiv(height, dpi, 96) + 2 * GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION)});
        x = place.left;
        y = place.top;
        windowWidth = place.right - place.left;
        windowHeight = place.bottom - place.top;
    }
    std::wstring title = utf8ToWide(caption);
    if (title.size() >= kMaxTitle)
        title.clear();
    const HWND window =
        CreateWindowExW(WS_EX_APPWINDOW, kClassName, title.c_str(), WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, x, y,
                        windowWidth, windowHeight, nullptr, nullptr, instance, nullptr);
    if (!window)
        return false;
    setLauncherWindow(window);
    setTaskWindow(window);

    if (bitmask) {
        const UniqueRegion mask(createRegionFromBitmask(bitmask->data(), static_cast<size_t>(bitmask->size())));
        if (const HRGN shape = mask ? scaledRegion(mask.get(), dpi, 96) : nullptr) {
            OffsetRgn(shape, GetSystemMetrics(SM_CXDLGFRAME),
                      GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION));
            // The window owns the region from here on.
            SetWindowRgn(window, shape, TRUE);
        }
    }

    if (MemGeneralLoadCB* page = m_files.getFile("main.html")) {
        std::unique_ptr<LocalizedLoadCB> localizedPage;
        if (m_localized)
            localizedPage.reset(localize_text(*page));
        MemGeneralLoadCB& source = localizedPage ? *localizedPage : *page;
        HTMLayoutSetCallback(window, htmlLayoutNotify, nullptr);
        HTMLayoutSetMode(window, HL_MODE_STANDARD);
        HTMLayoutLoadHtml(window, source.data(), static_cast<UINT>(source.size()));
    }
    SetTimer(window, kTickTimer, kTickMs, nullptr);
    return IsWindow(window);
}

void AppWindow::show(int showCommand)
{
    ShowWindow(handle(), showCommand);
    UpdateWindow(handle());
}

LRESULT CALLBACK AppWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY:
        queueAttachBehavior(nullptr, true);
        guiTasks().runAll();
        KillTimer(window, kTickTimer);
        guiTasks().runAll();
        if (g_fileIcon)
            DestroyIcon(g_fileIcon);
        g_fileIcon = nullptr;
        break;
    case WM_SIZE:
        if (wParam == SIZE_MINIMIZED)
            pauseAllSounds();
        else if (wParam == SIZE_RESTORED)
            resumeAllSounds();
        break;
    case WM_TIMER:
        if (wParam == kTickTimer) {
            callScriptFunction("on3SecTick", nullptr, false);
            return 0;
        }
        break;
    case WM_MOUSEMOVE:
        if (draggingWindow()) {
            POINT cursor{};
            GetCursorPos(&cursor);
            POINT& origin = dragOrigin();
            RECT box{};
            GetWindowRect(window, &box);
            MoveWindow(window, box.left + cursor.x - origin.x, box.top + cursor.y - origin.y, box.right - box.left,
                       box.bottom - box.top, TRUE);
            origin = cursor;
        }
        break;
    case kRunGuiTasksMessage:
        // Also inside modal loops, which dispatch this message but not the main loop's own pass.
        guiTasks().runAll();
        return 0;
    default:
        break;
    }
    BOOL handled = FALSE;
    const LRESULT result = HTMLayoutProcND(window, message, wParam, lParam, &handled);
    if (message == WM_DESTROY) {
        // The loop ends with the window, whoever else saw the message.
        setTaskWindow(nullptr);
        setLauncherWindow(nullptr);
        PostQuitMessage(0);
        return 0;
    }
    if (handled)
        return result;
    switch (message) {
    case WM_ERASEBKGND:
        return 1;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

UINT CALLBACK AppWindow::htmlLayoutNotify(UINT message, WPARAM, LPARAM lParam, LPVOID)
{
    AppWindow* instance = g_instance;
    VEL_ASSERT(instance);
    if (message != WM_NOTIFY || !lParam)
        return 0;
    auto* header = reinterpret_cast<NMHL_HEADER*>(lParam);
    switch (header->code) {
    case HL_LOAD_DATA:
        return instance->onLoadData(reinterpret_cast<NMHDR*>(lParam));
    case HL_DOCUMENT_COMPLETE:
        queueAttachBehavior(nullptr);
        return 0;
    case HL_ATTACH_BEHAVIOR:
        attachNamedBehavior(reinterpret_cast<NMHL_ATTACH_BEHAVIOR*>(lParam));
        return 0;
    default:
        return 0;
    }
}

UINT AppWindow::onLoadData(NMHDR* request)
{
    auto* load = reinterpret_cast<NMHL_LOAD_DATA*>(request);
    if (!load->uri)
        return HL_LOAD_DISCARD;
    const std::string path = wideToAnsi(load->uri);
    MemGeneralLoadCB* file = m_files.getFile(path.c_str());
    if (!file)
        return HL_LOAD_DISCARD;
    HTMLayoutDataReady(load->hdr.hwndFrom, load->uri, file->data(), static_cast<DWORD>(file->size()));
    return HL_LOAD_OK;
}

} // namespace launcher
