// The friends and profile dialogs' view of the application's two user maps, each read under its own lock.
#pragma once

#include "client/ui/host.h"
#include "client/web/friends.h"

class ktFriendMapView : public ktUserMapView {
public:
    explicit ktFriendMapView(ktLockedContainer<ktFriendMap>& map) : m_map(map) {}

    ktUserRows copyRows() const override;
    bool findUser(std::int64_t id, ktUserRow& row) const override;

    // True when the user's presence values hold "_ktclient_in_chat".
    static bool isInChat(const ktFriend& user);

private:
    ktLockedContainer<ktFriendMap>& m_map;
};
