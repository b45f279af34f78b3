// The two context menus and their commands, keys of protected channels, and nick clicks.
#include "tests/unit/client/chat/fakes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Connected, in #ops as an operator (#adm as administrator), bob and carl around.
void enterChannels(ChatFixture& f)
{
    // The number beside each nick is its role: 1 for operator, 2 for administrator, 0 for none.
    // #ops is activated last so that it is the current tab, and take() drops the calls recorded so
    // far, leaving a test only its own.
    f.connected();
    f.joined(L"#ops", L"anna");
    f.names(L"#ops", {{L"anna", 1}, {L"bob", 0}, {L"carl", 0}});
    f.joined(L"#adm", L"anna");
    f.names(L"#adm", {{L"anna", 2}});
    f.joined(L"#plain", L"anna");
    f.page.activateTab(L"#ops");
    f.api.take();
}

} // namespace

TEST(ChatCommands, UserMenuOffersWhatTheOwnRoleAllows)
{
    ChatFixture f;
    enterChannels(f);
    // Brackets mark a submenu. The operator tab offers 4, the administrator tab adds 5, and a
    // private tab has no such submenu at all.
    f.window->onOptionContextMenu("PEOPLE_LIST"_id, L"bob");
    EXPECT_THAT(menuCommands(f.services.lastMenu), ElementsAre("3", "[11 12 ]", "-", "[4 ]", "-", "10", "-", "7", "9"));
    f.page.activateTab(L"#adm");
    f.window->onOptionContextMenu("PEOPLE_LIST"_id, L"bob");
    EXPECT_THAT(menuCommands(f.services.lastMenu),
                ElementsAre("3", "[11 12 ]", "-", "[4 5 ]", "-", "10", "-", "7", "9"));
    f.window->openTab(L"bob");
    f.window->onOptionContextMenu("PEOPLE_LIST"_id, L"carl");
    EXPECT_THAT(menuCommands(f.services.lastMenu), ElementsAre("3", "[11 12 ]", "-", "10", "-", "7", "9"));
    // #plain is missing because anna has no role there. The current tab does not matter: the list
    // is the same from bob's private tab.
    EXPECT_THAT(f.window->inviteMenuChannels(), ElementsAre(ktWString(L"#adm"), ktWString(L"#ops")));

    // No menu for the own nick, nor while offline.
    f.services.lastMenu.clear();
    // The recorded menu was cleared just before, so an empty one proves that none was shown.
    f.window->onOptionContextMenu("PEOPLE_LIST"_id, L"anna");
    EXPECT_THAT(f.services.lastMenu, IsEmpty());
}

TEST(ChatCommands, FriendAndBlacklistItemsFollowTheNickMaps)
{
    ChatFixture f;
    {
        // The inner scope ends both accessors before refreshUserLists is called.
        auto friends = f.lists.friends.access();
        (*friends)[1].nick = L"bob";
        auto black = f.lists.blacklist.access();
        (*black)[2].nick = L"bob";
        (*black)[3].nick = L"carl";
    }
    f.window->refreshUserLists();
    f.connected();
    // bob is in both lists and gets the friend item 6; carl, only blacklisted, gets 8. A nick in
    // neither list gets 7 and 9, as in the test above.
    f.window->onOptionContextMenu("PEOPLE_LIST"_id, L"bob");
    EXPECT_EQ(menuCommands(f.services.lastMenu).back(), "6");
    f.window->onOptionContextMenu("PEOPLE_LIST"_id, L"carl");
    EXPECT_EQ(menuCommands(f.services.lastMenu).back(), "8");
    // Acts on carl, for whom the latest menu was built.
    f.window->onCommand(CHAT_CMD_REMOVE_BLACK);
    EXPECT_THAT(f.services.calls, ElementsAre("remove carl"));
}

