// Joins, parts, kicks, quits, names, modes and presence, as the model and the window show them.
#include "tests/unit/client/chat/fakes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;

namespace {

// Flattens a channel's users to "nick=role", in the order the record holds them. An unknown
// channel gives the same empty list as one without users, so a test that must tell them apart asks
// findChannel itself.
std::vector<std::string> users(ChatFixture& f, const wchar_t* channel)
{
    std::vector<std::string> out;
    if (const ktChatChannelState* state = f.window->sink().findChannel(channel))
        for (const auto& [nick, role] : state->users)
            out.push_back(narrow(nick) + "=" + std::to_string(role));
    return out;
}

} // namespace

TEST(ChatMembership, TheOwnJoinOpensTheTabAndStartsItsUserList)
{
    ChatFixture f;
    f.connected();
    // The fixture's own nick is anna, so a join by anna is the window's own join and one by
    // another nick is someone else's.
    f.joined(L"#kestra_en", L"anna");
    EXPECT_EQ(f.window->sink().activeTarget(), ktWString(L"#kestra_en"));
    EXPECT_TRUE(f.window->sink().isJoined(L"#kestra_en"));
    EXPECT_EQ(f.page.current, ktWString(L"#kestra_en"));
    EXPECT_THAT(f.page.linesOf(L"#kestra_en"),
                ElementsAre(ktWString(L"<span class='msg_leave'>You have connected to channel #kestra_en</span>")));
    EXPECT_EQ(f.channelListHtml(), ktWString(L"<option value='#kestra' class=''>#kestra</option><option "
                                             L"value='#kestra_en' class='chat_chan_joined'>#kestra_en</option>"));

    // The names reply that follows the join is what fills the list on show.
    f.names(L"#kestra_en", {{L"anna", 0}, {L"bob", 1}, {L"Carl", 2}});
    EXPECT_THAT(users(f, L"#kestra_en"), ElementsAre("anna=0", "bob=1", "Carl=2"));
    // The list on show is ordered differently from the model: Carl, with role 2, moves to the top,
    // while role 1 does not lift bob above anna.
    EXPECT_EQ(f.userListHtml(),
              ktWString(L"<option class='chat_admin' value='Carl'>Carl</option><option class='' "
                        L"value='anna'>anna</option><option class='chat_operator' value='bob'>bob</option>"));
}

TEST(ChatMembership, OthersJoiningAndLeavingAreShownAsTheSettingsSay)
{
    ChatFixture f;
    f.connected();
    f.joined(L"#x", L"anna");
    f.joined(L"#x", L"bob");
    f.deliver([](ktChatListenerW& l) { l.onPart(L"#x", L"bob"); });
    // The settings are read when an event arrives. They silence only the lines: carl's join and
    // kick write nothing, yet the model follows both and ends with anna alone.
    f.services.values.showJoinMsg = false;
    f.services.values.showLeaveMsg = false;
    f.joined(L"#x", L"carl");
    f.deliver([](ktChatListenerW& l) { l.onKick(L"#x", L"anna", L"carl", L""); });
    EXPECT_THAT(f.page.linesOf(L"#x"),
                ElementsAre(ktWString(L"<span class='msg_leave'>You have connected to channel #x</span>"),
                            ktWString(L"<span class='msg_leave'>bob connected to channel #x</span>"),
                            ktWString(L"<span class='msg_connected'>bob left channel #x</span>")));
    EXPECT_THAT(users(f, L"#x"), ElementsAre("anna=0"));
}

TEST(ChatMembership, NamesInLineTextsAreEscaped)
{
    ChatFixture f;
    f.connected();
    f.joined(L"#<i>", L"anna");
    f.joined(L"#<i>", L"<b>");
    // The tab is looked up by its raw name; only the text of the line is escaped.
    EXPECT_EQ(f.page.linesOf(L"#<i>").back(),
              ktWString(L"<span class='msg_leave'>&lt;b&gt; connected to channel #&lt;i&gt;</span>"));
}

