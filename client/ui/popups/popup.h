// Notification popups: small pages in a corner of the screen that show for about five seconds, never take the focus,
// and delete themselves. One is shown at a time; the others wait in the popup queue. UI thread only: a worker that
// learns of a popup hands its construction to the UI thread.
#pragma once

#include "client/ui/dlg/htmldlg.h"

#include <cstdint>

// The main window's private messages that open a popup; LPARAM is the popup.
inline constexpr UINT WM_KT_ACHIEVEMENT_POPUP = 0x8004;
inline constexpr UINT WM_KT_USER_ONLINE_POPUP = 0x8005;
inline constexpr UINT WM_KT_CONNECTION_POPUP = 0x8006;

class ktPopupDlg : public ktHTMLBasedDlg {
public:
    enum DisplayState : std::int32_t { Shown = 0, Displaying = 1, Closing = 2, Closed = 3 };

    explicit ktPopupDlg(std::uint32_t flags);
    ~ktPopupDlg() override;

    void requestClose() override;
    void onInitDialog() override;
    void onDestroyed() override;
    bool onElementTimer() override;
    std::uint32_t getStyle() override;
    std::uint32_t getExStyle() override;
    bool showsInOverlay() override { return true; }
    // Asks the main window to open the popup, at once or after fetching its data; false when that could not start.
    virtual bool requestShow() { return false; }

    // Corner placement and the display timer; the derived popups call it from their own onInitDialog.
    void placeInCorner();
    // One 100 ms step of the display states; false once the popup is closed.
    bool onTick();

private:
    DisplayState m_state = Shown;
    std::uint32_t m_stamp;
    std::uint32_t m_corner; // 0x01 top (else bottom), 0x10 right (else left)
};

// The corner bits of a popups_pos setting; 0 asks the taskbar's clock.
std::uint32_t popupCornerFor(std::uint32_t popupsPos);
std::uint32_t popupCornerFromTaskbar();

// Appends the popup; when the queue was empty it is asked to show at once.
void enqueuePopup(ktPopupDlg* popup);
// Asks the head to show; a popup that cannot be shown is deleted and the next one asked.
void showPopupQueueHead();
std::size_t queuedPopupCount();
