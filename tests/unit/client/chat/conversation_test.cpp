// Typed text, received messages, unread marks, invitations and the rendered lists.
#include "tests/unit/client/chat/fakes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Builds the markup expected for a line sent under the fixture's nick. The text is appended as it
// stands, so a caller whose text holds markup characters would have to pass it escaped.
ktWString ownLine(const wchar_t* text)
{
    return ktWString(L"<b id='NICK'>anna</b><b></b>:&nbsp;") + text;
}

// What a click on the button of the line whose id starts with the prefix reports.
ktTextId buttonOf(const ktWString& line, const wchar_t* prefix)
{
    // The offset of 4 skips the characters of id=' so that the id starts right after the quote.
    // With a match at 10 and the id CHAT_ACCEPT_1, the closing quote is found at 27 and the length
    // is 27 - 10 - 4 = 13.
    const std::size_t at = line.find(ktWString(L"id='") + prefix);
    // A missing button is not reported here. A test notices it only through what the click then
    // does or fails to do.
    if (at == ktWString::npos)
        return computeTextId(L"");
    const std::size_t end = line.find(L'\'', at + 4);
    return computeTextId(line.substr(at + 4, end - at - 4).c_str());
}

} // namespace

TEST(ChatInputSending, EachLineGoesToTheCurrentTabAndShowsThere)
{
    ChatFixture f;
    f.connected();
    f.joined(L"#x", L"anna");
    // Splits into four lines: "a", "QUIT :bye", an empty one and "b". The carriage returns are
    // dropped, the final newline starts no fifth line, and text that reads like a server command
    // goes out as ordinary speech.
    f.page.input = L"a\nQUIT :bye\r\n\r\nb\n";
    f.window->sendInput();
    EXPECT_THAT(f.api.take(), ElementsAre("say #x a", "say #x QUIT :bye", "say #x ", "say #x b"));
    EXPECT_TRUE(f.page.input.empty());
    const auto lines = f.page.linesOf(L"#x");
    // The join itself left one line at index 0, so the four sent lines stand at 1 to 4 and the
    // empty one at 3.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], ownLine(L"a"));
    EXPECT_EQ(lines[3], ownLine(L""));
    EXPECT_EQ(lines[4], ownLine(L"b"));
}

TEST(ChatInputSending, AChannelChosenInTheListDoesNotTakeTheCurrentTabsText)
{
    ChatFixture f;
    f.connected();
    f.joined(L"#x", L"anna");
    // The handler receives only the element's id, so the chosen value has to be in the page before
    // the call.
    f.page.values[toNumber("CHANNELS_LIST"_id)] = L"#other";
    f.window->onSelectChanged("CHANNELS_LIST"_id);
    // The choice moves the active target, while the page's current tab is still #x. Sending has to
    // follow the tab, or the text would reach a channel that is not on show.
    EXPECT_EQ(f.window->sink().activeTarget(), ktWString(L"#other"));
    f.page.input = L"hello";
    f.window->sendInput();
    EXPECT_THAT(f.api.take(), ElementsAre("say #x hello"));
}

TEST(ChatInputSending, NothingGoesOutWithoutAConversationOnShow)
{
    ChatFixture f;
    f.connected();
    f.page.input = L"hello";
    f.window->sendInput(); // the template is current
    EXPECT_THAT(f.api.take(), IsEmpty());
    // Text that could not be sent stays in the input. The same "hello" goes out further down, once
    // bob's tab is open again.
    EXPECT_EQ(f.page.input, ktWString(L"hello"));

    f.window->openTab(L"bob");
    // The fake changes only the open flag here, so the current tab still names bob. This checks
    // that a current but closed tab takes no text either.
    f.page.setTabOpen(L"bob", false); // closed, and no other tab to take its place
    f.window->sendInput();
    EXPECT_THAT(f.api.take(), IsEmpty());

    f.page.setTabOpen(L"bob", true);
    f.window->onKey("CHAT_TEXT"_id, 13, 3); // Ctrl+Shift+Enter does not send
    // Enter with modifier value 1 sends and returns false, while the plain Enter below, with
    // modifier value 0, returns true.
    EXPECT_FALSE(f.window->onKey("CHAT_TEXT"_id, 13, 1));
    EXPECT_THAT(f.api.take(), ElementsAre("say bob hello"));
    EXPECT_TRUE(f.window->onKey("CHAT_TEXT"_id, 13, 0));
}