TEST(ChatMembership, AfterTheOwnPartOrKickARejoinListsOnlyThoseStillThere)
{
    ChatFixture f;
    f.connected();
    f.joined(L"#x", L"anna");
    f.names(L"#x", {{L"anna", 0}, {L"bob", 0}, {L"carl", 0}});
    // The kicker comes before the kicked nick, and the reason may be null here, where other tests
    // pass an empty string.
    f.deliver([](ktChatListenerW& l) { l.onKick(L"#x", L"bob", L"anna", nullptr); });
    EXPECT_FALSE(f.window->sink().isJoined(L"#x"));
    EXPECT_FALSE(f.page.isTabOpen(L"#x"));
    EXPECT_EQ(f.page.linesOf(L"#x").back(),
              ktWString(L"<span class='msg_kick'>Operator bob has kicked you from channel #x</span>"));

    // carl left while we were out; the rejoin starts the list afresh.
    f.joined(L"#x", L"anna");
    // Had the old membership been kept, bob and carl would still be listed at this point, before
    // any names reply has come.
    EXPECT_THAT(users(f, L"#x"), ElementsAre("anna=0"));
    f.names(L"#x", {{L"anna", 0}, {L"bob", 1}});
    EXPECT_THAT(users(f, L"#x"), ElementsAre("anna=0", "bob=1"));
    EXPECT_TRUE(f.page.isTabOpen(L"#x"));
}

TEST(ChatMembership, TheOwnPartWritesItsLineBeforeTheTabCloses)
{
    ChatFixture f;
    f.connected();
    f.joined(L"#x", L"anna");
    f.joined(L"#y", L"anna");
    f.deliver([](ktChatListenerW& l) { l.onPart(L"#y", L"anna"); });
    EXPECT_FALSE(f.page.isTabOpen(L"#y"));
    // #y was the current tab, so closing it has to make the remaining one current.
    EXPECT_EQ(f.page.current, ktWString(L"#x"));
    // A closed tab keeps its lines, which is why the farewell can still be read after the tab has
    // gone from view.
    EXPECT_EQ(f.page.linesOf(L"#y").back(), ktWString(L"<span class='msg_connected'>You have left channel #y</span>"));
    // The last member gone, the record goes too.
    EXPECT_EQ(f.window->sink().findChannel(L"#y"), nullptr);
}

TEST(ChatMembership, ALostSessionEndsEveryMembershipAfterItsLines)
{
    ChatFixture f;
    f.connected();
    f.joined(L"#x", L"anna");
    // The account has to be the window's own; the end of another account's session is ignored.
    f.deliver([](ktChatListenerW& l) { l.onDisconnected("irc.test", L"anna@example.com"); });
    EXPECT_EQ(f.page.linesOf(L"#x").back(), ktWString(L"<span class='msg_leave'>You have disconnected</span>"));
    EXPECT_FALSE(f.window->sink().isJoined(L"#x"));
    EXPECT_THAT(f.services.calls, ElementsAre("status - _ktclient_in_chat"));
}

TEST(ChatMembership, NamesMergeWithoutRegardToCase)
{
    ChatFixture f;
    f.names(L"#x", {{L"bob", 0}});
    // "Bob" meets the listed "bob": the first spelling stays and the newer role wins, giving
    // "bob=1". The entry with a null nick is skipped.
    f.names(L"#x", {{L"Bob", 1}, {nullptr, 2}});
    EXPECT_THAT(users(f, L"#x"), ElementsAre("bob=1"));
    // The own nick is still anna, so bob's role must not be taken for the own one. Once the nick
    // setting says Bob, the same reply sets ownRole to 1.
    EXPECT_EQ(f.window->sink().findChannel(L"#x")->ownRole, 0u);
    f.services.values.nick = L"Bob";
    f.names(L"#x", {{L"Bob", 1}});
    EXPECT_EQ(f.window->sink().findChannel(L"#x")->ownRole, 1u);
    // Even a reply without names creates the channel's record.
    f.names(L"#empty", {});
    EXPECT_NE(f.window->sink().findChannel(L"#empty"), nullptr);
}

