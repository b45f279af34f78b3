#include "core_env.h"

#include "client/base/text/texttable.h"
#include "client/base/threads/tasks.h"
#include "client/core/language.h"
#include "client/core/presence.h"
#include "client/core/session.h"
#include "client/system/settings/settings.h"
#include "client/web/results.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// The service's answer by password: "good" logs in, "wrong" is refused, "down" gets no reply at all.
LocalReply loginAnswers(const std::string& request)
{
    if (request.find("/check_login.php") != std::string::npos) {
        const std::string password = fieldOf(request, "pass");
        if (password == "down") {
            LocalReply cut{LocalServer::reply(200, "DONE")};
            cut.cutAfter = 0;
            return cut;
        }
        return LocalReply{LocalServer::reply(200, password == "wrong" ? "LOGINERROR" : "DONE")};
    }
    return LocalReply{LocalServer::reply(200, "DONE")};
}

class Session : public testing::Test {
protected:
    void SetUp() override
    {
        CoreEnvironment::instance().answer(loginAnswers);
        ktSettings& settings = getSettings();
        settings.loggedIn = false;
        settings.loadSettingValues(L"");
        settings.setPassword(L"", false);
    }
    void TearDown() override { getSettings().loggedIn = false; }

    size_t statusPosts() { return CoreEnvironment::instance().requestsTo("/set_status.php").size(); }

    ApplicationScope application;
};

} // namespace

TEST_F(Session, AnUnreachableServiceAtStartUpKeepsTheRememberedPassword)
{
    ktSettings& settings = getSettings();
    EXPECT_EQ(attemptLogin(L"keep@example.com", L"down", true, true), RESULT_ERROR);
    EXPECT_EQ(settings.pass, L"down");
    EXPECT_FALSE(settings.loggedIn);
    // Not at start-up: the same failure forgets it, as a refusal always does.
    EXPECT_EQ(attemptLogin(L"keep@example.com", L"down", true, false), RESULT_ERROR);
    EXPECT_EQ(settings.pass, L"");
    EXPECT_EQ(attemptLogin(L"keep@example.com", L"wrong", true, true), RESULT_LOGINERROR);
    EXPECT_EQ(settings.pass, L"");
}

TEST_F(Session, ARefusedChangeOfAccountKeepsTheRunningSession)
{
    ktSettings& settings = getSettings();
    ASSERT_EQ(attemptLogin(L"first@example.com", L"good", true, false), RESULT_DONE);
    ASSERT_TRUE(settings.loggedIn);
    EXPECT_EQ(attemptLogin(L"second@example.com", L"wrong", false, false), RESULT_LOGINERROR);
    EXPECT_TRUE(settings.loggedIn);
    EXPECT_EQ(settings.user, L"first@example.com");
    EXPECT_EQ(settings.pass, L"good");
    EXPECT_TRUE(settings.rememberPassword);
}

TEST_F(Session, TheTextsFollowTheLanguageOfTheAccountThatLogsIn)
{
    ASSERT_EQ(attemptLogin(L"deutsch@example.com", L"good", true, false), RESULT_DONE);
    applyLanguage(L"de");
    ASSERT_EQ(lookupText("MENU_EXIT"_id), L"Beenden");
    ASSERT_EQ(attemptLogin(L"english@example.com", L"good", true, false), RESULT_DONE);
    applyLanguage(L"en");
    EXPECT_EQ(attemptLogin(L"deutsch@example.com", L"good", true, false), RESULT_DONE);
    EXPECT_EQ(getSettings().language, L"de");
    EXPECT_EQ(lookupText("MENU_EXIT"_id), L"Beenden");
    // A refused change of account keeps the running session's values, and with them its texts.
    EXPECT_EQ(attemptLogin(L"english@example.com", L"wrong", true, false), RESULT_LOGINERROR);
    EXPECT_EQ(lookupText("MENU_EXIT"_id), L"Beenden");
    applyLanguage(L"en");
}

TEST_F(Session, LogOutClearsBothKeysWithTheCredentialsItHad)
{
    ktSettings& settings = getSettings();
    ASSERT_EQ(attemptLogin(L"leaver@example.com", L"good", false, false), RESULT_DONE);
    ASSERT_TRUE(waitUntil([&] { return statusPosts() >= 1 && !isTaskRunning(0x20012); }));
    {
        ktFriendMap& friends = application->friendLists.friends.lock();
        friends[5].nick = L"old friend";
        application->friendLists.friends.unlock();
    }
    addStatusValue(kInChatKey, L"1");
    ASSERT_TRUE(waitUntil([&] { return !isTaskRunning(0x20012); }));
    const size_t before = statusPosts();
    // The chat's own key leaves as its connection closes.
    removeStatusValue(kInChatKey);
    EXPECT_TRUE(logOut(true));
    EXPECT_EQ(settings.pass, L"");
    EXPECT_TRUE(application->friendLists.friends.lock().empty());
    application->friendLists.friends.unlock();
    ASSERT_TRUE(waitUntil([&] {
        flushPendingClears();
        return statusPosts() >= before + 2 && !isTaskRunning(0x20012) && application->presence.pendingClears.empty();
    }));
    bool logged = false;
    bool inChat = false;
    for (const std::string& request : CoreEnvironment::instance().requestsTo("/set_status.php")) {
        if (fieldOf(request, "clear[_ktclient_logged]") == "1") {
            logged = true;
            EXPECT_EQ(fieldOf(request, "pass"), "good");
        }
        if (fieldOf(request, "clear[_ktclient_in_chat]") == "1") {
            inChat = true;
            EXPECT_EQ(fieldOf(request, "login"), "leaver@example.com");
        }
    }
    EXPECT_TRUE(logged);
    EXPECT_TRUE(inChat);
}