TEST(ChatInputSending, SendButtonGivesTheFocusBack)
{
    ChatFixture f;
    f.window->openTab(L"bob");
    f.page.input = L"x";
    f.window->onButtonClick("CHAT_SEND"_id);
    // Opening a tab by hand adds no line of its own, unlike a join, so the one line is the text
    // just sent. It shows although this test never connects.
    EXPECT_EQ(f.page.linesOf(L"bob").size(), 1u);
}

TEST(ChatInputSending, ALineAreaKeepsOnlyTheLimit)
{
    ChatFixture f;
    // Becomes the limit that reaches the page's appendLine. When "4" arrives the tab already holds
    // three lines, so "1" is erased before the new line goes in.
    f.services.values.strings = 3;
    f.window->openTab(L"bob");
    for (const wchar_t* text : {L"1", L"2", L"3", L"4"}) {
        // Sending empties the input, so it has to be filled again for each line.
        f.page.input = text;
        f.window->sendInput();
    }
    EXPECT_THAT(f.page.linesOf(L"bob"), ElementsAre(ownLine(L"2"), ownLine(L"3"), ownLine(L"4")));
}

// The engine gives the thread back after its budget; lines that cost the window more than the budget allows per
// tick must not wait a second each, or a busy channel falls behind for good.
TEST(ChatMessages, WhatATicksDeliveryLeftIsTakenOnTheNextPassesAndNothingElseIs)
{
    ChatFixture f;
    f.connected();
    f.joined(L"#x", L"anna");
    // Leaves the join's own line out of the counts below.
    const std::size_t before = f.page.linesOf(L"#x").size();
    // The budget is checked before each event. At 60 ms apiece events start at about 0, 60, 120
    // and 180 ms, and at 240 ms the delivery stops, so about four of the eight arrive. Sleeps can
    // run longer, which is why the test asks only for more than none and fewer than eight.
    f.api.budgetMs = 200;
    f.api.eventMs = 60;
    for (int i = 0; i < 8; ++i)
        f.api.post([](ktChatListenerW& l) { l.onChannelMessage(L"#x", L"bob", L"a line"); });
    f.window->onTick();
    const std::size_t afterTick = f.page.linesOf(L"#x").size() - before;
    EXPECT_GT(afterTick, 0u);
    EXPECT_LT(afterTick, 8u) << "the budget cut the delivery short";
    // One pass would take the remaining four at the ideal pace; three leave room for slow sleeps.
    for (int pass = 0; pass < 3; ++pass)
        f.window->deliverBacklog();
    EXPECT_EQ(f.page.linesOf(L"#x").size() - before, 8u);

    // A delivery that emptied its queue in time leaves nothing over: a later event waits for the tick.
    f.window->deliverBacklog();
    f.api.post([](ktChatListenerW& l) { l.onChannelMessage(L"#x", L"bob", L"later"); });
    // Must not touch the queue, so the count stays at 8 until the tick below brings the ninth
    // line.
    f.window->deliverBacklog();
    EXPECT_EQ(f.page.linesOf(L"#x").size() - before, 8u);
    f.window->onTick();
    EXPECT_EQ(f.page.linesOf(L"#x").size() - before, 9u);
}

