// The dialog's own handler on the root element of its page: it sees the sinking and the bubbling phase of every
// element's events and turns them into the dialog's operations. It also keeps the moving state of a drag by the page
// background, shared by all dialogs.
#pragma once

#include "client/ui/dlg/htmldlg.h"

#include "platform/htmlkit/eventhandler.h"

class ktDlgEventSink : public htmlEventHandler {
public:
    explicit ktDlgEventSink(ktHTMLBasedDlg* dialog);

    bool onBehaviorEvent(HELEMENT element, HELEMENT target, HELEMENT source, UINT code, UINT_PTR reason) override;
    bool onMouse(HELEMENT element, HELEMENT target, UINT code, POINT position, UINT buttons, UINT keys) override;
    bool onKey(HELEMENT element, HELEMENT target, UINT code, UINT key, UINT keys) override;
    bool onTimer(HELEMENT element) override;

    static bool isMoving();
    static void startMoving();
    static void stopMoving();
    static POINT& reference();

private:
    ktHTMLBasedDlg* m_dialog; // not owned; the dialog owns the sink
};

// The list an option belongs to, with the list's id text and the option's value; none for an element that is no
// option of a selection list.
struct ktOptionHit {
    HELEMENT list = nullptr;
    const wchar_t* listId = nullptr;
    const wchar_t* value = nullptr;
};
bool findOptionUnderMouse(HELEMENT element, ktOptionHit& hit);
