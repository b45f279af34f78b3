// Connecting, leaving, reconnecting and the status line.
#include "tests/unit/client/chat/fakes.h"

#include "client/base/text/texttable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cwchar>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

std::string statusText(ChatFixture& f)
{
    return narrow(f.page.html[toNumber("CHAT_STATUS_TEXT"_id)]);
}

// The page records attributes under the element's number, a slash and the attribute's name.
std::string statusIcon(ChatFixture& f)
{
    return narrow(f.page.attributes[std::to_string(toNumber("CHAT_STATUS_ICON"_id)) + "/res"]);
}

} // namespace

TEST(ChatSession, OnlineConnectsAndTheRegistrationJoinsTheLanguageChannel)
{
    ChatFixture f;
    f.window->setChatMode(kChatOnline);
    // take() hands over the engine calls recorded since the last take, so each expectation covers
    // only what the step before it caused.
    EXPECT_THAT(f.api.take(), ElementsAre("connect 7 ircs://irc.test:6697 anna@example.com anna secret"));
    // Asking for a connection is not yet a session: the join, the channel list and the presence
    // wait for onConnected.
    EXPECT_TRUE(f.window->sink().connecting());

    f.deliver([](ktChatListenerW& l) { l.onConnected("irc.test"); });
    EXPECT_TRUE(f.window->sink().connected());
    EXPECT_FALSE(f.window->sink().connecting());
    EXPECT_THAT(f.api.take(), ElementsAre("join #kestra_en (none)", "list"));
    EXPECT_THAT(f.services.calls, ElementsAre("status + _ktclient_in_chat=1"));
    EXPECT_EQ(f.window->chatStatus(), kChatOnline);
    EXPECT_EQ(statusIcon(f), "STATUS_ONLINE_ICON");
    EXPECT_EQ(statusText(f), "<span class='chat_connected'>Online</span>");
    EXPECT_EQ(f.channelListTimer().periodMs, 20u * 60000);

    // Online or busy again while connected changes nothing but the line.
    f.window->setChatMode(kChatBusy);
    f.window->setChatMode(kChatOnline);
    EXPECT_TRUE(f.api.take().empty());
}

// The host setting is reached over TLS unless it names the plain scheme itself.
TEST(ChatSession, TheHostSettingNamesASecureAddressUnlessItSaysIrc)
{
    const struct {
        const char* setting;
        const char* server;
        std::uint16_t port;
    } cases[] = {
        {"irc.kestra.example", "ircs://irc.kestra.example", 6697},
        {"irc.kestra.example:7000", "ircs://irc.kestra.example", 7000},
        {"irc://irc.kestra.example", "irc.kestra.example", 6667},
        {"irc://irc.kestra.example:6697", "irc.kestra.example", 6697},
        {"ircs://irc.kestra.example", "", 0},
        {"irc.kestra.example:", "", 0},
        {"irc.kestra.example:0", "", 0},
        {"irc.kestra.example:65536", "", 0},
        {"irc.kestra.example:66x", "", 0},
        {"irc://", "", 0},
        {"", "", 0},
    };
    for (const auto& c : cases) {
        const ktChatAddress address = chatAddress(c.setting);
        EXPECT_EQ(address.server, c.server) << c.setting;
        EXPECT_EQ(address.port, c.port) << c.setting;
    }
}

TEST(ChatSession, ARefusedConnectLeavesTheWindowReadyToTryAgain)
{
    ChatFixture f;
    // A result of 0 means the engine did not start the attempt. Connecting has to be cleared at
    // once, or the second try below would find one still pending.
    f.api.connectResult = 0;
    f.window->setChatMode(kChatOnline);
    EXPECT_FALSE(f.window->sink().connecting());
    EXPECT_EQ(statusText(f), "<span class='chat_connected'>Online</span>");
    // Drops the first attempt, so that the match below can only come from the second.
    f.api.take();
    f.window->setChatMode(kChatOnline);
    EXPECT_THAT(f.api.take(), ElementsAre(HasSubstr("connect")));
}

TEST(ChatSession, OfflineQuitsAndWithdrawsThePresence)
{
    ChatFixture f;
    f.connected();
    f.joined(L"#kestra_en", L"anna");
    f.window->setChatMode(kChatOffline);
    EXPECT_THAT(f.api.take(), ElementsAre("disconnect"));
    EXPECT_FALSE(f.window->sink().connected());
    EXPECT_TRUE(f.window->sink().channels().empty());
    // The presence is withdrawn twice: once by the end of the session and once by leaving itself.
    // Leaving with no session, or with one that never reports its end, shows a single withdrawal.
    EXPECT_THAT(f.services.calls, ElementsAre("status - _ktclient_in_chat", "status - _ktclient_in_chat"));
    EXPECT_EQ(statusIcon(f), "STATUS_OFFLINE_ICON");
    EXPECT_EQ(statusText(f), "<span class='chat_disconnected'>Offline</span>");
    EXPECT_EQ(f.page.linesOf(L"#kestra_en").back(), ktWString(L"<span class='msg_leave'>You have disconnected</span>"));
}

