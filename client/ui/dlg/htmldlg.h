// The base of every window that shows an HTML page: the dialogs and the notification popups. It owns the window,
// loads the page from the program's resources, turns engine events and window messages into calls of its virtual
// operations, runs the modal loop, keeps the dialog in the open-dialog list and in the game overlay, and remembers
// its place. Derived dialogs override the operations; they never subclass the window. UI thread only.
#pragma once

#include <windows.h>

#include "client/base/strings.h"
#include "client/base/text/textid.h"
#include "platform/html/include/htmlayout.h"

#include <cstdint>

class ktDlgEventSink;

// Behaviour bits of a dialog, fixed by the derived class.
inline constexpr std::uint32_t DLG_MODAL = 0x01;
inline constexpr std::uint32_t DLG_BRING_TO_FRONT = 0x02;
inline constexpr std::uint32_t DLG_REMEMBER_POSITION = 0x04;
inline constexpr std::uint32_t DLG_REMEMBER_SIZE = 0x08;
inline constexpr std::uint32_t DLG_SNAP = 0x10;
inline constexpr std::uint32_t DLG_LOADS_HTTP = 0x20;
inline constexpr std::uint32_t DLG_POPUP = 0x40;

// Dialog results: the accepting button gives 1, cancelling and any other close 2; -1 while opening or on failure.
inline constexpr std::int32_t DLG_RESULT_FAILED = -1;
inline constexpr std::int32_t DLG_RESULT_OK = 1;
inline constexpr std::int32_t DLG_RESULT_CANCEL = 2;

// Private messages of dialog windows.
inline constexpr UINT WM_KT_SNAP_RECT = 0x8008;
inline constexpr UINT WM_KT_PROFILE_DATA = 0x800F;

// The first four values of a snap request: the cursor's movement and the reference point, which the dialog moves
// when it snaps. The proposed window rectangle follows.
struct ktSnapRequest {
    std::int32_t dx;
    std::int32_t dy;
    std::int32_t refX;
    std::int32_t refY;
    RECT proposed;
};

// The dialog's own frame asks its window to snap a drag step: the request is sent on the window's thread, and the
// window takes lParam as a request only while this call has that one outstanding. Any other WM_KT_SNAP_RECT, which
// any program may post with any value, is answered 1 (nothing snapped) and names no request.
LRESULT sendSnapRequest(HWND window, WPARAM edges, ktSnapRequest& request);

class ktHTMLBasedDlg {
public:
    ktHTMLBasedDlg(const ktTextId* idTable, std::int32_t idCount, std::uint32_t flags);

    // True when the dialog takes over that "http://" request of its page and delivers the data later.
    virtual bool loadHttpData(const ktWString& url);
    virtual ~ktHTMLBasedDlg();
    // Creates the window; a modal dialog returns when it ends, with its result.
    virtual std::int32_t open(HWND owner, const ktWString& caption, const ktWString& document);
    virtual void requestClose();
    virtual void show();
    virtual void hide();
    virtual void onInitDialog() {}
    virtual void onDestroyed() {}
    // A close that the system asked for (Alt+F4, the system menu), not the dialog's own end: false keeps the window.
    virtual bool onSystemClose() { return true; }
    // False stops the page's timer.
    virtual bool onElementTimer() { return true; }
    virtual void onTimer(WPARAM) {}
    virtual void onCommand(std::uint32_t) {}
    virtual void onShowWindow(bool) {}
    virtual void onAppMessage(UINT, WPARAM, LPARAM) {}
    virtual void onButtonClick(ktTextId) {}
    virtual void onButtonStateChanged(ktTextId) {}
    virtual void onEditChanged(ktTextId) {}
    virtual void onSelectChanged(ktTextId) {}
    virtual void onPanelExpanded(ktTextId, const wchar_t*) {}
    // False consumes the key.
    virtual bool onKey(ktTextId, std::uint32_t, std::uint32_t) { return true; }
    virtual void onMouseDown(ktTextId, HELEMENT) {}
    virtual void onContextMenu(ktTextId, HELEMENT) {}
    virtual void onOptionContextMenu(ktTextId, const wchar_t*) {}
    virtual void onOptionClick(ktTextId, const wchar_t*) {}
    virtual void onOptionDoubleClick(ktTextId, const wchar_t*) {}
    virtual void onSize();
    // True when the modal loop should drop the message instead of dispatching it.
    virtual bool isInputForOtherWindow(const MSG& message);
    // The dialog's window, or a window that it owns.
    bool isOwnWindow(HWND hwnd) const;
    virtual std::uint32_t getStyle();
    virtual std::uint32_t getExStyle();
    // The name under which the place and size are remembered; empty for none.
    virtual ktWString getName();
    virtual bool showsInOverlay() { return false; }

