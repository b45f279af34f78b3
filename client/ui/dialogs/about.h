// The about window: the program's name and version, the site link, and the notices of the components it uses.
#pragma once

#include "client/ui/dlg/htmldlg.h"

class ktAboutDlg : public ktHTMLBasedDlg {
public:
    ktAboutDlg();

    void onInitDialog() override;
    void onButtonClick(ktTextId id) override;
};
