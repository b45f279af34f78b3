// The dialogs' own rules, apart from any page: suggestions, password strength, channel names, friend lists, proxy
// addresses, home pages, user classes, achievement replies and popup corners.
#include "client/base/text/texttable.h"
#include "client/ui/dialogs/changepass.h"
#include "client/ui/dialogs/friends.h"
#include "client/ui/dialogs/login.h"
#include "client/ui/dialogs/newchannel.h"
#include "client/ui/dialogs/options.h"
#include "client/ui/dialogs/profile.h"
#include "client/ui/popups/achievement.h"
#include "client/ui/popups/popup.h"
#include "client/ui/popups/useronline.h"
#include "client/ui/text/counts.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

ktWString joined(const ktVector<const wchar_t*>& items)
{
    ktWString text;
    for (const wchar_t* item : items)
        text += ktWString(item) + L"|";
    return text;
}

void loadTexts(const wchar_t* lines)
{
    const ktWString units = ktWString(L"English\r\n") + lines;
    textTable().loadUnits(units.c_str(), units.size());
}

} // namespace

TEST(LoginSuggestions, MatchTheStartIgnoringCaseUntilOneIsExact)
{
    const ktWStringList accounts{L"anna.k", L"Andy.m", L"борис@почта.рф"};
    const struct {
        const wchar_t* typed;
        const wchar_t* listed;
    } cases[] = {
        {L"an", L"anna.k|Andy.m|"}, {L"AN", L"anna.k|Andy.m|"},   {L"ANNA.K", L"anna.k|"},
        {L"anna.k", L""},           {L"Бор", L"борис@почта.рф|"}, {L"x", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(joined(ktLoginDlg::matchSuggestions(accounts, ktWString(c.typed))), c.listed) << c.typed;
}

TEST(LoginSuggestions, ShowAccountsAsText)
{
    const ktWStringList accounts{L"<b>a\"&"};
    EXPECT_EQ(ktLoginDlg::suggestionHtml(ktLoginDlg::matchSuggestions(accounts, ktWString(L"<"))),
              L"<option value=\"&lt;b&gt;a&quot;&amp;\">&lt;b&gt;a&quot;&amp;</option>");
}

TEST(PasswordRule, NeedsLengthVarietyAndNotDigitsAlone)
{
    const struct {
        const wchar_t* password;
        bool strong;
    } cases[] = {
        {L"abcdefg", false},  {L"aabbaabb", false},  {L"abcdefgh", true}, {L"12345678", false}, {L"1234567a", true},
        {L"AaBbCcDd", false}, {L"a b c d e", false}, {L"пароль12", true}, {L"ABCDEFGa", true},  {L"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ktChangePassDlg::isStrongPassword(ktWString(c.password)), c.strong) << c.password;
}

TEST(ChannelName, TakesLatinLettersDigitsAndUnderscore)
{
    const struct {
        const wchar_t* name;
        bool valid;
    } cases[] = {
        {L"_", true}, {L"Harrow_2", true}, {L"a-b", false}, {L"a b", false}, {L"канал", false}, {L"a#", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ktNewChannelDlg::isValidChannelName(ktWString(c.name)), c.valid) << c.name;
}

TEST(FriendsList, SortsByNameOrByPresenceAndStaysStable)
{
    ktUserRows rows{{1, L"zed", true}, {2, L"adam", false}, {3, L"Bob", false}, {4, L"bob", false}};
    ktUserRows byName = rows;
    ktFriendsDlg::sortRows(byName, 1);
    ktUserRows byStatus = rows;
    ktFriendsDlg::sortRows(byStatus, 2);
    ktUserRows kept = rows;
    ktFriendsDlg::sortRows(kept, 7);
    auto ids = [](const ktUserRows& list) {
        ktWString text;
        for (const ktUserRow& row : list)
            text += static_cast<wchar_t>(L'0' + row.id);
        return text;
    };
    EXPECT_EQ(ids(byName), L"2341");
    EXPECT_EQ(ids(byStatus), L"1234");
    EXPECT_EQ(ids(kept), L"1234");
}

TEST(FriendsList, ShowsNicksAsTextWithTheirPresence)
{
    const ktUserRows rows{{5, L"<b>x", true}, {-6, L"y&z", false}};
    EXPECT_EQ(ktFriendsDlg::listHtml(rows, true), L"<option value='u5' class='chat_online_user'>&lt;b&gt;x</option>"
                                                  L"<option value='u-6' class='chat_offline_user'>y&amp;z</option>");
    EXPECT_EQ(ktFriendsDlg::listHtml(rows, false),
              L"<option value='u5'>&lt;b&gt;x</option><option value='u-6'>y&amp;z</option>");
}

TEST(FriendsList, ReadsUserIdsFromOptionValues)
{
    const struct {
        const wchar_t* value;
        std::int64_t id;
    } cases[] = {{L"u1234", 1234}, {L"u-5", -5}, {L"u", 0}, {L"", 0}, {L"u12x", 12}, {L"u 7", 7}};
    for (const auto& c : cases)
        EXPECT_EQ(ktFriendsDlg::userIdOfValue(c.value), c.id) << c.value;
    EXPECT_EQ(ktFriendsDlg::userIdOfValue(nullptr), 0);
}

TEST(ProxyAddress, SplitsServerAndPort)
{
    const struct {
        const wchar_t* address;
        const wchar_t* server;
        bool hasPort;
        std::int32_t port;
    } cases[] = {
        {L"10.0.0.5:3128", L"10.0.0.5", true, 3128},
        {L"proxy.example", L"proxy.example", false, 0},
        {L"host:", L"host", true, 0},
        {L"host:8080x", L"host", true, 8080},
        {L"", L"", false, 0},
    };
    for (const auto& c : cases) {
        ktWString server;
        bool hasPort = false;
        std::int32_t port = -1;
        ktOptionsDlg::splitProxyAddress(ktWString(c.address), server, hasPort, port);
        EXPECT_EQ(server, c.server) << c.address;
        EXPECT_EQ(hasPort, c.hasPort) << c.address;
        if (c.hasPort) {
            EXPECT_EQ(port, c.port) << c.address;
        }
    }
}

TEST(PopupCorner, FollowsTheSetting)
{
    EXPECT_EQ(popupCornerFor(1), 0x11u);
    EXPECT_EQ(popupCornerFor(2), 0x10u);
    EXPECT_EQ(popupCornerFor(3), 0x00u);
    EXPECT_EQ(popupCornerFor(4), 0x01u);
    EXPECT_EQ(popupCornerFor(9), 0x11u);
}

TEST(CountMessages, FormatOnlyExactIntegerConversions)
{
    loadTexts(L"TWO\t= %d of %d\r\nTWO_PCT\t= %d%% of %d\r\nTWO_S\t= %s of %d\r\nTHREE\t= %d, %i, %u\r\n"
              L"THREE_WIDE\t= %5d %d %d\r\nFOUR\t= %d %d %d %d\r\nONE_S\t= Version %s\r\n");
    EXPECT_EQ(formatLocaleText2("TWO"_id, 2, 3), L"2 of 3");
    EXPECT_EQ(formatLocaleText2("TWO_PCT"_id, 50, 3), L"50% of 3");
    EXPECT_EQ(formatLocaleText2("TWO_S"_id, 2, 3), L"%s of %d");
    EXPECT_EQ(formatLocaleText3("THREE"_id, 1, -2, 3), L"1, -2, 3");
    EXPECT_EQ(formatLocaleText3("THREE_WIDE"_id, 1, 2, 3), L"%5d %d %d");
    EXPECT_EQ(formatLocaleText3("FOUR"_id, 1, 2, 3), L"%d %d %d %d");
    EXPECT_EQ(formatLocaleText3("TWO"_id, 1, 2, 3), L"%d of %d");
    EXPECT_EQ(formatLocaleTextS("ONE_S"_id, ktWString(L"1.2.3")), L"Version 1.2.3");
    EXPECT_EQ(formatLocaleText3("MISSING_KEY"_id, 1, 2, 3).front(), L'[');
}

TEST(UserOnlinePopup, PutsTheNickInAsTextAndOnlyIntoOneString)
{
    loadTexts(L"USER_STATUS_ONLINE\t= User <b>%s</b> is online.\r\nUSER_STATUS_OFFLINE\t= %s left after %d\r\n");
    EXPECT_EQ(ktUserOnlinePopup::statusLine(ktWString(L"<i>x&"), true), L"User <b>&lt;i&gt;x&amp;</b> is online.");
    EXPECT_EQ(ktUserOnlinePopup::statusLine(ktWString(L"x"), false), L"%s left after %d");
}

TEST(ProfileLinks, KeepEitherSchemeInAnyCaseAndAddOneOtherwise)
{
    const struct {
        const wchar_t* value;
        const wchar_t* link;
    } cases[] = {
        {L"adam.example", L"http://adam.example"},          {L"http://adam.example", L"http://adam.example"},
        {L"HTTP://adam.example", L"HTTP://adam.example"},   {L"https://adam.example/x", L"https://adam.example/x"},
        {L"Https://adam.example", L"Https://adam.example"}, {L"ftp://adam.example", L"http://ftp://adam.example"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ktProfileDlg::homePageLink(ktWString(c.value)), c.link) << c.value;
}

TEST(ProfileClasses, NameTheirTextExactly)
{
    ktTextId text{};
    EXPECT_TRUE(ktProfileDlg::userClassText(ktWString(L"moderator"), text));
    EXPECT_EQ(text, "STATUS_MODERATOR_DESC"_id);
    EXPECT_TRUE(ktProfileDlg::userClassText(ktWString(L"god"), text));
    EXPECT_EQ(text, "STATUS_ADMIN_DESC"_id);
    EXPECT_TRUE(ktProfileDlg::userClassText(ktWString(L"publisher"), text));
    EXPECT_EQ(text, "STATUS_USER_DESC"_id);
    EXPECT_FALSE(ktProfileDlg::userClassText(ktWString(L"Moderator"), text));
    EXPECT_FALSE(ktProfileDlg::userClassText(ktWString(), text));
}

TEST(AchievementInfo, NeedsDataOfExactlyThreeItems)
{
    const struct {
        const char* reply;
        bool shown;
    } cases[] = {
        {"img/ach/1.png;First blood;Win a round", true},
        {"img/ach/1.png;Title;A; with a semicolon", false},
        {"ERROR;a;b", false},
        {"DONE", false},
        {"", false},
        {"a;b", false},
    };
    for (const auto& c : cases) {
        ktByteBuffer reply(c.reply, c.reply + std::strlen(c.reply));
        ktWString picture, header, description;
        EXPECT_EQ(ktAchievementPopup::readInfo(reply, picture, header, description), c.shown) << c.reply;
        if (c.shown) {
            EXPECT_EQ(picture, L"img/ach/1.png");
            EXPECT_EQ(header, L"First blood");
            EXPECT_EQ(description, L"Win a round");
        }
    }
}
