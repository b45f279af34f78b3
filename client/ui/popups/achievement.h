// The popup that announces an achievement a game has set: its picture, title and description, fetched from the
// service before the popup shows. Constructed on the UI thread; it owns itself from then on.
#pragma once

#include "client/ui/popups/popup.h"
#include "client/ui/popups/requests.h"
#include "client/web/http_request.h"

class ktAchievementPopup : public ktPopupDlg, public ktWebReplyListener {
public:
    // Queues itself; when no other popup waits, the fetch starts at once.
    ktAchievementPopup(const ktWString& titleId, const ktWString& achievementId);
    ~ktAchievementPopup() override;

    bool loadHttpData(const ktWString& url) override;
    void onInitDialog() override;
    void onDestroyed() override;
    bool requestShow() override;

    void onStart(const ktString&) override {}
    void onReply(const ktString& url, const ktByteBuffer& reply) override;
    void onFinish(const ktString& url) override;
    ktProgressCallback progressCallback() override { return nullptr; }

    // The fetch's reader: picture path, title and description, exactly three items.
    static bool readInfo(const ktByteBuffer& reply, ktWString& picture, ktWString& header, ktWString& description);

private:
    static std::uint32_t fetchAchievementInfo(void* popup);

    ktWString m_titleId;
    ktWString m_achievementId;
    ktWString m_language; // read on the UI thread, sent by the fetch
    ktWString m_imageUrl;
    ktWString m_header;
    ktWString m_description;
    ktPendingRequests m_requests;
};
