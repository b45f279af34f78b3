#include "client/system/settings/settings.h"
#include "client/web/account.h"
#include "client/web/connectivity.h"
#include "client/web/friends.h"
#include "client/web/news.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

extern std::atomic<int> g_popups;

namespace {

ktByteBuffer bytesOf(const std::string& text)
{
    return ktByteBuffer(text.begin(), text.end());
}

std::string text(const ktFormParams& form)
{
    return std::string(form.begin(), form.end());
}

ktFriendMap copyOf(ktLockedContainer<ktFriendMap>& list)
{
    ktFriendMap copy = list.lock();
    list.unlock();
    return copy;
}

} // namespace

TEST(FriendsReply, RowsFillBothListsAndAResultWordChangesNothing)
{
    ktFriendLists lists;
    EXPECT_TRUE(storeFriendsReply(lists, bytesOf("12;anna;/av/12.png;0\r\n34;bob;/av/34.png;1\n56;short;x\n78;z;;00")));
    ktFriendMap friends = copyOf(lists.friends);
    ktFriendMap blocked = copyOf(lists.blacklist);
    ASSERT_EQ(friends.size(), 1u);
    EXPECT_EQ(friends[12].nick, L"anna");
    EXPECT_EQ(friends[12].avatar, L"/av/12.png");
    EXPECT_FALSE(friends[12].statusSeen);
    ASSERT_EQ(blocked.size(), 2u);
    EXPECT_EQ(blocked[34].nick, L"bob");
    EXPECT_EQ(blocked.count(78), 1u);

    EXPECT_FALSE(storeFriendsReply(lists, bytesOf("NOTLOGIN")));
    EXPECT_FALSE(storeFriendsReply(lists, ktByteBuffer()));
    EXPECT_EQ(copyOf(lists.friends).size(), 1u);
    // No friends at all is a line end, not an empty reply.
    EXPECT_TRUE(storeFriendsReply(lists, bytesOf("\n")));
    EXPECT_TRUE(copyOf(lists.friends).empty());
}

TEST(StatusReply, TheFirstPassOnlyLearnsAndLaterChangesShowPopups)
{
    ktFriendLists lists;
    storeFriendsReply(lists, bytesOf("12;anna;a;0\n34;bob;b;0\n99;me;m;0\n"));
    g_popups = 0;
    EXPECT_TRUE(storeStatusReply(lists, bytesOf("k;dropped\n12\nk;x\nk;y\n99\n_ktclient_in_chat;1\n"), 99));
    ktFriendMap friends = copyOf(lists.friends);
    EXPECT_TRUE(friends[12].statusSeen && friends[34].statusSeen);
    EXPECT_EQ(friends[12].status[L"k"].size(), 2u);
    EXPECT_FALSE(friends[99].statusSeen);
    EXPECT_EQ(g_popups.load(), 0);

    // Unchanged: no popup and nothing to tell.
    EXPECT_FALSE(storeStatusReply(lists, bytesOf("12\nk;x\nk;y\n"), 99));
    // Anna joins the chat, and then leaves with everything else.
    EXPECT_TRUE(storeStatusReply(lists, bytesOf("12\nk;x\nk;y\n_ktclient_in_chat;1\n"), 99));
    EXPECT_EQ(g_popups.load(), 1);
    // Anna's entries all go, Bob's appear: each is one change.
    EXPECT_TRUE(storeStatusReply(lists, bytesOf("34\nk;z\n"), 99));
    EXPECT_EQ(g_popups.load(), 3);
    EXPECT_TRUE(copyOf(lists.friends)[12].status.empty());
    // An id without entries counts as absent.
    g_popups = 0;
    EXPECT_TRUE(storeStatusReply(lists, bytesOf("34\n"), 99));
    EXPECT_EQ(g_popups.load(), 1);
}

TEST(StatusForm, KeysCannotAddFieldsOfTheirOwn)
{
    ktStatusRequest request;
    request.login = L"a@b";
    request.password = L"pw";
    request.keys = {L"a", L"a", L"x&pass=evil", L"\u00e9"};
    request.values = {L"x", L"y", L"1", L"2"};
    request.clearKeys = {L"_ktclient_logged", L"k]=[1"};
    EXPECT_EQ(text(buildStatusForm(request)),
              "login=a%40b&pass=pw&set[a][]=x&set[a][]=y&set[x%26pass%3devil][]=1&set[%c3%a9][]=2"
              "&clear[_ktclient_logged]=1&clear[k%5d%3d%5b1]=1");
}