    // Stores the result and closes the window.
    void endDialog(std::int32_t code);
    void bringToFront();
    bool isVisible() const;
    void warnAndFocus(const ktWString& text, ktTextId caption, ktTextId focus);
    void warnByIdAndFocus(ktTextId text, ktTextId caption, ktTextId focus);
    // Makes the window larger when its page now needs more room than it has (after showing another part).
    void growToFitDocument();
    // Gives the window the height its page needs now, taller or shorter, keeping its top edge where it is.
    void fitHeightToDocument();

    HWND window() const { return m_window; }
    std::int32_t result() const { return m_result; }
    std::uint32_t flags() const { return m_flags; }
    const ktWString& documentName() const { return m_document; }

    static bool registerWindowClass();
    // The shared corner shape of all dialog windows, built at start-up and freed at exit.
    static void loadDialogCornerBitmaps();
    static void freeDialogCornerBitmaps();

    // Moving, snapping and docking.
    void beginMove();
    void onMoveStep();
    bool snapMove(std::int32_t dx, std::int32_t dy);
    LRESULT onSnapRect(WPARAM edges, ktSnapRequest* request);
    RECT clientRectOf() const;
    void shake();
    // Keeps, for a moment, the place the window was given with its taskbar button: under some window managers the
    // change is answered with the size the window had before, which would leave the page shorter by the caption's
    // growth.
    void holdPlace();

protected:
    std::int32_t m_result = DLG_RESULT_FAILED;
    bool m_ending = false; // set while endDialog or the destructor closes the window

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void onCreate(HWND window);
    void savePosition();
    void runModalLoop();
    // The window as wide and tall as its page needs, no smaller than it is; with `exactHeight` shorter as well.
    void fitToDocument(bool exactHeight);
    bool snapToMonitorEdges(std::int32_t dx, std::int32_t dy, std::uint32_t edges, std::int32_t& refX,
                            std::int32_t& refY, RECT& snapped);
    // Called on every change of size while the place is held: a change back to the size before the button, wherever
    // it puts the window, is undone once the window has answered it.
    void checkHeldPlace();
    // True when `timer` was the one that puts the held place back.
    bool restoreHeldPlace(UINT_PTR timer);

    ktDlgEventSink* m_sink = nullptr;
    HWND m_window = nullptr;
    std::uint32_t m_flags;
    const ktTextId* m_idTable;
    std::int32_t m_idCount;
    ktVector<ktHTMLBasedDlg*> m_docked;
    ktWString m_document;
    RECT m_heldPlace{};
    DWORD m_heldSince = 0;
    bool m_holdingPlace = false;

    friend class ktDlgEventSink;
};

// The open dialogs, ordered by address; the list does not own them.
class ktOpenDialogList {
public:
    static void insert(ktHTMLBasedDlg* dialog);
    static void erase(ktHTMLBasedDlg* dialog);
    static bool contains(const ktHTMLBasedDlg* dialog);
};

// At most one visible dialog that is not a popup carries the taskbar button.
void arrangeOpenDialogs();
// The open dialogs other than `except` whose flags match `mask`: mode 0 any bit set, mode 1 no bit set.
ktVector<ktHTMLBasedDlg*> collectOpenDialogs(const ktHTMLBasedDlg* except, std::uint32_t mask, int mode);
ktHTMLBasedDlg* findOpenDialogByFlags(std::uint32_t mask, int mode);
ktHTMLBasedDlg* findOpenDialogByName(const ktWString& name);
bool isDialogOpen(const ktWString& name);
// Raises and shakes the first modal dialog; false when none is open.
bool shakeTopDialog();

// The height of the title bar under the dialog's extended style: the small caption of a tool window.
int captionHeight(std::uint32_t exStyle);
// How much taller the caption of a dialog that opened as a tool window grows when it takes the taskbar button.
int taskbarCaptionGrowth();
// The window size of a page of that size under the dialog's extended style.
SIZE windowSizeForClient(std::int32_t width, std::int32_t height, std::uint32_t exStyle);