TEST(ChatMembership, AdministratorModeRaisesTheRoleAndShowsItInTheList)
{
    ChatFixture f;
    f.connected();
    f.joined(L"#x", L"anna");
    f.deliver([](ktChatListenerW& l) { l.onAdminMode(L"#x", L"anna"); });
    // The mode has to reach both the own role in the model and the class of the row on show.
    EXPECT_EQ(f.window->sink().findChannel(L"#x")->ownRole, 2u);
    EXPECT_EQ(f.userListHtml(), ktWString(L"<option class='chat_admin' value='anna'>anna</option>"));
}

TEST(ChatMembership, AQuittingPartnerIsPingedAndReportedAbsent)
{
    ChatFixture f;
    f.connected();
    f.joined(L"#x", L"anna");
    f.joined(L"#x", L"bob");
    // The open private tab is what makes bob a partner. It is also the tab on show, so his absence
    // reaches the input controls at once.
    f.window->openTab(L"bob");
    f.deliver([](ktChatListenerW& l) { l.onQuit(L"bob", L""); });
    EXPECT_THAT(f.window->pingedNicks(), ElementsAre(ktWString(L"bob")));
    EXPECT_EQ(f.page.linesOf(L"#x").back(), ktWString(L"<span class='msg_connected'>bob left channel #x</span>"));

    // A presence of 0 means absent.
    f.deliver([](ktChatListenerW& l) { l.onPresence(L"bob", 0); });
    EXPECT_FALSE(f.page.enabled[toNumber("CHAT_TEXT"_id)]);
    EXPECT_FALSE(f.page.enabled[toNumber("CHAT_SEND"_id)]);
    EXPECT_FALSE(f.page.enabled[toNumber("CHAT_SCROLL"_id)]);

    // Back in a channel: no more pings, and the input works again.
    f.joined(L"#x", L"bob");
    EXPECT_TRUE(f.window->pingedNicks().empty());
    EXPECT_TRUE(f.window->offlineNicks().empty());
    EXPECT_TRUE(f.page.enabled[toNumber("CHAT_TEXT"_id)]);
}

TEST(ChatMembership, PresenceOfAPartnerInTheBackgroundChangesOnlyTheSet)
{
    ChatFixture f;
    f.window->openTab(L"bob");
    f.window->openTab(L"carl");
    // Opening the tabs may already have set controls. With the record emptied, whatever is in it
    // after the presence event was put there by that event.
    f.page.enabled.clear();
    f.deliver([](ktChatListenerW& l) { l.onPresence(L"bob", 0); });
    EXPECT_THAT(f.window->offlineNicks(), ElementsAre(ktWString(L"bob")));
    EXPECT_TRUE(f.page.enabled.empty());
    // Switching to the absent partner's tab turns the input off.
    f.page.activateTab(L"bob");
    EXPECT_FALSE(f.page.enabled[toNumber("CHAT_TEXT"_id)]);
}

TEST(ChatMembership, AFriendSeenInTheChatIsMarkedOnce)
{
    ChatFixture f;
    {
        auto friends = f.lists.friends.access();
        (*friends)[42].nick = L"bob";
    }
    f.window->refreshUserLists();
    f.connected();
    f.joined(L"#x", L"anna");
    f.joined(L"#x", L"bob");
    f.deliver([](ktChatListenerW& l) { l.onChannelMessage(L"#x", L"bob", L"hi"); });
    // Both the join and the message name bob, but only the first sighting changes his status, so
    // the friends window is notified once.
    EXPECT_THAT(f.services.calls, ElementsAre("friends window"));
    auto friends = f.lists.friends.access();
    EXPECT_EQ((*friends)[42].status.count(ktWString(L"_ktclient_in_chat")), 1u);
}