TEST(LoginCheck, CredentialsOutOfBoundsNeverReachTheNetwork)
{
    const std::wstring longest(127, L'p');
    const std::wstring tooLong(128, L'p');
    EXPECT_EQ(checkLogin(L"", L"x"), RESULT_ERROR);
    EXPECT_EQ(checkLogin(L"a@b", tooLong.c_str()), RESULT_ERROR);
    ktReplyFields fields;
    EXPECT_EQ(fetchUserInfo(tooLong.c_str(), L"x", fields), RESULT_ERROR);
    (void)longest;
}

TEST(Profile, EveryStoredTextHasABound)
{
    ktReplyFields fields;
    const ktWString huge(2000000, L'n');
    for (const char* key : {"nick", "names", "location", "motto", "occupation", "url"})
        fields[key] = huge;
    applyProfileFields(fields);
    const ktSettings& settings = getSettings();
    for (const ktWString* value : {&settings.user_nick, &settings.user_name, &settings.user_region, &settings.motto,
                                   &settings.user_occupation, &settings.url}) {
        EXPECT_GT(value->size(), 0u);
        EXPECT_LE(value->size(), 1024u);
    }
}

TEST(News, OnlyCompleteEntriesInReplyOrder)
{
    const char* reply = "<?xml version=\"1.0\" encoding=\"utf-8\"?><news>"
                        "<item><id>1</id><html><![CDATA[<b>First</b>]]></html><url>/n/1</url></item>"
                        "<item><id>2</id><html></html><url>/n/2</url></item>"
                        "<item><id>3</id><html>Caf\xc3\xa9</html></item>"
                        "<entry><id>4</id><html>&lt;i&gt;Fourth</html><url>/n/4</url></entry></news>";
    std::unique_ptr<ktNewsList> list(parseNewsReply(reply));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 2u);
    EXPECT_EQ(list->items.front().html, L"<b>First</b>");
    EXPECT_EQ(list->items.back().id, L"4");
    EXPECT_EQ(list->items.back().html, L"<i>Fourth");
    EXPECT_EQ(parseNewsReply("<news/>"), nullptr);
    EXPECT_EQ(parseNewsReply("not xml <"), nullptr);
    std::string deep = "<news><item><id>1</id><html>h</html><url>/u</url></item>";
    for (int i = 0; i < 100000; ++i)
        deep += "<x>";
    EXPECT_EQ(parseNewsReply((deep + "</news>").c_str()), nullptr);
}

TEST(News, AnItemsEmptyGuidOrVersionGoesAsADash)
{
    const struct {
        const wchar_t* guid;
        const wchar_t* version;
        const char* form;
    } cases[] = {
        {L"", L"", "login=a&pass=p&guid=%2d&version=%2d&interface=2"},
        {L"g 1", L"", "login=a&pass=p&guid=g%201&version=%2d&interface=2"},
        {L"", L"2.0", "login=a&pass=p&guid=%2d&version=2%2e0&interface=2"},
    };
    for (const auto& c : cases) {
        const ktItemNewsRequest request{c.guid, c.version};
        EXPECT_EQ(text(buildItemNewsForm(L"a", L"p", request)), c.form) << c.form;
    }
}

TEST(Connectivity, OnlyDefiniteAnswersChangeTheVerdict)
{
    const struct {
        bool current;
        ktProbeOutcome outcome;
        std::uint32_t code;
        bool next;
    } cases[] = {
        {true, ktProbeOutcome::echoReply, 0, true},
        {true, ktProbeOutcome::echoNoReply, 11010, true}, // a time-out never means offline
        {true, ktProbeOutcome::echoReply, 11003, false},  // host unreachable
        {false, ktProbeOutcome::echoReply, 0, true},
        {true, ktProbeOutcome::echoReply, 11002, false},    // net unreachable
        {false, ktProbeOutcome::echoReply, 11050, false},   // another status leaves it
        {true, ktProbeOutcome::lookupFailed, 11001, false}, // host not found
        {true, ktProbeOutcome::lookupFailed, 11002, true},  // try again
        {true, ktProbeOutcome::lookupFailed, 10050, false}, // network down
        {true, ktProbeOutcome::echoNoReply, 11001, false},  // buffer too small
        {false, ktProbeOutcome::badAddress, 0, false},
        {true, ktProbeOutcome::noIcmpHandle, 0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nextVerdict(c.current, c.outcome, c.code), c.next) << static_cast<int>(c.outcome) << " " << c.code;
}
