#include "client/ui/dlg/htmldlg.h"

#include "client/base/host.h"
#include "client/base/text/texttable.h"
#include "client/base/threads/mainthread.h"
#include "client/base/win/menu.h"
#include "client/base/win/msgbox.h"
#include "client/base/win/shape.h"
#include "client/ui/dlg/sink.h"
#include "client/ui/dom/dom.h"
#include "client/ui/engine/loader.h"
#include "client/ui/host.h"

#include <algorithm>
#include <optional>

namespace {

constexpr wchar_t kWindowClass[] = L"ktHTMLBasedDlg";
constexpr std::uint32_t kBaseStyle = 0x16C00000;   // WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION
constexpr std::uint32_t kBaseExStyle = 0x00000080; // WS_EX_TOOLWINDOW
constexpr UINT kEditCommandFirst = 121;
constexpr UINT kEditCommandLast = 125;

ATOM g_windowClass = 0;
HRGN g_corners[4] = {};

HINSTANCE moduleInstance()
{
    return GetModuleHandleW(nullptr);
}

// The corner region grown from 96 DPI, where its bitmap is drawn, to the display's DPI, at which the engine draws the
// page's frame; the region given is deleted. A corner that cannot be scaled stays as it was.
HRGN scaledToDisplay(HRGN corner)
{
    const HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen)
        ReleaseDC(nullptr, screen);
    const DWORD size = corner ? GetRegionData(corner, 0, nullptr) : 0;
    if (dpi <= 96 || size == 0)
        return corner;
    ktByteBuffer data(size);
    if (GetRegionData(corner, size, reinterpret_cast<RGNDATA*>(data.data())) != size)
        return corner;
    const float scale = static_cast<float>(dpi) / 96.0f;
    const XFORM stretch{scale, 0, 0, scale, 0, 0};
    const HRGN scaled = ExtCreateRegion(&stretch, size, reinterpret_cast<const RGNDATA*>(data.data()));
    if (!scaled)
        return corner;
    DeleteObject(corner);
    return scaled;
}

void cutWindowShape(HWND window)
{
    applyWindowRegion(window, g_corners[0], g_corners[1], g_corners[2], g_corners[3]);
}

// The work area of the monitor that holds most of the rectangle, or of the primary monitor.
RECT workAreaFor(const RECT& rect)
{
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (HMONITOR monitor = MonitorFromRect(&rect, MONITOR_DEFAULTTOPRIMARY); monitor && GetMonitorInfoW(monitor, &info))
        return info.rcWork;
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

SIZE cappedTo(SIZE size, const RECT& area)
{
    return SIZE{std::min<LONG>(size.cx, area.right - area.left), std::min<LONG>(size.cy, area.bottom - area.top)};
}

// The rectangle moved, as little as it takes, into the area; a rectangle larger than the area keeps its top left
// corner on the area's.
RECT movedInto(RECT rect, const RECT& area)
{
    const LONG dx = rect.right > area.right ? area.right - rect.right : 0;
    const LONG dy = rect.bottom > area.bottom ? area.bottom - rect.bottom : 0;
    OffsetRect(&rect, dx, dy);
    OffsetRect(&rect, rect.left < area.left ? area.left - rect.left : 0, rect.top < area.top ? area.top - rect.top : 0);
    return rect;
}

struct PlaceCheck {
    RECT page;
    bool fits = false;
};

BOOL CALLBACK checkMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    auto& check = *reinterpret_cast<PlaceCheck*>(data);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(monitor, &info))
        return TRUE;
    // The page (the window's shape cuts the system frame away) whole on the monitor, and its top clear of the
    // taskbar: a dialog snapped onto a monitor's edge counts.
    constexpr LONG kCaptionRoom = 24;
    const RECT& p = check.page;
    const RECT& m = info.rcMonitor;
    const RECT& work = info.rcWork;
    const bool onMonitor = p.left >= m.left && p.top >= m.top && p.right <= m.right && p.bottom <= m.bottom;
    const bool topShown =
        p.left >= work.left && p.right <= work.right && p.top >= work.top && p.top + kCaptionRoom <= work.bottom;
    check.fits = onMonitor && topShown;
    return check.fits ? FALSE : TRUE;
}

// Whether a window placed at this rectangle shows its page on some monitor's work area.
bool liesOnWorkArea(const RECT& window, std::uint32_t exStyle)
{
    const SIZE frame = windowSizeForClient(0, 0, exStyle);
    const int side = GetSystemMetrics(SM_CXFIXEDFRAME);
    const int bottom = GetSystemMetrics(SM_CYFIXEDFRAME);
    PlaceCheck check{
        RECT{window.left + side, window.top + frame.cy - bottom, window.right - side, window.bottom - bottom}};
    EnumDisplayMonitors(nullptr, nullptr, checkMonitor, reinterpret_cast<LPARAM>(&check));
    return check.fits;
}

