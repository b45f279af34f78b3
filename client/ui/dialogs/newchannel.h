// The dialog in which the user names a new chat channel and, optionally, its password.
#pragma once

#include "client/ui/dlg/htmldlg.h"

class ktNewChannelDlg : public ktHTMLBasedDlg {
public:
    ktNewChannelDlg();

    void onInitDialog() override;
    void onButtonClick(ktTextId id) override;

    // Latin letters, digits and "_" only.
    static bool isValidChannelName(const ktWString& name);

    ktWString channel;
    ktWString channelPassword;
};