TEST(ChatSession, DisconnectWithoutASessionReturnsAtOnce)
{
    ChatFixture f;
    // No end would ever be reported here, so any wait would show up as pauses. Without a session
    // there is nothing to wait for, but the presence is still withdrawn.
    f.api.endOnDisconnect = false;
    f.window->leaveChat();
    EXPECT_EQ(f.services.pauses, 0u);
    EXPECT_THAT(f.services.calls, ElementsAre("status - _ktclient_in_chat"));
}

TEST(ChatSession, DisconnectStopsWaitingWhenTheSessionNeverEnds)
{
    ChatFixture f;
    f.connected();
    f.api.endOnDisconnect = false;
    // Lets the timer that limits the wait run out after three pauses. Leaving pauses until the
    // session ends or that timer fires, and here only the timer can stop it.
    f.services.fireLastTimerAfter = 3;
    f.window->leaveChat();
    EXPECT_EQ(f.services.pauses, 3u);
    EXPECT_LE(f.services.timerDues.back(), 3000u) << "leaving the chat holds the UI thread a few seconds at most";
    // No end was reported, so leaving has to clear the session itself.
    EXPECT_FALSE(f.window->sink().connected());
    EXPECT_THAT(f.services.calls, ElementsAre("status - _ktclient_in_chat"));
}

TEST(ChatSession, StatusLineInModeZeroPrefersReconnectThenConnecting)
{
    ChatFixture f;
    f.window->setChatMode(kChatOnline);
    // setMode changes the mode alone, whereas setChatMode would also quit. The pending connect
    // survives, which is what the status line then reports.
    f.window->setMode(kChatOffline);
    f.window->updateStatusLine();
    EXPECT_EQ(statusText(f), "<span class=''>Connecting server...</span>");
    // The connect is still pending, so both states hold now and the reconnect text must win.
    f.window->startReconnectTimer();
    f.window->updateStatusLine();
    EXPECT_EQ(statusText(f), "<span class=''>Reconnecting server...</span>");
}

TEST(ChatSession, ATerminatedSessionReconnectsOnTheTimerWhileLoggedIn)
{
    ChatFixture f;
    f.connected();
    f.deliver([](ktChatListenerW& l) { l.onTerminated("irc.test", L"anna@example.com"); });
    EXPECT_FALSE(f.window->sink().connected());
    EXPECT_TRUE(f.reconnectTimer().open);
    // Five minutes, in milliseconds.
    EXPECT_EQ(f.reconnectTimer().periodMs, 300000u);
    EXPECT_EQ(f.window->chatStatus(), kChatOffline);
    EXPECT_EQ(statusText(f), "<span class=''>Reconnecting server...</span>");
    EXPECT_THAT(f.services.calls, ElementsAre("status - _ktclient_in_chat"));

    // Online waits for the timer.
    f.window->setChatMode(kChatOnline);
    EXPECT_TRUE(f.api.take().empty());

    // A timer that fires while logged out sends nothing, yet does not use up the reconnect: the
    // next firing after a login still connects.
    f.services.values.loggedIn = false;
    f.reconnectTimer().fired = true;
    f.window->onTick();
    EXPECT_TRUE(f.api.take().empty());

    f.services.values.loggedIn = true;
    f.reconnectTimer().fired = true;
    f.window->onTick();
    EXPECT_THAT(f.api.take(), ElementsAre(HasSubstr("connect")));
    f.deliver([](ktChatListenerW& l) { l.onConnected("irc.test"); });
    // The timer has done its work once the session is registered. Left open, it would go on firing
    // during a live session.
    EXPECT_FALSE(f.reconnectTimer().open);
}

TEST(ChatSession, OfflineGivesUpAPendingReconnect)
{
    ChatFixture f;
    f.connected();
    f.deliver([](ktChatListenerW& l) { l.onTerminated("irc.test", L"anna@example.com"); });
    f.window->setChatMode(kChatOffline);
    EXPECT_FALSE(f.reconnectTimer().open);
    EXPECT_EQ(statusText(f), "<span class='chat_disconnected'>Offline</span>");
    // Flags the closed timer as fired all the same: a tick must not connect on a reconnect that
    // was given up.
    f.reconnectTimer().fired = true;
    f.window->onTick();
    EXPECT_TRUE(f.api.take().empty());
}

TEST(ChatSession, EndsOfAnotherAccountsSessionAreIgnored)
{
    ChatFixture f;
    f.connected();
    // The account tells the sessions apart, as the server name is the same. Neither event may end
    // the session, start the reconnect timer or withdraw the presence.
    f.deliver([](ktChatListenerW& l) { l.onDisconnected("irc.test", L"bob@example.com"); });
    f.deliver([](ktChatListenerW& l) { l.onTerminated("irc.test", L"bob@example.com"); });
    EXPECT_TRUE(f.window->sink().connected());
    EXPECT_FALSE(f.reconnectTimer().open);
    EXPECT_TRUE(f.services.calls.empty());
}

