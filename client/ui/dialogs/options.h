// The settings dialog: start with Windows, the popups' corner, the proxy, presence and chat options. It reads the
// settings when the page opens and writes them only on OK.
#pragma once

#include "client/ui/dlg/htmldlg.h"

class ktOptionsDlg : public ktHTMLBasedDlg {
public:
    ktOptionsDlg();

    void onInitDialog() override;
    void onButtonClick(ktTextId id) override;
    void onButtonStateChanged(ktTextId id) override;

    // The proxy address split into server and port: the port after the first ':', or none.
    static void splitProxyAddress(const ktWString& address, ktWString& server, bool& hasPort, std::int32_t& port);

    std::int32_t proxyMode() const { return m_proxyMode; }

private:
    void finish(std::int32_t code);
    void enableCustomProxy(bool enabled);

    std::int32_t m_proxyMode = 0;
};
