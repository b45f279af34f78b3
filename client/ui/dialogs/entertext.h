// Two small modal dialogs: one line of text under a localized prompt (a channel's password), and the fatal-error
// report that the user may send.
#pragma once

#include "client/ui/dlg/htmldlg.h"

class ktEnterTextDlg : public ktHTMLBasedDlg {
public:
    ktEnterTextDlg(ktTextId promptId, const wchar_t* initialText);

    void onInitDialog() override;
    void onButtonClick(ktTextId id) override;
    bool showsInOverlay() override { return true; }

    ktTextId promptId;
    ktWString text;
};

class ktFatalErrorDlg : public ktHTMLBasedDlg {
public:
    ktFatalErrorDlg(const wchar_t* report, bool offerEmail);

    void onInitDialog() override;
    void onButtonClick(ktTextId id) override;

    ktWString report;
    bool offerEmail;
    bool attachEmail = false;
};
