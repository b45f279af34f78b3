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

std::string statusIcon(ChatFixture& f)
{
    return narrow(f.page.attributes[std::to_string(toNumber("CHAT_STATUS_ICON"_id)) + "/res"]);
}

} // namespace

TEST(ChatSession, OnlineConnectsAndTheRegistrationJoinsTheLanguageChannel)
{
    ChatFixture f;
    f.window->setChatMode(kChatOnline);
    EXPECT_THAT(f.api.take(), ElementsAre("connect 7 irc.test:6667 anna@example.com anna secret"));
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

TEST(ChatSession, ARefusedConnectLeavesTheWindowReadyToTryAgain)
{
    ChatFixture f;
    f.api.connectResult = 0;
    f.window->setChatMode(kChatOnline);
    EXPECT_FALSE(f.window->sink().connecting());
    EXPECT_EQ(statusText(f), "<span class='chat_connected'>Online</span>");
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
    EXPECT_THAT(f.services.calls, ElementsAre("status - _ktclient_in_chat", "status - _ktclient_in_chat"));
    EXPECT_EQ(statusIcon(f), "STATUS_OFFLINE_ICON");
    EXPECT_EQ(statusText(f), "<span class='chat_disconnected'>Offline</span>");
    EXPECT_EQ(f.page.linesOf(L"#kestra_en").back(), ktWString(L"<span class='msg_leave'>You have disconnected</span>"));
}

TEST(ChatSession, DisconnectWithoutASessionReturnsAtOnce)
{
    ChatFixture f;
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
    f.services.fireLastTimerAfter = 3;
    f.window->leaveChat();
    EXPECT_EQ(f.services.pauses, 3u);
    EXPECT_FALSE(f.window->sink().connected());
    EXPECT_THAT(f.services.calls, ElementsAre("status - _ktclient_in_chat"));
}

TEST(ChatSession, StatusLineInModeZeroPrefersReconnectThenConnecting)
{
    ChatFixture f;
    f.window->setChatMode(kChatOnline);
    f.window->setMode(kChatOffline);
    f.window->updateStatusLine();
    EXPECT_EQ(statusText(f), "<span class=''>Connecting server...</span>");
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
    EXPECT_EQ(f.reconnectTimer().periodMs, 300000u);
    EXPECT_EQ(f.window->chatStatus(), kChatOffline);
    EXPECT_EQ(statusText(f), "<span class=''>Reconnecting server...</span>");
    EXPECT_THAT(f.services.calls, ElementsAre("status - _ktclient_in_chat"));

    // Online waits for the timer.
    f.window->setChatMode(kChatOnline);
    EXPECT_TRUE(f.api.take().empty());

    f.services.values.loggedIn = false;
    f.reconnectTimer().fired = true;
    f.window->onTick();
    EXPECT_TRUE(f.api.take().empty());

    f.services.values.loggedIn = true;
    f.reconnectTimer().fired = true;
    f.window->onTick();
    EXPECT_THAT(f.api.take(), ElementsAre(HasSubstr("connect")));
    f.deliver([](ktChatListenerW& l) { l.onConnected("irc.test"); });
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
    f.reconnectTimer().fired = true;
    f.window->onTick();
    EXPECT_TRUE(f.api.take().empty());
}

TEST(ChatSession, EndsOfAnotherAccountsSessionAreIgnored)
{
    ChatFixture f;
    f.connected();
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
    EXPECT_FALSE(f.reconnectTimer().open);
}

TEST(ChatSession, TickPingsPartnersAndListsChannelsOnTheirTimers)
{
    ChatFixture f;
    f.connected();
    f.window->insertPingedNick(L"bob");
    f.window->insertPingedNick(L"carl");
    f.window->onTick();
    EXPECT_TRUE(f.api.take().empty());
    f.pingTimer().fired = true;
    f.channelListTimer().fired = true;
    f.window->onTick();
    EXPECT_THAT(f.api.take(), ElementsAre("list", "ping bob", "ping carl"));
}

TEST(ChatSession, AChangedInterfaceLanguageReachesTheOpenWindow)
{
    ChatFixture f;
    f.window->onInitDialog();
    const wchar_t russian[] = L"Русский\n"
                              L"CAPTION_CHAT = Чат\n"
                              L"PEOPLE_DESC = Люди\n"
                              L"CHANNELS_DESC = Каналы\n"
                              L"CHAT_SEND = Отправить\n"
                              L"CHAT_OFFLINE_DESC = Не в сети\n";
    textTable().loadUnits(russian, std::wcslen(russian));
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
    EXPECT_THAT(f.api.take(), ElementsAre(HasSubstr("connect"), "join #kestra_en (none)"));
    f.window->joinLanguageChannel();
    EXPECT_EQ(f.channelListTimer().starts, 1u);
    f.services.values.channelsUpdTime = 5;
    f.services.values.autojoinKestra = false;
    f.window->joinLanguageChannel();
    EXPECT_EQ(f.channelListTimer().periodMs, 5u * 60000);
}
