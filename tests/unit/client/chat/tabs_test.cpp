// Opening, closing and moving between tabs.
#include "tests/unit/client/chat/fakes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(ChatTabs, AReopenedTabIsTheSameTabWithItsLines)
{
    ChatFixture f;
    f.window->openTab(L"bob");
    f.page.input = L"hi";
    f.window->sendInput();
    f.window->onButtonClick(f.page.closeButton(L"bob"));
    EXPECT_FALSE(f.page.isTabOpen(L"bob"));
    f.window->openTab(L"bob");
    EXPECT_EQ(f.page.tabs.size(), 1u);
    EXPECT_TRUE(f.page.isTabOpen(L"bob"));
    EXPECT_EQ(f.page.linesOf(L"bob").size(), 1u);
}

TEST(ChatTabs, ClosingActivatesTheNearestOpenTabRightFirst)
{
    ChatFixture f;
    for (const wchar_t* t : {L"a", L"b", L"c", L"d"})
        f.window->openTab(t);
    f.window->hideTab(L"c");
    EXPECT_EQ(f.page.current, ktWString(L"d"));
    f.page.activateTab(L"b");
    f.window->hideTab(L"b"); // c is closed: d is next
    EXPECT_EQ(f.page.current, ktWString(L"d"));
    f.window->hideTab(L"d"); // rightmost: back to a over the closed ones
    EXPECT_EQ(f.page.current, ktWString(L"a"));
    f.window->hideTab(L"a");
    EXPECT_EQ(f.page.current, ktWString(L"a"));
    // Only the neighbours that closing made current are marked as selected; opening a tab marks nothing.
    EXPECT_EQ(f.page.selected, (std::set<ktWString>{L"a", L"d"}));
}

TEST(ChatTabs, ScrollButtonsPassOverClosedTabs)
{
    ChatFixture f;
    for (const wchar_t* t : {L"a", L"b", L"c"})
        f.window->openTab(t);
    EXPECT_TRUE(f.page.leftEnabled);
    EXPECT_FALSE(f.page.rightEnabled);
    f.page.setTabOpen(L"b", false);
    f.window->updateTabScroll();
    EXPECT_TRUE(f.page.leftEnabled);
    f.window->onButtonClick("CHAT_SCROLL_LEFT"_id);
    EXPECT_EQ(f.page.current, ktWString(L"a"));
    EXPECT_FALSE(f.page.leftEnabled);
    EXPECT_TRUE(f.page.rightEnabled);
    f.window->onButtonClick("CHAT_SCROLL_LEFT"_id);
    EXPECT_EQ(f.page.current, ktWString(L"a"));
    f.window->onButtonClick("CHAT_SCROLL_RIGHT"_id);
    EXPECT_EQ(f.page.current, ktWString(L"c"));

    f.page.setTabOpen(L"a", false);
    f.window->updateTabScroll();
    EXPECT_FALSE(f.page.leftEnabled);

    f.page.fits = false;
    f.window->onSize();
    EXPECT_TRUE(f.page.scrollShown);
}

// With more tabs than the strip holds, whichever tab becomes current is scrolled into view: opened, reached with
// the scroll buttons, or chosen in the channel list.
TEST(ChatTabs, TheCurrentTabIsAlwaysScrolledIntoView)
{
    ChatFixture f;
    f.page.fits = false;
    for (int i = 0; i < 20; ++i)
        f.window->openTab(L"t" + ktWString(1, static_cast<wchar_t>(L'a' + i)));
    EXPECT_EQ(f.page.inView, ktWString(L"tt"));
    f.window->onButtonClick("CHAT_SCROLL_LEFT"_id);
    EXPECT_EQ(f.page.inView, ktWString(L"ts"));
    f.page.activateTab(L"ta");
    EXPECT_EQ(f.page.inView, ktWString(L"ta"));
    f.window->openTab(L"tk");
    EXPECT_EQ(f.page.inView, ktWString(L"tk"));
}

// Targets are outside text, and the ktTextIds of ids made of them can be equal: the buttons carry ids of the
// window's own, each leading to its one tab, whichever tab is current.
TEST(ChatTabs, EachCloseButtonClosesItsOwnTabEvenWhenTheTargetsCollide)
{
    ASSERT_EQ(computeTextId(L"CHAN_CLOSE_#abba"), computeTextId(L"CHAN_CLOSE_#baab"));
    ChatFixture f;
    f.connected();
    f.joined(L"#abba", L"anna");
    f.joined(L"#baab", L"anna");
    f.window->openTab(L"bob");
    EXPECT_NE(f.page.closeButton(L"#abba"), f.page.closeButton(L"#baab"));
    f.window->onButtonClick(f.page.closeButton(L"#abba"));
    EXPECT_THAT(f.api.take(), ElementsAre("part #abba"));
    f.window->onButtonClick(f.page.closeButton(L"#baab"));
    EXPECT_THAT(f.api.take(), ElementsAre("part #baab"));
    f.window->onButtonClick(computeTextId(L"CHAN_CLOSE_#abba"));
    f.window->onButtonClick(computeTextId(L"CHAN_CLOSE_bob"));
    EXPECT_THAT(f.api.take(), IsEmpty()) << "an id made of a target names no button";
    EXPECT_TRUE(f.page.isTabOpen(L"bob"));
}

TEST(ChatTabs, SwitchingMarksTheTabReadOnlyWhileTheWindowShows)
{
    ChatFixture f;
    f.window->openTab(L"a");
    f.window->openTab(L"b");
    f.deliver([](ktChatListenerW& l) { l.onPrivateMessage(L"a", L"anna", L"x"); });
    f.page.activateTab(L"a");
    EXPECT_TRUE(f.page.find(L"a")->unread);
    f.page.visible = true;
    f.page.activateTab(L"b");
    f.page.activateTab(L"a");
    EXPECT_FALSE(f.page.find(L"a")->unread);
    EXPECT_FALSE(f.window->hasUnreadChannels());

    // Showing the window before any tab: the template's entry, at 0.
    ChatFixture g;
    g.window->onShowWindow(true);
    EXPECT_EQ(g.window->unreadTabs().at(L"HIDDEN"), 0u);
}

TEST(ChatTabs, CaptionButtonHidesTheWindowAndKeepsTheSession)
{
    ChatFixture f;
    f.connected();
    f.page.visible = true;
    f.window->onButtonClick("APP_MINIMIZE"_id);
    EXPECT_FALSE(f.page.visible);
    EXPECT_TRUE(f.window->sink().connected());
}
