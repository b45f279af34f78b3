/*
 * Looks up and edits a session's channel records and their nick lists, and wipes the held lines
 * when the session ends. Of the two channel lookups only `channelRecord` adds a missing record.
 */
#include "client/chatengine/state.h"

ktChatSession::~ktChatSession()
{
    for (ktString& line : heldLines)
        SecureZeroMemory(line.data(), line.capacity());
}

// A nick that compares equal to a stored one is ignored, so the first spelling stays.
void ktChatChannelRecord::addUser(std::string_view nick)
{
    if (users.find(nick) == users.end())
        users.emplace(nick);
}

bool ktChatChannelRecord::removeUser(std::string_view nick)
{
    const auto it = users.find(nick);
    if (it == users.end())
        return false;
    users.erase(it);
    return true;
}

bool ktChatChannelRecord::hasUser(std::string_view nick) const
{
    return users.find(nick) != users.end();
}

void ktChatChannelRecord::assignUsersFromNames(std::string_view names)
{
    // An empty line neither clears the list nor starts a reply.
    if (names.empty())
        return;
    if (!namesArriving)
        users.clear();
    namesArriving = true;
    chatengine::forEachName(names, [this](std::string_view nick) { addUser(nick); });
}

ktChatChannelRecord* ktChatSession::findChannel(std::string_view name)
{
    const auto it = channels.find(name);
    return it == channels.end() ? nullptr : &it->second;
}

ktChatChannelRecord& ktChatSession::channelRecord(std::string_view name)
{
    auto it = channels.find(name);
    if (it == channels.end())
        it = channels.emplace(ktString(name), ktChatChannelRecord{}).first;
    return it->second;
}
