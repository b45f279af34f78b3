// The popup that tells that a friend has connected to the network or left it, with the friend's avatar.
#pragma once

#include "client/ui/popups/popup.h"

class ktUserOnlinePopup : public ktPopupDlg {
public:
    // Queues itself; shows at once when no other popup waits.
    ktUserOnlinePopup(const ktWString& nick, const ktWString& avatarPath, bool online);

    bool requestShow() override;
    void onInitDialog() override;

    // The line shown for a nick: the localized text with the nick, escaped, in place of its one "%s".
    static ktWString statusLine(const ktWString& nick, bool online);

private:
    ktWString m_nick;
    ktWString m_avatarPath;
    bool m_online;
};