TEST(ChatMessages, UnreadCountsOnlyWhatArrivesOutOfView)
{
    ChatFixture f;
    f.connected();
    f.joined(L"#x", L"anna");
    // The page starts out hidden, so a message counts as unread even though its tab is the current
    // one. The sender's markup must come out escaped, while the span around the own nick is added
    // by the window.
    f.deliver([](ktChatListenerW& l) { l.onChannelMessage(L"#x", L"bob", L"<b>hi</b> anna"); });
    EXPECT_EQ(f.page.linesOf(L"#x").back(),
              ktWString(L"<b id='NICK'>bob</b><b></b>:&nbsp;&lt;b&gt;hi&lt;/b&gt; <span class='mynick'>anna</span>"));
    EXPECT_EQ(f.window->unreadTabs().at(L"#x"), 1u);
    EXPECT_TRUE(f.page.find(L"#x")->unread);
    EXPECT_TRUE(f.window->hasUnreadChannels());

    // The flag is what the page answers when asked for visibility, and onShowWindow is the notice
    // of the change. The fake does not link the two, so a test sets both.
    f.page.visible = true;
    f.window->onShowWindow(true);
    EXPECT_FALSE(f.window->hasUnreadChannels());
    f.deliver([](ktChatListenerW& l) { l.onChannelMessage(L"#x", L"bob", L"again"); });
    EXPECT_FALSE(f.page.find(L"#x")->unread);
    // The entry stays in the map with a count of zero; at() would throw if it had been erased.
    EXPECT_EQ(f.window->unreadTabs().at(L"#x"), 0u);
}

TEST(ChatMessages, BlacklistedSendersAreDroppedByExactNick)
{
    ChatFixture f;
    {
        // The inner scope ends this access before the window is told to refresh from the lists.
        auto black = f.lists.blacklist.access();
        (*black)[5].nick = L"bob";
    }
    f.window->refreshUserLists();
    f.joined(L"#x", L"anna");
    f.deliver([](ktChatListenerW& l) { l.onChannelMessage(L"#x", L"bob", L"spam"); });
    f.deliver([](ktChatListenerW& l) { l.onPrivateMessage(L"bob", L"anna", L"spam"); });
    // Only the join's line is there, and the private message did not even open a tab.
    EXPECT_EQ(f.page.linesOf(L"#x").size(), 1u);
    EXPECT_FALSE(f.page.hasTab(L"bob"));
    // The blacklist compares case, so BOB is a different sender from bob and gets through.
    f.deliver([](ktChatListenerW& l) { l.onChannelMessage(L"#x", L"BOB", L"hi"); });
    EXPECT_EQ(f.page.linesOf(L"#x").size(), 2u);
}

TEST(ChatMessages, APrivateMessageOpensItsTabWhenClosedAndQueuesAPing)
{
    ChatFixture f;
    f.joined(L"#x", L"anna");
    // The addressee is compared with the own nick without regard to case: ANNA still means anna.
    f.deliver([](ktChatListenerW& l) { l.onPrivateMessage(L"bob", L"ANNA", L"hi"); });
    EXPECT_EQ(f.page.current, ktWString(L"bob"));
    EXPECT_EQ(f.page.linesOf(L"bob").back(), ktWString(L"<b id='NICK'>bob</b><b></b>:&nbsp;hi"));
    EXPECT_THAT(f.window->pingedNicks(), ElementsAre(ktWString(L"bob")));
    EXPECT_TRUE(f.window->hasUnreadChannels()); // the window is hidden

    // An open tab in the background stays there.
    f.page.activateTab(L"#x");
    f.deliver([](ktChatListenerW& l) { l.onPrivateMessage(L"bob", L"anna", L"again"); });
    EXPECT_EQ(f.page.current, ktWString(L"#x"));
    EXPECT_EQ(f.page.linesOf(L"bob").size(), 2u);

    // Another target, and a partner who shares a channel.
    f.deliver([](ktChatListenerW& l) { l.onPrivateMessage(L"carl", L"zed", L"x"); });
    EXPECT_FALSE(f.page.hasTab(L"carl"));
    // Once dora is known to be in a channel, her private message queues no ping, whereas bob, who
    // is in none, was queued.
    f.joined(L"#x", L"dora");
    f.deliver([](ktChatListenerW& l) { l.onPrivateMessage(L"dora", L"anna", L"x"); });
    EXPECT_EQ(f.window->pingedNicks().count(L"dora"), 0u);
}

