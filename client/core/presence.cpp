#include "client/core/presence.h"

#include "client/base/threads/tasks.h"
#include "client/core/application.h"
#include "client/core/dialogs.h"

namespace {

constexpr ktTaskId kStatusTask = 0x20012;
constexpr ktTaskId kFriendsTask = 0x20005;
constexpr ktTaskId kRemoveByIdTask = 0x20022;
constexpr ktTaskId kAddByNickTask = 0x20023;
constexpr ktTaskId kBlacklistByNickTask = 0x20024;

// Clear keys left waiting by another account stay that account's: they move to the ended sessions' clears, so that
// the running session neither sends them under its own login nor drops one that it sets again.
void keepPendingWithTheirAccount(ktPresenceRegistry& registry)
{
    if (registry.pendingClears.empty())
        return;
    const ktCredentials current = getSettings().credentials();
    if (registry.pendingCredentials.login == current.login && registry.pendingCredentials.password == current.password)
        return;
    registry.endedClears.push_back({registry.pendingCredentials, std::move(registry.pendingClears)});
    registry.pendingClears.clear();
}

void afterChange(ktApplication& application)
{
    application.statusSendTimer.rearmTimer();
    sweepSessionRegistry();
}

// The set-status request takes the clear keys, or they wait for the next free task.
void send(ktPresenceRegistry& registry, const ktVector<ktWString>& keys, const ktVector<ktWString>& values,
          ktWStringSet clears)
{
    const ktCredentials credentials = getSettings().credentials();
    if (restartStatusTask(keys, values, clears, credentials)) {
        registry.pendingClears.clear();
        registry.sendWaiting = false;
        return;
    }
    registry.pendingClears = std::move(clears);
    registry.pendingCredentials = credentials;
    registry.sendWaiting = true;
}

std::int64_t findIdByNick(ktLockedContainer<ktFriendMap>& list, const ktWString& nick)
{
    std::int64_t id = 0;
    const ktFriendMap& users = list.lock();
    for (const auto& [userId, record] : users) {
        if (record.nick == nick) {
            id = userId;
            break;
        }
    }
    list.unlock();
    return id;
}

} // namespace

void ktPresenceRegistry::closeAll()
{
    for (const auto& entry : records) {
        if (entry.first != 0)
            CloseHandle(reinterpret_cast<HANDLE>(entry.first));
    }
    records.clear();
}

bool restartStatusTask(const ktVector<ktWString>& keys, const ktVector<ktWString>& values,
                       const ktWStringSet& clearKeys, const ktCredentials& credentials)
{
    if (keys.size() != values.size() || isTaskRunning(kStatusTask))
        return false;
    auto* request = new ktStatusRequest{keys, values, clearKeys, credentials.login, credentials.password};
    if (startTask(kStatusTask, setStatusTask, request))
        return true;
    delete request;
    return false;
}

void addStatusValue(const ktWString& key, const ktWString& value)
{
    ktApplication* application = getApplication();
    if (!application)
        return;
    ktPresenceRegistry& registry = application->presence;
    keepPendingWithTheirAccount(registry);
    ktPresenceRecord& own = registry.own();
    own.keys.push_back(key);
    own.values.push_back(value);
    // A key set again is no longer to be dropped.
    own.clearKeys.erase(key);
    registry.pendingClears.erase(key);
    afterChange(*application);
}

void removeStatusValue(const ktWString& key)
{
    ktApplication* application = getApplication();
    if (!application)
        return;
    dropOwnStatusValue(application->presence.own(), key);
    afterChange(*application);
}