TEST_F(Session, ClearKeysWaitForAFreeTaskAndASetKeyIsNoLongerCleared)
{
    ktSettings& settings = getSettings();
    ASSERT_EQ(attemptLogin(L"busy@example.com", L"good", false, false), RESULT_DONE);
    ASSERT_TRUE(waitUntil([&] { return !isTaskRunning(0x20012); }));
    CoreEnvironment::instance().answer([](const std::string& request) {
        LocalReply answer = loginAnswers(request);
        if (request.find("/set_status.php") != std::string::npos)
            answer.delayMs = 800;
        return answer;
    });
    addStatusValue(L"game", L"harrow");
    ASSERT_TRUE(isTaskRunning(0x20012));
    removeStatusValue(L"a");
    removeStatusValue(L"b");
    addStatusValue(L"b", L"again");
    EXPECT_EQ(application->presence.pendingClears, (ktWStringSet{L"a"}));
    ASSERT_TRUE(waitUntil([&] {
        flushPendingClears();
        return application->presence.pendingClears.empty() && !isTaskRunning(0x20012);
    }));
    const std::string last = CoreEnvironment::instance().requestsTo("/set_status.php").back();
    EXPECT_EQ(fieldOf(last, "clear[a]"), "1");
    EXPECT_EQ(fieldOf(last, "clear[b]"), "<absent>");
    settings.loggedIn = false;
}

TEST_F(Session, AnEndedGamesKeysGoOutOnceAsClearKeys)
{
    ASSERT_EQ(attemptLogin(L"gamer@example.com", L"good", false, false), RESULT_DONE);
    ASSERT_TRUE(waitUntil([&] { return !isTaskRunning(0x20012); }));
    // Any waitable handle stands for a process; a signalled one has ended.
    const HANDLE ended = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    ktPresenceRecord& game = application->presence.records[reinterpret_cast<std::uintptr_t>(ended)];
    game.keys = {L"playing"};
    game.values = {L"harrow"};
    sweepSessionRegistry();
    ASSERT_TRUE(waitUntil([&] { return !isTaskRunning(0x20012); }));
    const std::string last = CoreEnvironment::instance().requestsTo("/set_status.php").back();
    EXPECT_EQ(fieldOf(last, "clear[playing]"), "1");
    EXPECT_EQ(fieldOf(last, "set[playing][]"), "<absent>");
    EXPECT_EQ(application->presence.records.count(reinterpret_cast<std::uintptr_t>(ended)), 0u);
}

TEST_F(Session, FriendCommandsReachTheServiceAndRefreshTheLists)
{
    ASSERT_EQ(attemptLogin(L"friendly@example.com", L"good", false, false), RESULT_DONE);
    ASSERT_TRUE(waitUntil([&] { return !isTaskRunning(0x20005) && !isTaskRunning(0x20012); }));
    {
        ktFriendMap& blocked = application->friendLists.blacklist.lock();
        blocked[77].nick = L"pest";
        application->friendLists.blacklist.unlock();
    }
    const size_t refreshes = CoreEnvironment::instance().requestsTo("/friends.php").size();
    startManageFriendByNick(L"Zo\u00eb", true);
    removeFriendByNick(L"pest");
    removeFriendByNick(L"PEST");
    ASSERT_TRUE(waitUntil([&] {
        return CoreEnvironment::instance().requestsTo("/manage_friends.php").size() >= 2 && !isTaskRunning(0x20024) &&
               !isTaskRunning(0x20022) && !isTaskRunning(0x20005);
    }));
    const std::vector<std::string> managed = CoreEnvironment::instance().requestsTo("/manage_friends.php");
    ASSERT_EQ(managed.size(), 2u);
    std::vector<std::string> blacklisted;
    for (const std::string& request : managed) {
        const auto fields = formOf(request);
        if (fields.front().first == "friend_nick") {
            EXPECT_EQ(fields.front().second, "Zo\xc3\xab");
            EXPECT_EQ(fieldOf(request, "add_friend"), "1");
            EXPECT_EQ(fieldOf(request, "ban"), "1");
        } else {
            EXPECT_EQ(fields.front(), (std::pair<std::string, std::string>("friend_id", "77")));
            EXPECT_EQ(fieldOf(request, "del_friend"), "1");
        }
        EXPECT_EQ(fields[1].first, "login");
        EXPECT_EQ(fields[2].first, "pass");
    }
    EXPECT_GT(CoreEnvironment::instance().requestsTo("/friends.php").size(), refreshes);
}
