// A service user's public profile: nick, avatar, class, name, location, motto, home page and achievements, with
// buttons to befriend, block or remove the user and to open the user's page on the site. The rest of the profile
// is fetched on a worker while the dialog shows the nick.
#pragma once

#include "client/base/text/replyfields.h"
#include "client/ui/dlg/htmldlg.h"
#include "client/ui/host.h"
#include "client/ui/popups/requests.h"
#include "client/web/http_request.h"

class ktProfileDlg : public ktHTMLBasedDlg, public ktWebReplyListener {
public:
    ktProfileDlg(const ktWString& nick, const ktWString& titleId, const ktUserMapView* friends,
                 const ktUserMapView* blacklist);
    ~ktProfileDlg() override;

    bool loadHttpData(const ktWString& url) override;
    void onInitDialog() override;
    void onDestroyed() override;
    void onAppMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onButtonClick(ktTextId id) override;
    bool isInputForOtherWindow(const MSG& message) override;
    bool showsInOverlay() override { return true; }

    void onStart(const ktString&) override {}
    void onReply(const ktString& url, const ktByteBuffer& reply) override;
    void onFinish(const ktString& url) override;
    ktProgressCallback progressCallback() override { return nullptr; }

    // Shows a parsed reply; the same as the reply's message does.
    void showFields(const ktReplyFields& fields);
    // The link address of a home page: "http://" in front unless it already names http or https, in any case.
    static ktWString homePageLink(const ktWString& value);
    // The text id of a user class, or none.
    static bool userClassText(const ktWString& level, ktTextId& text);

    std::int64_t userId() const { return m_userId; }

private:
    void updateFriendButtons();
    void openProfileOnSite();
    static std::uint32_t fetchProfileDataTask(void* argument);

    ktWString m_nick;
    ktWString m_titleId;
    const ktUserMapView* m_friends;
    const ktUserMapView* m_blacklist;
    std::int64_t m_userId = 0;
    ktPendingRequests m_requests;
};