TEST(ChatCommands, CommandsActOnTheNickTheMenuWasBuiltFor)
{
    ChatFixture f;
    enterChannels(f);
    f.window->onOptionContextMenu("PEOPLE_LIST"_id, L"bob");
    f.page.values[toNumber("PEOPLE_LIST"_id)] = L"carl"; // the list's selection moved meanwhile
    f.window->onCommand(CHAT_CMD_KICK);
    f.window->onCommand(CHAT_CMD_KILL);
    // Invite commands index the list the menu was built with. That list is #adm, #ops, so + 1
    // means #ops.
    f.window->onCommand(CHAT_CMD_INVITE_FIRST + 1);
    EXPECT_THAT(f.api.take(), ElementsAre("kick #ops bob (none)", "kill bob (none)", "invite bob #ops"));
    f.window->onCommand(CHAT_CMD_ADD_FRIEND);
    f.window->onCommand(CHAT_CMD_ADD_BLACK);
    f.window->onCommand(CHAT_CMD_PROFILE);
    f.window->onCommand(CHAT_CMD_REMOVE_FRIEND);
    EXPECT_THAT(f.services.calls, ElementsAre("befriend bob", "blacklist bob", "profile bob", "remove bob"));
    f.window->onCommand(CHAT_CMD_PRIVATE_MESSAGE);
    EXPECT_EQ(f.page.current, ktWString(L"bob"));
}

TEST(ChatCommands, AnInviteCommandEmptiesTheSubmenuWhateverItsIndex)
{
    ChatFixture f;
    enterChannels(f);
    f.window->onOptionContextMenu("PEOPLE_LIST"_id, L"bob");
    // The list has two entries, so index 2 is out of range: nothing is sent, but the list is
    // emptied all the same.
    f.window->onCommand(CHAT_CMD_INVITE_FIRST + 2);
    EXPECT_THAT(f.window->inviteMenuChannels(), IsEmpty());
    f.window->onOptionContextMenu("PEOPLE_LIST"_id, L"bob");
    // A command that has nothing to do with invitations also ends the menu's state, so the invite
    // after it, though its index was valid, sends nothing.
    f.window->onCommand(121); // an edit command reaches the window first
    f.window->onCommand(CHAT_CMD_INVITE_FIRST);
    EXPECT_THAT(f.api.take(), IsEmpty());
}

TEST(ChatCommands, NewChannelJoinsSetsTheKeyAndRefusesAKnownName)
{
    ChatFixture f;
    f.connected();
    // A name without # gets one before joining.
    f.services.newChannelName = L"abc";
    f.window->onCommand(CHAT_CMD_CREATE_CHANNEL);
    EXPECT_THAT(f.api.take(), ElementsAre("join #abc (none)", "list"));
    f.services.newChannelName = L"#def";
    // The key is not part of the join; it is set by a mode command that follows.
    f.services.newChannelKey = L"k1";
    f.window->onCommand(CHAT_CMD_CREATE_CHANNEL);
    EXPECT_THAT(f.api.take(), ElementsAre("join #def (none)", "mode #def k1", "list"));

    f.joined(L"#abc", L"anna");
    f.services.newChannelName = L"abc";
    f.services.newChannelKey.clear();
    f.window->onCommand(CHAT_CMD_CREATE_CHANNEL);
    EXPECT_THAT(f.api.take(), IsEmpty());
    EXPECT_THAT(f.services.calls, ElementsAre("warning Channel #abc already exists"));
    // The check for a known name is case-sensitive: #abc is joined, yet ABC goes through.
    f.services.newChannelName = L"ABC";
    f.window->onCommand(CHAT_CMD_CREATE_CHANNEL);
    EXPECT_THAT(f.api.take(), ElementsAre("join #ABC (none)", "list"));

    // Stands for a dialog that was not confirmed. The name is still filled in, so only the flag
    // can hold back the join.
    f.services.newChannelOk = false;
    f.window->onCommand(CHAT_CMD_CREATE_CHANNEL);
    EXPECT_THAT(f.api.take(), IsEmpty());
}