void dropOwnStatusValue(ktPresenceRecord& own, const ktWString& key)
{
    for (size_t i = 0; i < own.keys.size(); ++i) {
        if (own.keys[i] == key) {
            own.keys.erase(own.keys.begin() + static_cast<std::ptrdiff_t>(i));
            own.values.erase(own.values.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    own.clearKeys.insert(key);
}

void sweepSessionRegistry()
{
    ktApplication* application = getApplication();
    ktSettings& settings = getSettings();
    if (!application || !settings.loggedIn || !settings.send_status)
        return;
    ktPresenceRegistry& registry = application->presence;
    keepPendingWithTheirAccount(registry);
    ktWStringSet clears = registry.pendingClears;
    for (auto it = registry.records.begin(); it != registry.records.end();) {
        if (it->first != 0 && WaitForSingleObject(reinterpret_cast<HANDLE>(it->first), 0) != WAIT_TIMEOUT) {
            CloseHandle(reinterpret_cast<HANDLE>(it->first));
            clears.insert(it->second.keys.begin(), it->second.keys.end());
            it = registry.records.erase(it);
            continue;
        }
        ++it;
    }
    ktVector<ktWString> keys;
    ktVector<ktWString> values;
    for (auto& [handle, record] : registry.records) {
        keys.insert(keys.end(), record.keys.begin(), record.keys.end());
        values.insert(values.end(), record.values.begin(), record.values.end());
        clears.insert(record.clearKeys.begin(), record.clearKeys.end());
        record.clearKeys.clear();
    }
    if (keys.empty() && clears.empty() && registry.records.empty())
        return;
    send(registry, keys, values, std::move(clears));
}

void flushPendingClears()
{
    ktApplication* application = getApplication();
    if (!application || isTaskRunning(kStatusTask))
        return;
    ktPresenceRegistry& registry = application->presence;
    if (!registry.endedClears.empty()) {
        const ktAccountClears& ended = registry.endedClears.front();
        if (restartStatusTask({}, {}, ended.keys, ended.account))
            registry.endedClears.erase(registry.endedClears.begin());
        return;
    }
    if (registry.sendWaiting) {
        registry.sendWaiting = false;
        const ktSettings& settings = getSettings();
        if (settings.loggedIn && settings.send_status) {
            sweepSessionRegistry();
            return;
        }
    }
    if (registry.pendingClears.empty())
        return;
    if (restartStatusTask({}, {}, registry.pendingClears, registry.pendingCredentials))
        registry.pendingClears.clear();
}

bool presenceWaiting()
{
    const ktApplication* application = getApplication();
    if (!application)
        return false;
    const ktPresenceRegistry& registry = application->presence;
    return !registry.endedClears.empty() || !registry.pendingClears.empty() || registry.sendWaiting;
}

void endAccountPresence(const ktCredentials& account)
{
    ktApplication* application = getApplication();
    if (!application)
        return;
    ktPresenceRegistry& registry = application->presence;
    ktWStringSet clears;
    clears.swap(registry.pendingClears);
    for (const auto& [handle, record] : registry.records) {
        clears.insert(record.keys.begin(), record.keys.end());
        clears.insert(record.clearKeys.begin(), record.clearKeys.end());
    }
    registry.closeAll();
    registry.sendWaiting = false;
    // With status sending off nothing was published that could be cleared.
    if (clears.empty() || !getSettings().send_status)
        return;
    if (!restartStatusTask({}, {}, clears, account))
        registry.endedClears.push_back({account, std::move(clears)});
}

bool isFriendInChat(const ktFriend& friendRecord)
{
    return friendRecord.status.find(ktWString(kInChatKey)) != friendRecord.status.end();
}

void openChatWithFriend(std::int64_t userId)
{
    ktApplication* application = getApplication();
    if (!application)
        return;
    ktLockedContainer<ktFriendMap>& list = application->friendLists.friends;
    const ktFriendMap& friends = list.lock();
    const auto found = friends.find(userId);
    if (found != friends.end() && isFriendInChat(found->second)) {
        showChatWindow();
        if (application->chat)
            application->chat->openTab(found->second.nick);
    }
    list.unlock();
}

void removeFriendByNick(const ktWString& nick)
{
    ktApplication* application = getApplication();
    if (!application)
        return;
    std::int64_t id = findIdByNick(application->friendLists.friends, nick);
    if (id == 0)
        id = findIdByNick(application->friendLists.blacklist, nick);
    if (id != 0)
        startRemoveFriendById(id);
}

void startRemoveFriendById(std::int64_t userId)
{
    auto* id = new std::int64_t(userId);
    if (!startTask(kRemoveByIdTask, removeFriendByIdTask, id))
        delete id;
}

void startManageFriendByNick(const ktWString& nick, bool blacklist)
{
    auto* copy = new ktWString(nick);
    const bool started = blacklist ? startTask(kBlacklistByNickTask, blacklistFriendByNickTask, copy)
                                   : startTask(kAddByNickTask, addFriendByNickTask, copy);
    if (!started)
        delete copy;
}

void refreshFriendsNow()
{
    ktApplication* application = getApplication();
    if (!application || isTaskRunning(kFriendsTask))
        return;
    application->friendsRefreshTimer.rearmTimer();
    application->startFriendsRefresh();
}
