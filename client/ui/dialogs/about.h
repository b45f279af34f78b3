// The about window: the program's name and version, the site link, and the notices of the components it uses.
#pragma once

#include "client/ui/dlg/htmldlg.h"

class ktAboutDlg : public ktHTMLBasedDlg {
public:
    ktAboutDlg();

    void onInitDialog() override;
    void onButtonClick(ktTextId id) override;
};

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