// In a busy channel every join, leave and role change changes the one row: the list is not built again, and the rows
// stay those that building it would give, in order, roles, friends and letter case included.
TEST(ChatMembership, AJoinALeaveOrARoleChangeChangesOneRowOfTheListOnShow)
{
    ChatFixture f;
    f.lists.friends.access()->operator[](7).nick = L"dave";
    f.window->refreshUserLists();
    f.connected();
    f.joined(L"#x", L"anna");
    f.names(L"#x", {{L"anna", 0}, {L"Bob", 1}, {L"carl", 2}, {L"eve", 0}});
    // The count of whole-list builds so far; the steps below must leave it unchanged.
    const auto fullSets = f.page.htmlSets[toNumber("PEOPLE_LIST"_id)];
    // Compares the patched rows with a full build of the same channel, then puts back both the
    // rows and the build count. Without that, the next step would start from freshly built rows
    // and the final count would include the builds made by this check.
    const auto wholeList = [&] {
        const ktWString shown = f.userListHtml();
        f.window->renderUserList(L"#x");
        const ktWString built = f.userListHtml();
        f.page.html[toNumber("PEOPLE_LIST"_id)] = shown;
        --f.page.htmlSets[toNumber("PEOPLE_LIST"_id)];
        return shown == built;
    };
    // The steps share one fixture and build on each other, so their order matters. The list starts
    // with four rows: dave makes 5, fay 6 and Aaron 7, then carl, eve and Aaron leave, which
    // brings it back to 4. Steps in other letter case or another channel must not change the
    // number.
    const struct {
        const char* what;
        std::function<void(ktChatListenerW&)> event;
        std::size_t rows;
    } steps[] = {
        {"a friend joins", [](ktChatListenerW& l) { l.onJoin(L"#x", L"dave"); }, 5},
        {"a listed friend made an admin, in other letters", [](ktChatListenerW& l) { l.onAdminMode(L"#x", L"DAVE"); },
         5},
        {"an unlisted nick made an admin", [](ktChatListenerW& l) { l.onAdminMode(L"#x", L"fay"); }, 6},
        {"a nick first in order", [](ktChatListenerW& l) { l.onJoin(L"#x", L"Aaron"); }, 7},
        {"a listed nick in another case", [](ktChatListenerW& l) { l.onJoin(L"#x", L"bob"); }, 7},
        {"a part", [](ktChatListenerW& l) { l.onPart(L"#x", L"carl"); }, 6},
        {"a kick", [](ktChatListenerW& l) { l.onKick(L"#x", L"anna", L"EVE", L""); }, 5},
        {"a quit", [](ktChatListenerW& l) { l.onQuit(L"Aaron", L"bye"); }, 4},
        {"a part of someone unlisted", [](ktChatListenerW& l) { l.onPart(L"#x", L"zoe"); }, 4},
        {"a join elsewhere", [](ktChatListenerW& l) { l.onJoin(L"#y", L"zoe"); }, 4},
        {"a role change elsewhere", [](ktChatListenerW& l) { l.onAdminMode(L"#y", L"zoe"); }, 4},
    };
    for (const auto& step : steps) {
        f.deliver(step.event);
        EXPECT_EQ(f.page.rowCount("PEOPLE_LIST"_id), step.rows) << step.what;
        EXPECT_TRUE(wholeList()) << step.what << ": " << narrow(f.userListHtml());
    }
    EXPECT_EQ(f.page.htmlSets[toNumber("PEOPLE_LIST"_id)], fullSets) << "no step built the whole list";

    // Rows of another moment (the list was set from elsewhere) are not patched: the list is built again.
    f.page.html[toNumber("PEOPLE_LIST"_id)] = L"";
    f.joined(L"#x", L"fred");
    EXPECT_EQ(f.page.rowCount("PEOPLE_LIST"_id), 5u);
    EXPECT_TRUE(wholeList());
}
