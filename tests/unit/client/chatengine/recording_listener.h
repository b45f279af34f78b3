// A listener that writes every call down as one line of text ("join #c bob"), and the helpers that drive the engine
// from a test's thread the way the chat window does: calls, then dispatching until the expected line is there.
#pragma once

#include "client/chatengine/chatapi.h"

#include <chrono>
#include <string>
#include <vector>

class RecordingListener : public ktChatListenerA {
public:
    void onRegistered(uint32_t handle) override;
    void onConnected(const char* server) override;
    void onConnectFailed(const char* server, int32_t reason) override;
    void onDisconnected(const char* server, const char* login) override;
    void onTerminated(const char* server, const char* login) override;
    void onJoin(const char* channel, const char* nick) override;
    void onPart(const char* channel, const char* nick) override;
    void onQuit(const char* nick, const char* message) override;
    void onKick(const char* channel, const char* kicker, const char* kicked, const char* reason) override;
    void onPresence(const char* nick, uint32_t online) override;
    void onInvite(const char* nick, const char* channel) override;
    void onChannelMessage(const char* channel, const char* sender, const char* message) override;
    void onPrivateMessage(const char* sender, const char* target, const char* message) override;
    void onNames(const char* channel, const ktChatNickItemA* items, uint32_t count) override;
    void onChannelList(const char* server, const ktChatChannelItemA* items, uint32_t count) override;
    void onNickInUse(const char* nick) override;
    void onAdminMode(const char* channel, const char* nick) override;

    std::vector<std::string> events;
    std::vector<uint32_t> registrations;
};

// A listener that lives as long as the process: the engine keeps its adapter, and a listener at a reused address
// would be taken for the earlier one.
RecordingListener& newListener();
// The engine's UTF-8 view.
ktChatApiA& chatApi();
// A nick that no other test of this run uses, so that no session is shared by accident.
std::string freshNick();

// Dispatches the handle's events until one starts with `prefix` or the time is up; true when it came.
bool waitEvent(uint32_t handle, const RecordingListener& listener, const std::string& prefix,
               std::chrono::milliseconds wait = std::chrono::milliseconds(8000));
// Dispatches for a while and tells how many events start with `prefix`.
size_t countEvents(uint32_t handle, const RecordingListener& listener, const std::string& prefix,
                   std::chrono::milliseconds settle = std::chrono::milliseconds(300));
