/*
 * Tests the chat engine's interface without a server: how listeners get their handles, which
 * arguments a call refuses, and how a flood of queued events is handed out over several dispatch
 * calls. All tests talk to one engine through its narrow and wide views, so each registers
 * listeners of its own and works with the handles it gets back. Registration is reported to the
 * listener straight away, while posted events stay queued until dispatchEvents runs for the
 * handle.
 */
#include "recording_listener.h"

#include "client/chatengine/engine.h"
#include "client/chatengine/events.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Counts the registration callbacks and ignores every other event. The handle passed to
// onRegistered is dropped, because the test compares the handles that addListener returns.
class WideListener : public ktChatListenerW {
public:
    void onRegistered(uint32_t) override { ++registrations; }
    void onConnected(const char*) override {}
    void onConnectFailed(const char*, int32_t) override {}
    void onDisconnected(const char*, const wchar_t*) override {}
    void onTerminated(const char*, const wchar_t*) override {}
    void onJoin(const wchar_t*, const wchar_t*) override {}
    void onPart(const wchar_t*, const wchar_t*) override {}
    void onQuit(const wchar_t*, const wchar_t*) override {}
    void onKick(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*) override {}
    void onPresence(const wchar_t*, uint32_t) override {}
    void onInvite(const wchar_t*, const wchar_t*) override {}
    void onChannelMessage(const wchar_t*, const wchar_t*, const wchar_t*) override {}
    void onPrivateMessage(const wchar_t*, const wchar_t*, const wchar_t*) override {}
    void onNames(const wchar_t*, const ktChatNickItemW*, uint32_t) override {}
    void onChannelList(const char*, const ktChatChannelItemW*, uint32_t) override {}
    void onNickInUse(const wchar_t*) override {}
    void onAdminMode(const wchar_t*, const wchar_t*) override {}
    int registrations = 0;
};

// The number and the type belong together: 2 selects the wide view, and static_cast checks nothing
// at run time, so changing one without the other compiles and then calls through the wrong
// interface.
ktChatApiW& wideApi()
{
    return *static_cast<ktChatApiW*>(getChatApi(2));
}

} // namespace

// Only 1 and 2 name a view. Their neighbours 0 and 3 must give null, which pins both ends of the
// range.
TEST(ChatApi, OffersTwoViewsOfOneEngine)
{
    EXPECT_NE(getChatApi(1), nullptr);
    EXPECT_NE(getChatApi(2), nullptr);
    EXPECT_NE(getChatApi(1), getChatApi(2));
    EXPECT_EQ(getChatApi(0), nullptr);
    EXPECT_EQ(getChatApi(3), nullptr);
}

// A handle belongs to the listener's address: the same pointer gets the same handle again, and 0
// is kept for "no handle", the answer to a null listener.
TEST(ChatApi, OneListenerHasOneHandleToldOnce)
{
    RecordingListener& first = newListener();
    RecordingListener& second = newListener();
    const uint32_t a = chatApi().addListener(&first);
    const uint32_t b = chatApi().addListener(&second);
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    // Comparing the whole vector checks three things at once: the callback ran before addListener
    // returned, it ran once, and it carried the handle that was returned. No dispatch is needed
    // for it.
    EXPECT_EQ(first.registrations, std::vector<uint32_t>{a});
    EXPECT_EQ(second.registrations, std::vector<uint32_t>{b});
    EXPECT_EQ(chatApi().addListener(&first), a);
    EXPECT_EQ(first.registrations.size(), 1u) << "registering again does not call the listener again";
    EXPECT_EQ(chatApi().addListener(nullptr), 0u);

    // Allocated and not deleted here, because the test never takes it back from the engine; a
    // local object would be destroyed while still registered.
    auto* wide = new WideListener;
    const uint32_t w = wideApi().addListener(wide);
    EXPECT_NE(w, 0u);
    EXPECT_EQ(wideApi().addListener(wide), w);
    EXPECT_EQ(wide->registrations, 1);
}

