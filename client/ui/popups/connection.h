// The popup that tells whether the service has become reachable or unreachable.
#pragma once

#include "client/ui/popups/popup.h"

class ktConnectionPopup : public ktPopupDlg {
public:
    // Queues itself; shows at once when no other popup waits.
    explicit ktConnectionPopup(bool online);

    bool requestShow() override;
    void onInitDialog() override;

private:
    bool m_online;
};