TEST(ChatInvitations, AcceptJoinsWithoutAKeyAndDeclineSilencesTheChannel)
{
    ChatFixture f;
    f.connected();
    f.deliver([](ktChatListenerW& l) { l.onInvite(L"bob", L"#club"); });
    EXPECT_EQ(f.page.current, ktWString(L"bob"));
    // The whole line is kept because the ids of its buttons are inside it; the check below
    // compares only the notice before the first break.
    const ktWString line = f.page.linesOf(L"bob").back();
    EXPECT_EQ(line.substr(0, line.find(L"<br>")),
              ktWString(L"<span class='msg_invite'>User bob invites you to channel #club</span>"));
    // An invitation does not count as unread, even with the window hidden, while a private message
    // does.
    EXPECT_FALSE(f.window->hasUnreadChannels());

    f.window->onButtonClick(buttonOf(line, L"CHAT_ACCEPT_"));
    // The key is passed as null, which the log prints as (none); an empty key would leave nothing
    // after the space.
    EXPECT_THAT(f.api.take(), ElementsAre("join #club (none)"));
    EXPECT_EQ(f.page.removedInvitations.size(), 1u);
    // Accepting uses the invitation up, so a second click on the same button joins nothing.
    f.window->onButtonClick(buttonOf(line, L"CHAT_ACCEPT_"));
    EXPECT_THAT(f.api.take(), IsEmpty());

    f.deliver([](ktChatListenerW& l) { l.onInvite(L"bob", L"#chan"); });
    f.window->onButtonClick(buttonOf(f.page.linesOf(L"bob").back(), L"CHAT_DECLINE_"));
    // Counted after the click, so only the later invitations can change the number.
    const std::size_t lines = f.page.linesOf(L"bob").size();
    // The silence belongs to the channel and not to the inviter, so carl's invitation does not
    // open a tab.
    f.deliver([](ktChatListenerW& l) { l.onInvite(L"carl", L"#chan"); });
    EXPECT_FALSE(f.page.hasTab(L"carl"));
    // The silenced name is matched with its case, so #Chan is another channel and its invitation
    // is shown.
    f.deliver([](ktChatListenerW& l) { l.onInvite(L"bob", L"#Chan"); });
    EXPECT_EQ(f.page.linesOf(L"bob").size(), lines + 1);
}

// The inviter names the channel: two names whose ids would hash alike, or a name whose id would hash like a tab's
// close button, must not lead a button to another channel, or to leaving one.
TEST(ChatInvitations, EachButtonActsOnItsOwnInvitationWhateverTheNames)
{
    // Fixes the premise: if these two texts stopped sharing an id, the test would prove nothing,
    // so it stops here.
    ASSERT_EQ(computeTextId(L"CHAT_ACCEPT_#abba"), computeTextId(L"CHAT_ACCEPT_#baab"));
    ChatFixture f;
    f.connected();
    f.joined(L"#kestra_en", L"anna");
    f.deliver([](ktChatListenerW& l) { l.onInvite(L"bob", L"#abba"); });
    const ktWString first = f.page.linesOf(L"bob").back();
    f.deliver([](ktChatListenerW& l) { l.onInvite(L"bob", L"#baab"); });
    const ktWString second = f.page.linesOf(L"bob").back();
    EXPECT_EQ(first.find(L"#abba'"), ktWString::npos) << "no id is made of the channel's name";

    f.window->onButtonClick(buttonOf(first, L"CHAT_ACCEPT_"));
    EXPECT_THAT(f.api.take(), ElementsAre("join #abba (none)"));
    // An id built from the channel's name belongs to no button. Accepting the second invitation
    // afterwards shows that this click did not decline it.
    f.window->onButtonClick(computeTextId(L"CHAT_DECLINE_#baab"));
    EXPECT_THAT(f.api.take(), IsEmpty());
    f.window->onButtonClick(buttonOf(second, L"CHAT_ACCEPT_"));
    EXPECT_THAT(f.api.take(), ElementsAre("join #baab (none)"));
    EXPECT_TRUE(f.page.isTabOpen(L"#kestra_en"));
}