TEST(ChatApi, RefusesMissingArgumentsAndTextsThatWouldBreakTheLine)
{
    RecordingListener& listener = newListener();
    const uint32_t h = chatApi().addListener(&listener);
    ktChatApiA& api = chatApi();
    // The initialisers run in order while the array is built, so every call has been made before
    // the loop compares the first result.
    const struct {
        const char* what;
        uint32_t result;
        // 0 means refused and 1 means accepted. Without a session the answer depends on the call:
        // join, invite and requestNames still give 1 for good arguments, while ctcpPing, kick and
        // listChannels give 0. Empty and null differ too: part takes "" but not null, and
        // sendMessage takes an empty text but not a null one.
        uint32_t expected;
    } cases[] = {
        {"connect without handle", api.connect(0, "127.0.0.1", 1, "l", "n", "p"), 0},
        {"connect without login", api.connect(h, "127.0.0.1", 1, "", "n", "p"), 0},
        {"connect without nick", api.connect(h, "127.0.0.1", 1, "l", nullptr, "p"), 0},
        {"connect without password", api.connect(h, "127.0.0.1", 1, "l", "n", ""), 0},
        {"connect without server", api.connect(h, "", 1, "l", "n", "p"), 0},
        {"nick with a space", api.connect(h, "127.0.0.1", 1, "l", "n x", "p"), 0},
        {"password with a line break", api.connect(h, "127.0.0.1", 1, "l", "n", "p\r\nQUIT"), 0},
        {"oper without handle", api.oper(0), 0},
        {"oper without session", api.oper(h), 1},
        {"join with an empty channel", api.join(h, "", nullptr), 0},
        {"join a channel with a space", api.join(h, "#a b", nullptr), 0},
        {"join with a key that breaks the line", api.join(h, "#a", "k\nQUIT"), 0},
        {"join without session", api.join(h, "#a", nullptr), 1},
        {"part of null", api.part(h, nullptr), 0},
        {"part of an empty channel", api.part(h, ""), 1},
        {"invite without nick", api.invite(h, "", "#a"), 0},
        {"invite a nick with a space", api.invite(h, "a b", "#a"), 0},
        {"invite without session", api.invite(h, "a", "#a"), 1},
        {"ping an empty target", api.ctcpPing(h, ""), 0},
        {"ping without session", api.ctcpPing(h, "bob"), 0},
        {"kick without nick", api.kick(h, "#a", "", nullptr), 0},
        {"kick with a reason that breaks the line", api.kick(h, "#a", "bob", "x\rKILL y"), 0},
        {"kick without session", api.kick(h, "#a", "bob", nullptr), 0},
        {"kill without nick", api.kill(h, "", nullptr), 0},
        {"kill without session", api.kill(h, "bob", nullptr), 0},
        {"channel mode without key", api.setChannelMode(h, "#a", ""), 0},
        {"channel mode without session", api.setChannelMode(h, "#a", "k"), 0},
        {"message without text", api.sendMessage(h, "#a", nullptr), 0},
        {"message without handle", api.sendMessage(0, "#a", "hi"), 0},
        {"empty message", api.sendMessage(h, "#a", ""), 1},
        {"message to a target with a space", api.sendMessage(h, "#a b", "hi"), 0},
        {"message to a null target", api.sendMessage(h, nullptr, "hi"), 1},
        // What a server names goes back to it only as one party: "0" leaves every channel, a comma makes a list.
        {"join 0", api.join(h, "0", nullptr), 0},
        {"join a list", api.join(h, "#a,0", nullptr), 0},
        {"join a channel with a bell", api.join(h, "#a\x07", nullptr), 0},
        {"join without a prefix", api.join(h, "kestra", nullptr), 0},
        {"part 0", api.part(h, "0"), 0},
        {"invite to 0", api.invite(h, "bob", "0"), 0},
        {"invite a list of nicks", api.invite(h, "bob,carol", "#a"), 0},
        {"kick on a list", api.kick(h, "#a,#b", "bob", nullptr), 0},
        {"channel mode of a list", api.setChannelMode(h, "#a,#b", "k"), 0},
        {"message to a list", api.sendMessage(h, "carol,#kestra_en", "hi"), 0},
        {"message to a nick with a tab", api.sendMessage(h, "carol\t", "hi"), 0},
        {"ping a list", api.ctcpPing(h, "a,b"), 0},
        {"kill a list", api.kill(h, "a,b", nullptr), 0},
        {"join a local channel without session", api.join(h, "&a", nullptr), 1},
        {"list without session", api.listChannels(h), 0},
        {"names without channel", api.requestNames(h, ""), 0},
        {"names without session", api.requestNames(h, "#a"), 1},
        {"count without session", api.queryChannelValue(h, "#a"), 0},
        {"own nick without session", api.isOwnNick(h, "n"), 0},
        {"own nick without nick", api.isOwnNick(h, ""), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.what;
    // The wide calls repeat rows of the table with wide strings and must give the same answers,
    // including the 1 for parting an empty channel.
    EXPECT_EQ(wideApi().join(h, L"#a b", nullptr), 0u) << "the wide view makes the same checks";
    EXPECT_EQ(wideApi().sendMessage(h, L"#a", nullptr), 0u);
    EXPECT_EQ(wideApi().part(h, L""), 1u);
    EXPECT_EQ(wideApi().join(h, L"0", nullptr), 0u);

    // Neither call returns anything to compare; with handle 0 they only have to come back without
    // effect.
    api.disconnect(0);
    api.dispatchEvents(0);
    EXPECT_TRUE(listener.events.empty()) << "nothing of this reaches the listener";
}

// A listener that is slow with every line, as a window that lays out each one is.
class SlowListener : public RecordingListener {
public:
    // Sleeps before recording, so a line is counted only once its 20 ms have been spent. A hundred
    // lines therefore cost at least two seconds in total.
    void onChannelMessage(const char* channel, const char* sender, const char* message) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        RecordingListener::onChannelMessage(channel, sender, message);
    }
};

// Dispatching has a time budget: a call stops early when listeners are slow, and what is left
// waits in order for the next call.
TEST(ChatApi, AFloodOfSlowEventsLeavesTheDispatchingThreadInTimeAndLosesNone)
{
    auto* listener = new SlowListener;
    const uint32_t h = chatApi().addListener(listener);
    constexpr int kLines = 100;
    // Events are posted straight into the engine's queue, so neither a connection nor a joined
    // channel is needed. The text is the running number, which lets the end of the test check the
    // order as well as the count.
    for (int i = 0; i < kLines; ++i)
        ktChatEngine::instance().postEvent(h, new ktChatChannelMessageEvent("#a", "carol", std::to_string(i)));

    const auto started = std::chrono::steady_clock::now();
    chatApi().dispatchEvents(h);
    const auto took = std::chrono::steady_clock::now() - started;
    // Each line takes at least 20 ms, so staying below 100 ms leaves room for four lines at most.
    EXPECT_LT(took, std::chrono::milliseconds(100)) << "one call of a flood gives the thread back within a frame";
    // The first call must make some progress but must not empty the queue; otherwise the loop
    // below would prove nothing.
    EXPECT_GT(listener->events.size(), 0u);
    EXPECT_LT(listener->events.size(), static_cast<size_t>(kLines));

    // The limit of 100 calls keeps a stuck queue from hanging the test. It is enough even at one
    // line per call, since the first call has already delivered at least one of the hundred.
    for (int calls = 0; listener->events.size() < kLines && calls < 100; ++calls)
        chatApi().dispatchEvents(h);
    // Has to be an ASSERT: the loop below indexes events up to kLines - 1.
    ASSERT_EQ(listener->events.size(), static_cast<size_t>(kLines));
    for (int i = 0; i < kLines; ++i)
        EXPECT_EQ(listener->events[i], "channel #a carol " + std::to_string(i));
}
