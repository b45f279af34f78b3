/*
 * Answers lookups in a locked user map with copied rows, so the lock is held only inside copyRows
 * and findUser and no reference into the map leaves them.
 */
#include "client/ui/dialogs/usermaps.h"

namespace {

const wchar_t kInChat[] = L"_ktclient_in_chat";

} // namespace

// The marker counts as a key of the status map itself or of any map nested in it.
bool ktFriendMapView::isInChat(const ktFriend& user)
{
    if (user.status.count(ktWString(kInChat)))
        return true;
    for (const auto& entry : user.status) {
        if (entry.second.count(ktWString(kInChat)))
            return true;
    }
    return false;
}

ktUserRows ktFriendMapView::copyRows() const
{
    ktUserRows rows;
    auto map = m_map.access();
    for (const auto& entry : *map)
        rows.push_back(ktUserRow{entry.first, entry.second.nick, isInChat(entry.second)});
    return rows;
}

bool ktFriendMapView::findUser(std::int64_t id, ktUserRow& row) const
{
    auto map = m_map.access();
    const auto found = map->find(id);
    // An unknown id leaves `row` untouched.
    if (found == map->end())
        return false;
    row = ktUserRow{found->first, found->second.nick, isInChat(found->second)};
    return true;
}
