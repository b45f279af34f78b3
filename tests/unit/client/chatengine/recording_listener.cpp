/*
 * Turns the engine's callbacks into lines of text and gives tests the polling loops that make
 * those callbacks happen. A test calls the engine through chatApi, then waitEvent or countEvents
 * dispatches the handle's events, which append to the listener's list, and searches that list by
 * prefix. The list has no lock, so dispatching and reading belong on the same thread. Events are
 * never removed, so a search also sees those of earlier steps.
 */
#include "recording_listener.h"

#include <windows.h>

#include <atomic>
#include <thread>

namespace {

// Building a std::string from a null pointer is undefined, so null gets a visible mark that also
// tells it from an empty string.
std::string text(const char* t)
{
    return t ? t : "<null>";
}

} // namespace

void RecordingListener::onRegistered(uint32_t handle)
{
    // Kept apart from the events, so that searches and positions in the event list do not have to
    // reckon with it.
    registrations.push_back(handle);
}
void RecordingListener::onConnected(const char* server)
{
    events.push_back("connected " + text(server));
}
void RecordingListener::onConnectFailed(const char* server, int32_t reason)
{
    events.push_back("failed " + text(server) + " " + std::to_string(reason));
}
void RecordingListener::onDisconnected(const char* server, const char* login)
{
    events.push_back("disconnected " + text(server) + " " + text(login));
}
void RecordingListener::onTerminated(const char* server, const char* login)
{
    events.push_back("terminated " + text(server) + " " + text(login));
}
void RecordingListener::onJoin(const char* channel, const char* nick)
{
    events.push_back("join " + text(channel) + " " + text(nick));
}
void RecordingListener::onPart(const char* channel, const char* nick)
{
    events.push_back("part " + text(channel) + " " + text(nick));
}
void RecordingListener::onQuit(const char* nick, const char* message)
{
    // An empty message leaves a trailing space ("quit bob "), and tests compare against exactly
    // that.
    events.push_back("quit " + text(nick) + " " + text(message));
}
void RecordingListener::onKick(const char* channel, const char* kicker, const char* kicked, const char* reason)
{
    events.push_back("kick " + text(channel) + " " + text(kicker) + " " + text(kicked) + " " + text(reason));
}
void RecordingListener::onPresence(const char* nick, uint32_t online)
{
    events.push_back("presence " + text(nick) + " " + std::to_string(online));
}
void RecordingListener::onInvite(const char* nick, const char* channel)
{
    events.push_back("invite " + text(nick) + " " + text(channel));
}
void RecordingListener::onChannelMessage(const char* channel, const char* sender, const char* message)
{
    events.push_back("channel " + text(channel) + " " + text(sender) + " " + text(message));
}
void RecordingListener::onPrivateMessage(const char* sender, const char* target, const char* message)
{
    events.push_back("private " + text(sender) + " " + text(target) + " " + text(message));
}
void RecordingListener::onNames(const char* channel, const ktChatNickItemA* items, uint32_t count)
{
    // Gives for example "names #a: bob/0 carol/1", the number being the item's role.
    std::string line = "names " + text(channel) + ":";
    for (uint32_t i = 0; i < count; ++i)
        line += " " + text(items[i].nick) + "/" + std::to_string(items[i].role);
    // Tells a null list from an empty array with a valid pointer, which leaves the line ending at
    // the colon.
    if (!items && count == 0)
        line += " (none)";
    events.push_back(line);
}
void RecordingListener::onChannelList(const char* server, const ktChatChannelItemA* items, uint32_t count)
{
    // A channel #a with mode flags 14 and 3 users reads " #a/14/3" after the colon.
    std::string line = "list " + text(server) + ":";
    for (uint32_t i = 0; i < count; ++i)
        line += " " + text(items[i].name) + "/" + std::to_string(items[i].modeFlags) + "/" +
                std::to_string(items[i].userCount);
    events.push_back(line);
}
void RecordingListener::onNickInUse(const char* nick)
{
    events.push_back("nickinuse " + text(nick));
}
void RecordingListener::onAdminMode(const char* channel, const char* nick)
{
    events.push_back("admin " + text(channel) + " " + text(nick));
}

RecordingListener& newListener()
{
    return *new RecordingListener;
}

ktChatApiA& chatApi()
{
    // The cast is unchecked: the interface asked for by the 1 has to be the one named here.
    return *static_cast<ktChatApiA*>(getChatApi(1));
}

std::string freshNick()
{
    static std::atomic<int> next{0};
    // The counter makes nicks differ within the process, the process id mostly between processes:
    // id 51234 gives "u234n1", then "u234n2".
    return "u" + std::to_string(GetCurrentProcessId() % 1000) + "n" + std::to_string(++next);
}

bool waitEvent(uint32_t handle, const RecordingListener& listener, const std::string& prefix,
               std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        // Dispatching and searching come before the time check, so even a zero wait delivers what
        // is pending. The search starts at the oldest event, so one that came before the call also
        // ends the wait.
        chatApi().dispatchEvents(handle);
        for (const auto& e : listener.events) {
            if (e.compare(0, prefix.size(), prefix) == 0)
                return true;
        }
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

size_t countEvents(uint32_t handle, const RecordingListener& listener, const std::string& prefix,
                   std::chrono::milliseconds settle)
{
    const auto deadline = std::chrono::steady_clock::now() + settle;
    // Runs for the full time even when a match is there, because callers also use the count to
    // show that nothing more comes.
    while (std::chrono::steady_clock::now() < deadline) {
        chatApi().dispatchEvents(handle);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Fetches what arrived during the last sleep; with a settle time of zero this is the one
    // dispatch that runs.
    chatApi().dispatchEvents(handle);
    size_t count = 0;
    for (const auto& e : listener.events)
        count += e.compare(0, prefix.size(), prefix) == 0;
    return count;
}