// A stored coordinate that could be a place on some screen. Compared both ways: the stored value may be any int,
// INT_MIN among them, whose magnitude no int holds.
constexpr bool withinReach(int coordinate)
{
    constexpr int kFarOff = 1 << 20;
    return coordinate > -kFarOff && coordinate < kFarOff;
}

// The snap request that sendSnapRequest has outstanding on this thread, and the window it went to.
struct OutstandingSnap {
    HWND window = nullptr;
    LPARAM request = 0;
};
thread_local OutstandingSnap t_snap;

bool isOutstandingSnapRequest(HWND window, LPARAM request)
{
    // A message sent from another thread never matches: the outstanding request is this thread's.
    return request != 0 && t_snap.window == window && t_snap.request == request && !InSendMessage();
}

} // namespace

int captionHeight(std::uint32_t exStyle)
{
    return GetSystemMetrics((exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
}

int taskbarCaptionGrowth()
{
    return captionHeight(0) - captionHeight(WS_EX_TOOLWINDOW);
}

SIZE windowSizeForClient(std::int32_t width, std::int32_t height, std::uint32_t exStyle)
{
    return SIZE{width + 2 * GetSystemMetrics(SM_CXFIXEDFRAME),
                height + 2 * GetSystemMetrics(SM_CYFIXEDFRAME) + captionHeight(exStyle)};
}

ktHTMLBasedDlg::ktHTMLBasedDlg(const ktTextId* idTable, std::int32_t idCount, std::uint32_t flags)
    : m_flags(flags), m_idTable(idTable), m_idCount(idCount)
{}

ktHTMLBasedDlg::~ktHTMLBasedDlg()
{
    if (!(m_flags & DLG_MODAL) && m_window) {
        m_result = DLG_RESULT_CANCEL;
        m_ending = true;
        SendMessageW(m_window, WM_CLOSE, 0, 0);
    }
    delete m_sink;
}

bool ktHTMLBasedDlg::loadHttpData(const ktWString&)
{
    return false;
}

bool ktHTMLBasedDlg::registerWindowClass()
{
    if (g_windowClass)
        return true;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = moduleInstance();
    windowClass.hIcon = iconById(0);
    windowClass.hIconSm = iconById(0);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kWindowClass;
    g_windowClass = RegisterClassExW(&windowClass);
    return g_windowClass != 0;
}

void ktHTMLBasedDlg::loadDialogCornerBitmaps()
{
    applySkinShape(g_corners[0], g_corners[1], g_corners[2], g_corners[3]);
    for (HRGN& corner : g_corners)
        corner = scaledToDisplay(corner);
}

void ktHTMLBasedDlg::freeDialogCornerBitmaps()
{
    for (HRGN& corner : g_corners) {
        if (corner)
            DeleteObject(corner);
        corner = nullptr;
    }
}

std::int32_t ktHTMLBasedDlg::open(HWND owner, const ktWString& caption, const ktWString& document)
{
    m_document = document;
    m_result = DLG_RESULT_FAILED;
    if (!registerWindowClass())
        return DLG_RESULT_FAILED;
    if (!(m_flags & DLG_MODAL) && m_window) {
        SetForegroundWindow(m_window);
        return m_result;
    }

    // A window that must never take the focus is shown only once it exists, without activation: a window manager
    // may activate a window created visible, whatever its extended style says.
    const std::uint32_t exStyle = getExStyle();
    const bool noActivate = (exStyle & WS_EX_NOACTIVATE) && (getStyle() & WS_VISIBLE);
    const std::uint32_t style = noActivate ? (getStyle() & ~static_cast<std::uint32_t>(WS_VISIBLE)) : getStyle();
    HWND window = CreateWindowExW(exStyle, kWindowClass, caption.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, moduleInstance(), this);
    if (!window)
        return DLG_RESULT_FAILED;
    m_window = window;
    if (noActivate)
        ShowWindow(window, SW_SHOWNOACTIVATE);

    arrangeOpenDialogs();
    if ((m_flags & DLG_BRING_TO_FRONT) && (getStyle() & WS_VISIBLE))
        bringToFront();

    // Events raised while the page was being filled did not reach the dialog: the sink arrives only now.
    delete m_sink;
    m_sink = new ktDlgEventSink(this);
    attachDialogSink(m_window, *m_sink);

    if (!(m_flags & DLG_MODAL))
        return m_result;

    runModalLoop();
    if (owner && owner != GetDesktopWindow() && IsWindowVisible(owner))
        SetForegroundWindow(owner);
    return m_result;
}

void ktHTMLBasedDlg::runModalLoop()
{
    MSG message{};
    while (m_window) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            // The program is ending: the window goes, and the loops outside this one learn of the end as well.
            const int exitCode = got == 0 ? static_cast<int>(message.wParam) : 1;
            if (m_window)
                DestroyWindow(m_window);
            requestQuit();
            PostQuitMessage(exitCode);
            break;
        }
        if (message.message == WM_LBUTTONDOWN && !isOwnWindow(message.hwnd)) {
            bringToFront();
            shake();
        }
        if (!isInputForOtherWindow(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        runQueuedTasks();
        overlayRender();
    }
}

void ktHTMLBasedDlg::shake()
{
    RECT rect{};
    if (!m_window || !GetWindowRect(m_window, &rect))
        return;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const int offsets[3] = {10, -10, 0};
    for (int round = 0; round < 2; ++round) {
        for (int offset : offsets) {
            Sleep(50);
            pumpMessagesModal();
            if (!m_window)
                return;
            MoveWindow(m_window, rect.left + offset, rect.top, width, height, TRUE);
            overlayRender();
        }
    }
    pumpMessagesModal();
}

void ktHTMLBasedDlg::requestClose()
{
    if (!(m_flags & DLG_MODAL))
        endDialog(DLG_RESULT_CANCEL);
}

void ktHTMLBasedDlg::endDialog(std::int32_t code)
{
    m_result = code;
    if (m_window) {
        m_ending = true;
        SendMessageW(m_window, WM_CLOSE, 0, 0);
        m_ending = false;
    }
}

void ktHTMLBasedDlg::show()
{
    if (!m_window)
        return;
    ShowWindow(m_window, SW_SHOW);
    arrangeOpenDialogs();
    if ((getStyle() & WS_VISIBLE) && showsInOverlay())
        overlayAddWindow(m_window);
    if (m_flags & DLG_BRING_TO_FRONT)
        bringToFront();
}

void ktHTMLBasedDlg::hide()
{
    if (!m_window)
        return;
    ShowWindow(m_window, SW_HIDE);
    arrangeOpenDialogs();
    overlayRemoveWindow(m_window);
}

void ktHTMLBasedDlg::bringToFront()
{
    if (!m_window)
        return;
    if (overlayIsActive()) {
        overlayRaiseWindow(m_window);
        return;
    }
    SetWindowPos(m_window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
    SetWindowPos(m_window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
    const DWORD ownThread = GetCurrentThreadId();
    const DWORD foregroundThread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    const bool attach =
        foregroundThread && foregroundThread != ownThread && AttachThreadInput(ownThread, foregroundThread, TRUE);
    BringWindowToTop(m_window);
    SetForegroundWindow(m_window);
    SetFocus(m_window);
    if (attach)
        AttachThreadInput(ownThread, foregroundThread, FALSE);
}

bool ktHTMLBasedDlg::isVisible() const
{
    return m_window && (GetWindowLongW(m_window, GWL_STYLE) & WS_VISIBLE);
}

void ktHTMLBasedDlg::warnAndFocus(const ktWString& text, ktTextId caption, ktTextId focus)
{
    showWarningText(text, caption, 0);
    if (toNumber(focus) != 0)
        focusElement(m_window, focus);
}

void ktHTMLBasedDlg::warnByIdAndFocus(ktTextId text, ktTextId caption, ktTextId focus)
{
    showWarning(text, caption, 0);
    if (toNumber(focus) != 0)
        focusElement(m_window, focus);
}

void ktHTMLBasedDlg::growToFitDocument()
{
    fitToDocument(false);
}

void ktHTMLBasedDlg::fitHeightToDocument()
{
    fitToDocument(true);
}

void ktHTMLBasedDlg::fitToDocument(bool exactHeight)
{
    RECT client{};
    RECT rect{};
    if (!m_window || !GetClientRect(m_window, &client) || !GetWindowRect(m_window, &rect))
        return;
    std::int32_t width = client.right;
    std::int32_t height = exactHeight ? 1 : client.bottom;
    getDocumentMinSize(m_window, width, height);
    if (width == client.right && height == client.bottom)
        return;
    // The growth makes room for the localized texts, never beyond the work area: what is larger than that scrolls
    // inside its own element.
    const RECT area = workAreaFor(rect);
    const SIZE size = cappedTo(
        SIZE{rect.right - rect.left + (width - client.right), rect.bottom - rect.top + (height - client.bottom)}, area);
    const RECT placed = movedInto(RECT{rect.left, rect.top, rect.left + size.cx, rect.top + size.cy}, area);
    const bool moves = placed.left != rect.left || placed.top != rect.top;
    SetWindowPos(m_window, nullptr, placed.left, placed.top, size.cx, size.cy,
                 (moves ? 0u : static_cast<UINT>(SWP_NOMOVE)) | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ktHTMLBasedDlg::onSize()
{
    if (m_window)
        cutWindowShape(m_window);
}

bool ktHTMLBasedDlg::isInputForOtherWindow(const MSG& message)
{
    return !isOwnWindow(message.hwnd) && message.message >= WM_LBUTTONDOWN && message.message <= 0x20D;
}

bool ktHTMLBasedDlg::isOwnWindow(HWND hwnd) const
{
    // The windows that the dialog owns are part of it: the page's open drop-down list is one, and a press on it
    // must choose, not shake the dialog.
    for (HWND window = hwnd; window; window = GetWindow(window, GW_OWNER))
        if (window == m_window)
            return true;
    return false;
}

std::uint32_t ktHTMLBasedDlg::getStyle()
{
    return kBaseStyle;
}

std::uint32_t ktHTMLBasedDlg::getExStyle()
{
    return kBaseExStyle;
}

ktWString ktHTMLBasedDlg::getName()
{
    return {};
}

LRESULT CALLBACK ktHTMLBasedDlg::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null until WM_CREATE has run.
    auto* dialog = reinterpret_cast<ktHTMLBasedDlg*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // A drag measures from where the pointer was when the message was made, not from where it is by now.
    std::optional<ktMessageCursorScope> cursorScope;
    if (message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP || message == WM_LBUTTONDBLCLK)
        cursorScope.emplace(window, lParam);

    switch (message) {
    case WM_MOUSEMOVE:
        if (dialog && ktDlgEventSink::isMoving())
            dialog->onMoveStep();
        break;
    case WM_CAPTURECHANGED:
        ktDlgEventSink::stopMoving();
        break;
    case WM_TIMER:
        if (dialog && dialog->restoreHeldPlace(wParam))
            return 0;
        if (dialog)
            dialog->onTimer(wParam);
        break;
    case WM_SIZE:
        if (dialog) {
            dialog->checkHeldPlace();
            dialog->onSize();
        }
        break;
    case WM_COMMAND:
        if (dialog)
            dialog->onCommand(LOWORD(wParam));
        break;
    case WM_SHOWWINDOW:
        if (dialog)
            dialog->onShowWindow(wParam != 0);
        break;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE)
            overlayRaiseWindow(window);
        break;
    case WM_SETTEXT:
        if (lParam)
            setElementText(window, "DLG_CAPTION"_id, ktWString(reinterpret_cast<const wchar_t*>(lParam)));
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_KT_SNAP_RECT:
        if (!dialog || !(dialog->m_flags & DLG_SNAP) || !isOutstandingSnapRequest(window, lParam))
            return 1;
        return dialog->onSnapRect(wParam, reinterpret_cast<ktSnapRequest*>(lParam));
    default:
        break;
    }

    if (message >= 0x8000 && dialog)
        dialog->onAppMessage(message, wParam, lParam);

    BOOL handled = FALSE;
    const LRESULT engine = callHtmlLayoutProc(window, message, wParam, lParam, handled);
    if (handled)
        return engine;

    switch (message) {
    case WM_ERASEBKGND:
        return 1;
    case WM_CREATE:
        static_cast<ktHTMLBasedDlg*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams)->onCreate(window);
        return 0;
    case WM_NCDESTROY:
        if (dialog) {
            ktOpenDialogList::erase(dialog);
            // May delete the dialog: nothing of it is touched afterwards.
            dialog->savePosition();
        }
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) >= kEditCommandFirst && LOWORD(wParam) <= kEditCommandLast)
            routeEditCommand(window, LOWORD(wParam));
        return 0;
    case WM_CLOSE:
        if (dialog && !dialog->m_ending && !dialog->onSystemClose())
            return 0;
        if (dialog)
            overlayRemoveWindow(window);
        return DefWindowProcW(window, message, wParam, lParam);
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

LRESULT sendSnapRequest(HWND window, WPARAM edges, ktSnapRequest& request)
{
    const OutstandingSnap outer = t_snap;
    t_snap = {window, reinterpret_cast<LPARAM>(&request)};
    const LRESULT answer = SendMessageW(window, WM_KT_SNAP_RECT, edges, t_snap.request);
    t_snap = outer;
    return answer;
}

void ktHTMLBasedDlg::onCreate(HWND window)
{
    m_window = window;
    bindHtmlNotifications(window, (m_flags & DLG_LOADS_HTTP) ? this : nullptr);
    // A page that cannot be loaded leaves the window empty; the dialog still works.
    loadDialogDocument(window, m_document);

    std::int32_t width = 0;
    std::int32_t height = 0;
    if (sizeWindowToDocument(window, width, height) && width >= 1 && height >= 1) {
        const std::uint32_t exStyle = getExStyle();
        SIZE size = windowSizeForClient(width, height, exStyle);
        int x = (GetSystemMetrics(SM_CXSCREEN) - size.cx) / 2;
        int y = (GetSystemMetrics(SM_CYSCREEN) - size.cy) / 2;
        if (HWND parent = GetParent(window)) {
            POINT origin{0, 0};
            ClientToScreen(parent, &origin);
            x -= origin.x;
            y -= origin.y;
        }
        bool placeStored = false;
        int storedX = x;
        int storedY = y;
        const ktWString name = getName();
        if (!name.empty()) {
            placeStored = (m_flags & DLG_REMEMBER_POSITION) && uiSettings().loadWindowPos(name, storedX, storedY, x, y);
            int savedWidth = size.cx;
            int savedHeight = size.cy;
            if ((m_flags & DLG_REMEMBER_SIZE) &&
                uiSettings().loadWindowSize(name, savedWidth, savedHeight, size.cx, size.cy)) {
                // The saved size is the whole window; the page's minimum is measured without frame and caption.
                const SIZE frame = windowSizeForClient(0, 0, exStyle);
                std::int32_t clientWidth = savedWidth - frame.cx;
                std::int32_t clientHeight = savedHeight - frame.cy;
                getDocumentMinSize(window, clientWidth, clientHeight);
                size = windowSizeForClient(clientWidth, clientHeight, exStyle);
            }
        }
        // No window is larger than the work area, nor placed off it. A stored place is kept only where the window
        // then lies on a work area; otherwise (a monitor since removed, a damaged value) it opens centred.
        const RECT area = workAreaFor(RECT{x, y, x + 1, y + 1});
        size = cappedTo(size, area);
        const RECT centred = movedInto(RECT{x, y, x + size.cx, y + size.cy}, area);
        x = centred.left;
        y = centred.top;
        if (placeStored && withinReach(storedX) && withinReach(storedY) &&
            liesOnWorkArea(RECT{storedX, storedY, storedX + size.cx, storedY + size.cy}, exStyle)) {
            x = storedX;
            y = storedY;
        }
        MoveWindow(window, x, y, size.cx, size.cy, FALSE);
        cutWindowShape(window);

        const int length = GetWindowTextLengthW(window);
        ktWString title(static_cast<std::size_t>(length), L'\0');
        if (length > 0)
            GetWindowTextW(window, title.data(), length + 1);
        setElementText(window, "DLG_CAPTION"_id, title);
    }

    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    for (std::int32_t i = 0; m_idTable && i < m_idCount; ++i)
        setElementText(window, m_idTable[i], lookupText(m_idTable[i]));
    m_result = DLG_RESULT_CANCEL;
    onInitDialog();
    // The size was measured on the page's own texts; the localized ones and what onInitDialog filled in may need
    // more room.
    growToFitDocument();
    // The keyboard works from the first moment: a dialog that chose no field starts at its first control. A popup
    // takes no keys.
    if (!(m_flags & DLG_POPUP))
        focusFirstControl(window);
    ktOpenDialogList::insert(this);
    if ((getStyle() & WS_VISIBLE) && showsInOverlay())
        overlayAddWindow(window);
}

void ktHTMLBasedDlg::savePosition()
{
    const ktWString name = getName();
    RECT rect{};
    if (!name.empty() && GetWindowRect(m_window, &rect)) {
        // The taskbar button made the caption taller and the window higher; what is kept is the window as it opens,
        // so that its page comes back where it was.
        if ((GetWindowLongW(m_window, GWL_EXSTYLE) & WS_EX_APPWINDOW) && !(getExStyle() & WS_EX_APPWINDOW))
            rect.top += taskbarCaptionGrowth();
        if (m_flags & DLG_REMEMBER_POSITION)
            uiSettings().saveWindowPos(name, rect.left, rect.top);
        if (m_flags & DLG_REMEMBER_SIZE)
            uiSettings().saveWindowSize(name, rect.right - rect.left, rect.bottom - rect.top);
    }
    m_window = nullptr;
    onDestroyed();
}