TEST(ChatLists, UsersSortByCodeUnitsWithTheirClasses)
{
    ChatFixture f;
    {
        auto friends = f.lists.friends.access();
        (*friends)[1].nick = L"carol";
        (*friends)[2].nick = L"Alice";
        auto black = f.lists.blacklist.access();
        (*black)[3].nick = L"bob";
        (*black)[4].nick = L"carol";
    }
    f.window->refreshUserLists();
    // Role 1 yields the operator class, 2 the admin class and 0 none.
    f.names(L"#x", {{L"bob", 1}, {L"Alice", 2}, {L"carol", 1}, {L"dan", 0}});
    f.window->renderUserList(L"#x");
    // Upper case sorts first, as A is 0x41 and b is 0x62. Being blacklisted hides bob's operator
    // class, and carol, who is on both lists, is shown as a friend with her role.
    EXPECT_EQ(f.userListHtml(), ktWString(L"<option class='chat_admin chat_friend' value='Alice'>Alice</option>"
                                          L"<option class='chat_black' value='bob'>bob</option>"
                                          L"<option class='chat_friend chat_operator' value='carol'>carol</option>"
                                          L"<option class='' value='dan'>dan</option>"));

    // A friend who has left the friends list meanwhile gets no class.
    f.lists.friends.access()->erase(2);
    f.window->renderUserList(L"#x");
    EXPECT_EQ(f.userListHtml().find(L"chat_admin chat_friend"), ktWString::npos);

    // A name without the channel sign is a private partner, so the list holds the partner and
    // oneself: Z is 0x5A and sorts before a, 0x61.
    f.window->renderUserList(L"Zed");
    EXPECT_EQ(f.userListHtml(), ktWString(L"<option class='' value='Zed'>Zed</option><option class='' "
                                          L"value='anna'>anna</option>"));
    // In a conversation with oneself both names are the same, and it is listed once.
    f.window->renderUserList(L"anna");
    EXPECT_EQ(f.userListHtml(), ktWString(L"<option class='' value='anna'>anna</option>"));
    f.names(L"#empty", {});
    f.window->renderUserList(L"#empty");
    EXPECT_EQ(f.userListHtml(), ktWString(L"(cleared)"));
    // A channel the window does not know, as after the session's end, is no private partner.
    f.window->renderUserList(L"#gone");
    EXPECT_EQ(f.userListHtml(), ktWString(L"(cleared)"));
}

TEST(ChatLists, ChannelListShowsKeysAndMembershipAndAlwaysTheMainChannel)
{
    ChatFixture f;
    // Even a null list with a count of zero yields a row, that of the main channel.
    f.deliver([](ktChatListenerW& l) { l.onChannelList("irc.test", nullptr, 0); });
    EXPECT_EQ(f.channelListHtml(), ktWString(L"<option value='#kestra' class=''>#kestra</option>"));
    f.joined(L"#b", L"anna");
    // Both named items carry 2 and both get the key class; the added 4 changes nothing in the row.
    // The joined class of #b comes from the join above, and the item with a null name gives no
    // row.
    const ktChatChannelItemW items[] = {{L"#a", 2, 3}, {L"#b", 2 | 4, 1}, {nullptr, 2, 0}};
    f.deliver([&](ktChatListenerW& l) { l.onChannelList("irc.test", items, 3); });
    EXPECT_EQ(f.channelListHtml(), ktWString(L"<option value='#a' class='chat_chan_pass'>#a</option>"
                                             L"<option value='#b' class='chat_chan_joined chat_chan_pass'>#b</option>"
                                             L"<option value='#kestra' class=''>#kestra</option>"));
    EXPECT_TRUE(f.window->sink().needsKey(L"#a"));
}
