#include "client/ui/popups/popup.h"

#include "client/base/text/texttable.h"
#include "client/ui/dom/dom.h"
#include "client/ui/entry.h"
#include "client/ui/host.h"

#include <list>

namespace {

constexpr std::uint32_t kTop = 0x01;
constexpr std::uint32_t kRight = 0x10;
constexpr std::uint32_t kDisplayMs = 5000;

using PopupQueue = std::list<ktPopupDlg*, ktAllocator<ktPopupDlg*>>;

PopupQueue& popupQueue()
{
    static PopupQueue queue;
    return queue;
}

std::uint32_t elapsedSince(std::uint32_t stamp, std::uint32_t now)
{
    const std::uint32_t elapsed = now - stamp;
    return now < stamp ? elapsed - 1 : elapsed;
}

} // namespace

std::uint32_t popupCornerFor(std::uint32_t popupsPos)
{
    switch (popupsPos) {
    case 0:
        return popupCornerFromTaskbar();
    case 2:
        return kRight;
    case 3:
        return 0;
    case 4:
        return kTop;
    default:
        return kTop | kRight;
    }
}

std::uint32_t popupCornerFromTaskbar()
{
    HWND taskbar = FindWindowW(L"Shell_TrayWnd", nullptr);
    HWND area = taskbar ? FindWindowExW(taskbar, nullptr, L"TrayNotifyWnd", nullptr) : nullptr;
    HWND clock = area ? FindWindowExW(area, nullptr, L"TrayClockWClass", nullptr) : nullptr;
    HWND reference = clock ? clock : (area ? area : taskbar);
    RECT rect{};
    if (!reference || !GetWindowRect(reference, &rect))
        return kTop | kRight;
    std::uint32_t corner = 0;
    const LONG horizontal = (GetWindowLongW(reference, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) ? rect.left : rect.right;
    if (horizontal > GetSystemMetrics(SM_CXSCREEN) / 2)
        corner |= kRight;
    if (rect.bottom + (rect.bottom - rect.top) / 2 < GetSystemMetrics(SM_CYSCREEN) / 2)
        corner |= kTop;
    return corner;
}

ktPopupDlg::ktPopupDlg(std::uint32_t flags)
    : ktHTMLBasedDlg(nullptr, 0, flags | DLG_POPUP), m_stamp(GetTickCount()),
      m_corner(popupCornerFor(uiSettings().read().popupsPos))
{}

ktPopupDlg::~ktPopupDlg()
{
    PopupQueue& queue = popupQueue();
    const bool wasHead = !queue.empty() && queue.front() == this;
    queue.remove(this);
    if (wasHead)
        showPopupQueueHead();
}

void ktPopupDlg::requestClose()
{
    m_result = 0;
    if (window())
        PostMessageW(window(), WM_CLOSE, 0, 0);
}

void ktPopupDlg::onInitDialog()
{
    placeInCorner();
}

void ktPopupDlg::onDestroyed()
{
    delete this;
}

bool ktPopupDlg::onElementTimer()
{
    return onTick();
}

std::uint32_t ktPopupDlg::getStyle()
{
    return 0x96C00000; // WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION
}

std::uint32_t ktPopupDlg::getExStyle()
{
    // Inside a game the overlay draws the popup; on the desktop it stays above every window. It never activates.
    return overlayIsActive() ? 0x08000080 : 0x08000088;
}

void ktPopupDlg::placeInCorner()
{
    // Placed by its final size: the texts are in by now.
    growToFitDocument();
    const int marginX = 2 * GetSystemMetrics(SM_CXICON);
    const int marginY = 2 * GetSystemMetrics(SM_CYICON);
    RECT rect{};
    GetWindowRect(window(), &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    int x = marginX;
    int y = marginY;
    if (!(m_corner & kTop))
        y = GetSystemMetrics(SM_CYSCREEN) - (marginY + height);
    if (m_corner & kRight)
        x = GetSystemMetrics(SM_CXSCREEN) - (marginX + width);
    SetWindowPos(window(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_state = Shown;
    setDocumentTimer(window(), 100);
    m_stamp = GetTickCount();
}

bool ktPopupDlg::onTick()
{
    const std::uint32_t now = GetTickCount();
    switch (m_state) {
    case Shown:
        m_state = Displaying;
        m_stamp = now;
        break;
    case Displaying:
        if (elapsedSince(m_stamp, now) > kDisplayMs) {
            m_state = Closing;
            m_stamp = now;
        }
        break;
    case Closing:
        m_state = Closed;
        m_stamp = now;
        requestClose();
        break;
    case Closed:
        break;
    }
    return m_state != Closed;
}

void enqueuePopup(ktPopupDlg* popup)
{
    PopupQueue& queue = popupQueue();
    const bool wasEmpty = queue.empty();
    queue.push_back(popup);
    if (wasEmpty)
        showPopupQueueHead();
}

void showPopupQueueHead()
{
    PopupQueue& queue = popupQueue();
    if (queue.empty())
        return;
    ktPopupDlg* head = queue.front();
    // A popup that cannot ask for its showing would block every later one: it goes, and its destructor asks the next.
    if (!head->requestShow())
        delete head;
}

std::size_t queuedPopupCount()
{
    return popupQueue().size();
}

bool handlePopupMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    ktTextId caption{};
    const wchar_t* page = nullptr;
    switch (message) {
    case WM_KT_ACHIEVEMENT_POPUP:
        caption = "CAPTION_ACHIEVEMENT"_id;
        page = L"dlg_achievement.htm";
        break;
    case WM_KT_USER_ONLINE_POPUP:
        caption = wParam ? "CAPTION_USER_ONLINE"_id : "CAPTION_USER_OFFLINE"_id;
        page = L"dlg_user_online.htm";
        break;
    case WM_KT_CONNECTION_POPUP:
        caption = "CAPTION_CONNECTION"_id;
        page = L"dlg_connection.htm";
        break;
    default:
        return false;
    }
    openPopup(reinterpret_cast<ktPopupDlg*>(lParam), lookupText(caption), page);
    return true;
}
