#include "client/web/friends.h"

#include "client/base/text/convert.h"
#include "client/base/threads/mainthread.h"
#include "client/system/settings/settings.h"
#include "client/web/host.h"
#include "client/web/hosts.h"
#include "client/web/messages.h"
#include "client/web/readers.h"
#include "client/web/results.h"
#include "client/web/web_client.h"

#include <memory>

namespace {

// Dataless replies (result words, an empty reply) leave everything as it was.
bool isDataReply(const ktByteBuffer& reply)
{
    ktByteBuffer copy = reply;
    return getResultCode(terminatedBytes(copy)) == RESULT_NO_WORD;
}

void notifyFriendsUpdated()
{
    if (const HWND window = mainWindowHandle())
        PostMessageW(window, WM_KT_FRIENDS_UPDATED, 0, 0);
}

bool post(const char* path, const ktFormParams& form, ktByteBuffer& reply)
{
    return ktWebClient::instance().sendRequest(apiUrl(path).c_str(), &form, &reply, nullptr, nullptr);
}

bool isKeyByte(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '.' ||
           c == '-';
}

// Presence rows: an id row (one field) opens a user; an entry row (key;value) belongs to the user opened last.
ktFriendMap readPresence(const ktRecordList& rows)
{
    ktFriendMap presence;
    std::int64_t current = 0;
    for (const ktWordList& row : rows) {
        if (row.size() == 1) {
            current = parseDecimalId(row[0].c_str());
            continue;
        }
        if (row.size() < 2 || current <= 0)
            continue;
        addNamedEntries(presence[current].status, row[0], row[1]);
    }
    return presence;
}

} // namespace

void ktFriendLists::clear()
{
    friends.lock().clear();
    blacklist.lock().clear();
    ++session;
    friends.unlock();
    blacklist.unlock();
}

std::uint32_t ktFriendLists::currentSession()
{
    static_cast<void>(friends.lock());
    const std::uint32_t number = session;
    friends.unlock();
    return number;
}

bool storeFriendsReply(ktFriendLists& lists, const ktByteBuffer& reply)
{
    return storeFriendsReply(lists, reply, lists.currentSession());
}

bool storeFriendsReply(ktFriendLists& lists, const ktByteBuffer& reply, std::uint32_t session)
{
    if (!isDataReply(reply))
        return false;
    ktRecordList rows;
    parseFriendList(utf8StringToWide(reply), rows);

    ktFriendMap friends;
    ktFriendMap blacklist;
    for (const ktWordList& row : rows) {
        if (row.size() < 4)
            continue;
        ktFriend record;
        record.nick = row[1];
        record.avatar = row[2];
        ktFriendMap& target = row[3] == L"0" ? friends : blacklist;
        target[parseDecimalId(row[0].c_str())] = std::move(record);
    }
    ktFriendMap& storedFriends = lists.friends.lock();
    const bool current = lists.session == session;
    if (current) {
        storedFriends = std::move(friends);
        lists.blacklist.lock() = std::move(blacklist);
        lists.blacklist.unlock();
    }
    lists.friends.unlock();
    return current;
}

bool storeStatusReply(ktFriendLists& lists, const ktByteBuffer& reply, std::int64_t ownId)
{
    return storeStatusReply(lists, reply, ownId, lists.currentSession());
}

bool storeStatusReply(ktFriendLists& lists, const ktByteBuffer& reply, std::int64_t ownId, std::uint32_t session)
{
    if (!isDataReply(reply))
        return false;
    ktRecordList rows;
    parseFriendList(utf8StringToWide(reply), rows);
    const ktFriendMap presence = readPresence(rows);

    bool changed = false;
    ktFriendMap& friends = lists.friends.lock();
    if (lists.session != session) {
        lists.friends.unlock();
        return false;
    }
    for (auto& [id, record] : friends) {
        if (id == ownId)
            continue;
        const auto found = presence.find(id);
        if (!record.statusSeen) {
            if (found != presence.end())
                record.status = found->second.status;
            record.statusSeen = true;
            changed = true;
        } else if (found != presence.end()) {
            const ktNameSetMap differences = syncNamedEntries(record.status, found->second.status);
            if (!differences.empty()) {
                showUserOnlinePopup(record, differences);
                record.status = found->second.status;
                changed = true;
            }
        } else if (!record.status.empty()) {
            showUserOnlinePopup(record, record.status);
            record.status.clear();
            changed = true;
        }
    }
    lists.friends.unlock();
    return changed;
}

std::uint32_t fetchFriendsTask(void* argument)
{
    auto* lists = static_cast<ktFriendLists*>(argument);
    if (!lists)
        return 1;
    // The session first: credentials of a later session with the number of an earlier one only lose their reply.
    const std::uint32_t session = lists->currentSession();
    const ktCredentials credentials = getSettings().credentials();
    ktFormParams form;
    addFormCredentials(form, credentials.login.c_str(), credentials.password.c_str());
    addFormInt(form, "full", 1, false);
    ktByteBuffer reply;
    const bool posted = post("/friends.php", form, reply);
    wipeBytes(form);
    if (!posted)
        return 0;
    if (storeFriendsReply(*lists, reply, session))
        notifyFriendsUpdated();
    return 0;
}