TEST(ChatSession, AFailedConnectGoesBackToOffline)
{
    ChatFixture f;
    f.window->setChatMode(kChatOnline);
    f.deliver([](ktChatListenerW& l) { l.onConnectFailed("irc.test", 3); });
    EXPECT_FALSE(f.window->sink().connecting());
    EXPECT_EQ(f.window->chatStatus(), kChatOffline);
    // Only a terminated session is retried on the timer; a connect that failed is left for the
    // user to repeat.
    EXPECT_FALSE(f.reconnectTimer().open);
}

TEST(ChatSession, TickPingsPartnersAndListsChannelsOnTheirTimers)
{
    ChatFixture f;
    f.connected();
    f.window->insertPingedNick(L"bob");
    f.window->insertPingedNick(L"carl");
    // Neither timer has fired yet, so a tick alone sends nothing.
    f.window->onTick();
    EXPECT_TRUE(f.api.take().empty());
    f.pingTimer().fired = true;
    f.channelListTimer().fired = true;
    f.window->onTick();
    // The channel list is asked for before the pings when both timers fire in the same tick.
    EXPECT_THAT(f.api.take(), ElementsAre("list", "ping bob", "ping carl"));
}

// Many partners: the pings of a round leave a few each tick, and one the engine could not send goes first next time.
TEST(ChatSession, PresencePingsArePacedAndARefusedOneIsSentAgain)
{
    ChatFixture f;
    f.connected();
    // Makes the nicks "pa" to "py", so that the order of sending is the alphabetical one.
    for (int i = 0; i < 25; ++i)
        f.window->insertPingedNick(L"p" + ktWString(1, static_cast<wchar_t>(L'a' + i)));
    f.api.take();
    f.pingTimer().fired = true;
    f.api.refusedPings = {"pc"};
    std::vector<std::size_t> perTick;
    for (int tick = 0; tick < 4; ++tick) {
        f.window->onTick();
        // The refusal lasts for one tick only, so "pc" can leave with the second.
        if (tick == 0)
            f.api.refusedPings.clear();
        perTick.push_back(f.api.take().size());
    }
    // The first tick sends "pa" and "pb" and stops at the refused "pc" instead of passing over it.
    // Then come 10, the most a tick sends, 10 again and the last 3: 2 + 10 + 10 + 3 = 25, so no
    // partner is lost.
    EXPECT_THAT(perTick, ElementsAre(2u, 10u, 10u, 3u)) << "a refused ping waits for the next tick";
    f.pingTimer().fired = true;
    f.window->onTick();
    const auto round = f.api.take();
    EXPECT_EQ(round.size(), 10u);
    EXPECT_EQ(round.front(), "ping pa") << "every partner again, in order, each round";
}

TEST(ChatSession, AChangedInterfaceLanguageReachesTheOpenWindow)
{
    ChatFixture f;
    // Sets the window up with the earlier texts first, so the Russian ones below can only come
    // from the later refresh.
    f.window->onInitDialog();
    const wchar_t russian[] = L"Русский\n"
                              L"CAPTION_CHAT = Чат\n"
                              L"PEOPLE_DESC = Люди\n"
                              L"CHANNELS_DESC = Каналы\n"
                              L"CHAT_SEND = Отправить\n"
                              L"CHAT_OFFLINE_DESC = Не в сети\n";
    textTable().loadUnits(russian, std::wcslen(russian));
    // Joining the language channel is also where the open window takes over the new texts:
    // caption, labels, titles and the status line.
    f.window->joinLanguageChannel();
    EXPECT_EQ(narrow(f.page.caption), "Чат");
    EXPECT_EQ(narrow(f.page.html[toNumber("PEOPLE_DESC"_id)]), "Люди");
    EXPECT_EQ(narrow(f.page.html[toNumber("CHAT_SEND"_id)]), "Отправить");
    EXPECT_EQ(narrow(f.page.attributes[std::to_string(toNumber("CHANNELS_DESC"_id)) + "/title"]), "Каналы");
    EXPECT_EQ(statusText(f), "<span class='chat_disconnected'>Не в сети</span>");
}

TEST(ChatSession, JoiningTheLanguageChannelKeepsAnUnchangedListPeriod)
{
    ChatFixture f;
    f.window->joinLanguageChannel();
    EXPECT_EQ(f.channelListTimer().starts, 1u);
    EXPECT_EQ(f.channelListTimer().periodMs, 20u * 60000);
    // With no session yet the connect has to go out first, followed by the join.
    EXPECT_THAT(f.api.take(), ElementsAre(HasSubstr("connect"), "join #kestra_en (none)"));
    f.window->joinLanguageChannel();
    // The period is unchanged, so the timer is left running. Starting it again would put off the
    // next channel list on each call.
    EXPECT_EQ(f.channelListTimer().starts, 1u);
    f.services.values.channelsUpdTime = 5;
    f.services.values.autojoinKestra = false;
    // The new period of 5 minutes is applied even though joining automatically is now switched
    // off.
    f.window->joinLanguageChannel();
    EXPECT_EQ(f.channelListTimer().periodMs, 5u * 60000);
}