TEST(ChatCommands, RefreshRestartsTheListPeriodAndLists)
{
    ChatFixture f;
    f.connected();
    // Compared with the count before the command, since connecting may have started the timer
    // already.
    const std::uint32_t starts = f.channelListTimer().starts;
    f.window->onCommand(CHAT_CMD_REFRESH_CHANNELS);
    EXPECT_EQ(f.channelListTimer().starts, starts + 1);
    EXPECT_THAT(f.api.take(), ElementsAre("list"));
    f.window->onContextMenu("CHANNELS_LIST"_id, nullptr);
    EXPECT_THAT(menuCommands(f.services.lastMenu), ElementsAre("1", "-", "2"));
    f.services.lastMenu = {};
    f.window->onOptionContextMenu("CHANNELS_LIST"_id, L"#kestra");
    EXPECT_THAT(menuCommands(f.services.lastMenu), ElementsAre("1", "-", "2")) << "a right click on a channel";
}

TEST(ChatCommands, AProtectedChannelAsksForItsKeyBeforeJoining)
{
    ChatFixture f;
    f.connected();
    // Apart from their names, the entries differ only in the middle value: nonzero for #safe,
    // which needs a key, and 0 for #open.
    const ktChatChannelItemW items[] = {{L"#safe", 2, 1}, {L"#open", 0, 1}};
    f.deliver([&](ktChatListenerW& l) { l.onChannelList("irc.test", items, 2); });
    // A prompt that is not confirmed sends no join, but it still counts as one of the three
    // prompts below.
    f.services.keyOk = false;
    f.window->onOptionDoubleClick("CHANNELS_LIST"_id, L"#safe");
    EXPECT_THAT(f.api.take(), IsEmpty());
    f.services.keyOk = true;
    f.services.keyText = L"wrong";
    f.window->onOptionDoubleClick("CHANNELS_LIST"_id, L"#safe");
    // An empty key is accepted and the join goes out without one, leaving the decision to the
    // server.
    f.services.keyText = L"";
    f.window->onOptionDoubleClick("CHANNELS_LIST"_id, L"#safe");
    f.window->onOptionDoubleClick("CHANNELS_LIST"_id, L"#open");
    // An empty entry is ignored: no join and no prompt.
    f.window->onOptionDoubleClick("CHANNELS_LIST"_id, L"");
    EXPECT_THAT(f.api.take(), ElementsAre("join #safe wrong", "join #safe (none)", "join #open (none)"));
    EXPECT_THAT(f.services.calls, ElementsAre("key prompt", "key prompt", "key prompt"));

    f.window->onOptionDoubleClick("PEOPLE_LIST"_id, L"anna");
    EXPECT_EQ(f.page.current, ktWString(L"anna"));
}

TEST(ChatCommands, ClickingANickPutsItIntoTheInput)
{
    // At the start of the input the nick is an address, "bob: "; elsewhere it goes in as "bob " at
    // the caret, so "hello" with caret 2 becomes "hebob llo". A caret of -1 means the end. Text
    // that already begins with "bob: " stays as it is.
    const struct {
        const wchar_t* before;
        std::int32_t caret;
        const wchar_t* after;
    } cases[] = {
        {L"", -1, L"bob: "},          {L"bob: hi", 3, L"bob: hi"}, {L"hello", 5, L"hellobob "},
        {L"hello", 0, L"bob: hello"}, {L"hello", 2, L"hebob llo"}, {L"hello", -1, L"hellobob "},
    };
    for (const auto& c : cases) {
        ChatFixture f;
        f.page.input = c.before;
        f.page.caret = c.caret;
        f.window->clickNick(L"bob");
        EXPECT_EQ(f.page.input, ktWString(c.after)) << narrow(c.before) << " " << c.caret;
    }
}

TEST(ChatCommands, RightClickOnANickSelectsItAndOffersItsMenu)
{
    ChatFixture f;
    // The own nick is still selected in the list, although it gets no menu.
    f.window->contextMenuOnNick(L"anna");
    EXPECT_EQ(f.page.values[toNumber("PEOPLE_LIST"_id)], ktWString(L"anna"));
    EXPECT_THAT(f.services.lastMenu, IsEmpty());
    f.window->contextMenuOnNick(L"bob");
    EXPECT_FALSE(f.services.lastMenu.empty());
}