std::uint32_t fetchFriendStatusTask(void* argument)
{
    auto* lists = static_cast<ktFriendLists*>(argument);
    if (!lists)
        return 1;
    ktFormParams form;
    std::uint32_t session = 0;
    {
        const ktFriendMap& friends = lists->friends.lock();
        session = lists->session;
        bool first = true;
        for (const auto& entry : friends) {
            addFormInt(form, "friends[]", entry.first, first);
            first = false;
        }
        lists->friends.unlock();
    }
    if (form.empty())
        return 0;
    ktByteBuffer reply;
    if (!post("/get_status.php", form, reply))
        return 0;
    if (storeStatusReply(*lists, reply, getSettings().currentUserId(), session))
        notifyFriendsUpdated();
    return 0;
}

ktString encodeFieldKey(const ktString& key)
{
    static constexpr char kHex[] = "0123456789abcdef";
    ktString encoded;
    for (const char ch : key) {
        const auto c = static_cast<unsigned char>(ch);
        if (isKeyByte(c)) {
            encoded.push_back(ch);
        } else {
            encoded.push_back('%');
            encoded.push_back(kHex[c >> 4]);
            encoded.push_back(kHex[c & 0xF]);
        }
    }
    return encoded;
}

ktFormParams buildStatusForm(const ktStatusRequest& request)
{
    ktFormParams form;
    addFormCredentials(form, request.login.c_str(), request.password.c_str());
    for (size_t i = 0; i < request.keys.size() && i < request.values.size(); ++i) {
        const ktString name = "set[" + encodeFieldKey(wideToUtf8(request.keys[i])) + "][]";
        appendFormField(form, name.c_str(), wideToUtf8(request.values[i]), false);
    }
    for (const ktWString& key : request.clearKeys) {
        const ktString name = "clear[" + encodeFieldKey(wideToUtf8(key)) + "]";
        appendFormField(form, name.c_str(), ktString("1"), false);
    }
    return form;
}

std::uint32_t setStatusTask(void* argument)
{
    std::unique_ptr<ktStatusRequest> request(static_cast<ktStatusRequest*>(argument));
    if (!request)
        return 0;
    ktFormParams form = buildStatusForm(*request);
    wipeText(request->password);
    request.reset();
    ktByteBuffer reply;
    post("/set_status.php", form, reply);
    wipeBytes(form);
    return 0;
}

std::uint32_t manageFriend(ktFormParams& form, bool add, bool ban)
{
    const ktCredentials credentials = getSettings().credentials();
    addFormString(form, "login", credentials.login, false);
    addFormString(form, "pass", credentials.password, false);
    appendFormField(form, add ? "add_friend" : "del_friend", ktString("1"), false);
    if (ban)
        appendFormField(form, "ban", ktString("1"), false);
    ktByteBuffer reply;
    const bool posted = post("/manage_friends.php", form, reply);
    wipeBytes(form);
    if (!posted || reply.empty())
        return RESULT_ERROR;
    return getResultCode(terminatedBytes(reply));
}

std::uint32_t manageFriendById(bool add, bool ban, std::int64_t userId)
{
    ktFormParams form;
    addFormInt(form, "friend_id", userId, true);
    return manageFriend(form, add, ban);
}

std::uint32_t manageFriendByNick(const ktWString& nick, bool add, bool ban)
{
    ktFormParams form;
    addFormString(form, "friend_nick", nick, true);
    return manageFriend(form, add, ban);
}

namespace {

template <typename Call>
std::uint32_t runFriendCommand(Call call)
{
    if (getSettings().loggedIn && call() == RESULT_DONE)
        startFriendsRefresh();
    return 0;
}

} // namespace

std::uint32_t removeFriendByIdTask(void* argument)
{
    std::unique_ptr<std::int64_t> id(static_cast<std::int64_t*>(argument));
    if (!id)
        return 1;
    return runFriendCommand([&] { return manageFriendById(false, false, *id); });
}

std::uint32_t addFriendByNickTask(void* argument)
{
    std::unique_ptr<ktWString> nick(static_cast<ktWString*>(argument));
    if (!nick)
        return 1;
    return runFriendCommand([&] { return manageFriendByNick(*nick, true, false); });
}

std::uint32_t blacklistFriendByNickTask(void* argument)
{
    std::unique_ptr<ktWString> nick(static_cast<ktWString*>(argument));
    if (!nick)
        return 1;
    return runFriendCommand([&] { return manageFriendByNick(*nick, true, true); });
}
