// The progress window of long operations: a bar and one line of text.
#pragma once

#include "client/ui/dlg/htmldlg.h"

// The progress window of long operations. Direct mode: driven on the UI thread, drawn at once. Queued mode: any
// thread may report; each update reaches the page through the main-thread queue.
class ktProgressDlg : public ktHTMLBasedDlg {
public:
    explicit ktProgressDlg(bool direct);

    void setProgress(std::int32_t value, const ktWString& comment);

    bool direct() const { return m_direct; }

private:
    bool m_direct;
};

// The drawing step of both modes; UI thread.
void renderProgress(HWND window, ktTextId barId, ktTextId textId, std::int32_t value, const ktWString& comment);
