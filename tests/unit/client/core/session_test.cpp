/*
 * Drives logins and log-outs, presence keys, friend commands, the choice of language and the
 * opening of site links against the local service, and checks both the state left in the client
 * and the requests that arrived. The Session fixture gives each test a logged-out start, login
 * answers chosen by password and its own application object. Much of the work runs in numbered
 * tasks, so tests wait for a task to be idle before they read the last request. Where timing is
 * the point, the service delays or holds its reply while the test acts.
 */
#include "core_env.h"

#include "client/base/text/texttable.h"
#include "client/base/threads/mainthread.h"
#include "client/base/threads/tasks.h"
#include "client/core/language.h"
#include "client/core/presence.h"
#include "client/core/session.h"
#include "client/gameapi/commands/commands.h"
#include "client/gameapi/dispatch.h"
#include "client/gameapi/host.h"
#include "client/gameapi/mappings.h"
#include "client/gameapi/messages.h"
#include "client/system/settings/settings.h"
#include "client/web/links.h"
#include "client/web/results.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>

namespace {

// The service's answer by password: "good" logs in, "wrong" is refused, "down" gets no reply at all.
LocalReply loginAnswers(const std::string& request)
{
    if (request.find("/check_login.php") != std::string::npos) {
        const std::string password = fieldOf(request, "pass");
        if (password == "down") {
            LocalReply cut{LocalServer::reply(200, "DONE")};
            // Not a byte of the reply goes out, so the client meets a failed request and not a
            // refusal. The tests expect RESULT_ERROR for this and RESULT_LOGINERROR for "wrong".
            cut.cutAfter = 0;
            return cut;
        }
        // Passwords other than "down" and "wrong" are accepted, so "good" has no case of its own.
        return LocalReply{LocalServer::reply(200, password == "wrong" ? "LOGINERROR" : "DONE")};
    }
    return LocalReply{LocalServer::reply(200, "DONE")};
}

// Every value the form gives the field, in order.
std::vector<std::string> valuesOf(const std::string& request, const std::string& name)
{
    // fieldOf stops at the first match; here a key sent twice shows up as two values, which is how
    // a doubled entry is noticed.
    std::vector<std::string> values;
    for (const auto& [key, value] : formOf(request)) {
        if (key == name)
            values.push_back(value);
    }
    return values;
}

// A game for the presence registry: a copy of the test program that stays, suspended, until the test ends it.
class HeldProcess {
public:
    HeldProcess()
    {
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        // The main thread is not started, so the copy runs no tests itself, yet it has a process
        // id and a handle that stays unsignalled.
        CreateProcessW(path, nullptr, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &startup, &m_info);
    }
    ~HeldProcess()
    {
        // A suspended process does not end by itself, and closing the handles alone would leave it
        // behind.
        TerminateProcess(m_info.hProcess, 0);
        CloseHandle(m_info.hThread);
        CloseHandle(m_info.hProcess);
    }
    DWORD id() const { return m_info.dwProcessId; }

private:
    PROCESS_INFORMATION m_info{};
};

// What code 0x1A of the synchronous channel answers when the process files these values, as a game does.
LRESULT fileStatus(DWORD processId, const std::vector<std::pair<std::wstring, std::wstring>>& pairs)
{
    // The block holds the process id, the number of pairs and a third word that is zero here,
    // followed by key and value strings in turn. One pair thus makes a header of three words and
    // two strings.
    ktByteBuffer block;
    appendU32(block, processId);
    appendU32(block, static_cast<std::uint32_t>(pairs.size()));
    appendU32(block, 0);
    for (const auto& [key, value] : pairs) {
        appendWString(block, ktWString(key.c_str()));
        appendWString(block, ktWString(value.c_str()));
    }
    // INVALID_HANDLE_VALUE asks for shared memory backed by the paging file and reached by its
    // name. The handle stays open until the request has been answered, for the name and the
    // contents go with the last reference; the view can be unmapped sooner.
    const HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                              static_cast<DWORD>(block.size()), mappingName(kExchangeField).c_str());
    void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, block.size());
    memcpy(view, block.data(), block.size());
    UnmapViewOfFile(view);
    // The handler is called directly in this process. It is passed just the size of the block, and
    // the contents wait in the named mapping.
    const LRESULT answer = handleGameStatusRequest(static_cast<std::uint32_t>(block.size()));
    CloseHandle(mapping);
    return answer;
}

// The application member is built before SetUp and destroyed after TearDown, so a test's tasks are
// ended before the next test gets a new object.
class Session : public testing::Test {
protected:
    void SetUp() override
    {
        CoreEnvironment::instance().answer(loginAnswers);
        ktSettings& settings = getSettings();
        // The session flag, the loaded values and the password are put back here, so that an
        // account from an earlier test does not carry over.
        settings.loggedIn = false;
        settings.loadSettingValues(L"");
        settings.setPassword(L"", false);
    }
    void TearDown() override { getSettings().loggedIn = false; }

    // The server is shared by all tests of the program, so a test that needs the number of new
    // posts compares this with a count taken earlier.
    size_t statusPosts() { return CoreEnvironment::instance().requestsTo("/set_status.php").size(); }

    ApplicationScope application;
};

// A piece of work handed to the UI thread's queue, as another part of the client hands it.
class Queued final : public ktQueuedTask {
public:
    // The tests create these with new and hand them to postToMainThread, keeping no pointer. The
    // work often refers to a test's local variables, so it has to run before they go out of scope.
    explicit Queued(std::function<void()> work) : m_work(std::move(work)) {}
    void run() override { m_work(); }

private:
    std::function<void()> m_work;
};

// The site links that were opened, in order, in place of the browser.
std::vector<ktWString>& openedLinks()
{
    // The list outlives a test, so the test that reads it empties it first.
    static std::vector<ktWString> links;
    return links;
}

void recordLink(const ktWString& url)
{
    openedLinks().push_back(url);
}

} // namespace

TEST_F(Session, AnUnreachableServiceAtStartUpKeepsTheRememberedPassword)
{
    ktSettings& settings = getSettings();
    // The third argument asks for the password to be remembered and the fourth marks the attempt
    // made at start-up. Of the three attempts here this is the one that keeps the password: no
    // reply says nothing about whether it is right.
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
    // The refused attempt differs from the running session in account, password and remember flag,
    // so each check below would notice if one of its values had stuck.
    EXPECT_EQ(attemptLogin(L"second@example.com", L"wrong", false, false), RESULT_LOGINERROR);
    EXPECT_TRUE(settings.loggedIn);
    EXPECT_EQ(settings.user, L"first@example.com");
    EXPECT_EQ(settings.pass, L"good");
    EXPECT_TRUE(settings.rememberPassword);
}

TEST_F(Session, TheTextsFollowTheLanguageOfTheAccountThatLogsIn)
{
    ASSERT_EQ(attemptLogin(L"deutsch@example.com", L"good", true, false), RESULT_DONE);
    // The language is kept with the account that is logged in, so "de" must come back when this
    // account returns after the English one.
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
    // The login causes a status post of its own. It has to be over before posts are counted below.
    ASSERT_TRUE(waitUntil([&] { return statusPosts() >= 1 && !isTaskRunning(0x20012); }));
    {
        // lock() hands out the map itself, which may be used until the matching unlock(). The
        // entry gives the log-out something to empty.
        ktFriendMap& friends = application->friendLists.friends.lock();
        friends[5].nick = L"old friend";
        application->friendLists.friends.unlock();
    }
    addStatusValue(kInChatKey, L"1");
    ASSERT_TRUE(waitUntil([&] { return !isTaskRunning(0x20012); }));
    // Counted while no status task runs, so posts beyond this number come from the removal and the
    // log-out below.
    const size_t before = statusPosts();
    // The chat's own key leaves as its connection closes.
    removeStatusValue(kInChatKey);
    // The removal's request may still be on its way when the log-out adds its own clear key.
    // Clears that find the task busy wait in pendingClears, so the wait below keeps flushing them
    // and expects at least two more posts.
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
            // The log-out empties settings.pass, yet the clear has to arrive with the credentials
            // of the session that it ends.
            EXPECT_EQ(fieldOf(request, "pass"), "good");
        }
        // Tested on its own and not as an alternative, as one request may carry both clear keys.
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
    // The delay keeps the status task busy while the key changes below are made. Without it they
    // could go out one by one, and nothing would be left waiting to look at.
    CoreEnvironment::instance().answer([](const std::string& request) {
        LocalReply answer = loginAnswers(request);
        if (request.find("/set_status.php") != std::string::npos)
            answer.delayMs = 800;
        return answer;
    });
    addStatusValue(L"game", L"harrow");
    ASSERT_TRUE(isTaskRunning(0x20012));
    // Both removals find the task busy and wait. Adding "b" again takes it out of the waiting set,
    // which leaves just "a".
    removeStatusValue(L"a");
    removeStatusValue(L"b");
    addStatusValue(L"b", L"again");
    EXPECT_EQ(application->presence.pendingClears, (ktWStringSet{L"a"}));
    ASSERT_TRUE(waitUntil([&] {
        flushPendingClears();
        // An empty set says that the clears were handed to a request, and the idle task that this
        // request has ended. Both must hold before the last request is read.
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
    // Records are found by the value of the process handle, so the event's handle serves as the
    // key. The record is entered by hand here, without a game filing it.
    ktPresenceRecord& game = application->presence.records[reinterpret_cast<std::uintptr_t>(ended)];
    game.keys = {L"playing"};
    game.values = {L"harrow"};
    sweepSessionRegistry();
    ASSERT_TRUE(waitUntil([&] { return !isTaskRunning(0x20012); }));
    const std::string last = CoreEnvironment::instance().requestsTo("/set_status.php").back();
    EXPECT_EQ(fieldOf(last, "clear[playing]"), "1");
    // The record had a value for this key, so the post must not set the key again beside clearing
    // it.
    EXPECT_EQ(fieldOf(last, "set[playing][]"), "<absent>");
    EXPECT_EQ(application->presence.records.count(reinterpret_cast<std::uintptr_t>(ended)), 0u);
}

TEST_F(Session, FriendCommandsReachTheServiceAndRefreshTheLists)
{
    ASSERT_EQ(attemptLogin(L"friendly@example.com", L"good", false, false), RESULT_DONE);
    ASSERT_TRUE(waitUntil([&] { return !isTaskRunning(0x20005) && !isTaskRunning(0x20012); }));
    {
        ktFriendMap& blocked = application->friendLists.blacklist.lock();
        // The command is given a nick, but the service is expected to get the map's key, 77, as
        // friend_id.
        blocked[77].nick = L"pest";
        application->friendLists.blacklist.unlock();
    }
    // Counted while neither task runs, so a later request for the friend list comes from the
    // commands below.
    const size_t refreshes = CoreEnvironment::instance().requestsTo("/friends.php").size();
    // With true the request is expected to carry both add_friend and ban. The last letter, U+00EB,
    // must arrive as the two bytes C3 AB.
    startManageFriendByNick(L"Zo\u00eb", true);
    removeFriendByNick(L"pest");
    removeFriendByNick(L"PEST");
    ASSERT_TRUE(waitUntil([&] {
        return CoreEnvironment::instance().requestsTo("/manage_friends.php").size() >= 2 && !isTaskRunning(0x20024) &&
               !isTaskRunning(0x20022) && !isTaskRunning(0x20005);
    }));
    const std::vector<std::string> managed = CoreEnvironment::instance().requestsTo("/manage_friends.php");
    // Three commands make two requests: the two removals, which differ only in the case of the
    // nick, give one between them.
    ASSERT_EQ(managed.size(), 2u);
    std::vector<std::string> blacklisted;
    for (const std::string& request : managed) {
        const auto fields = formOf(request);
        // The two requests may arrive in either order, so each is recognised by its first field.
        if (fields.front().first == "friend_nick") {
            EXPECT_EQ(fields.front().second, "Zo\xc3\xab");
            EXPECT_EQ(fieldOf(request, "add_friend"), "1");
            EXPECT_EQ(fieldOf(request, "ban"), "1");
        } else {
            EXPECT_EQ(fields.front(), (std::pair<std::string, std::string>("friend_id", "77")));
            EXPECT_EQ(fieldOf(request, "del_friend"), "1");
        }
        // The order of the fields is checked too: the friend comes first, then login and password.
        EXPECT_EQ(fields[1].first, "login");
        EXPECT_EQ(fields[2].first, "pass");
    }
    EXPECT_GT(CoreEnvironment::instance().requestsTo("/friends.php").size(), refreshes);
}

TEST_F(Session, ALanguageTheClientDoesNotCarryFallsBackToTheDefault)
{
    const ktWString fallback = defaultLanguage();
    // The codes are one that is not carried, one of 3000 letters, an empty one, and two with
    // characters that a language code does not have.
    const ktWString cases[] = {L"pt", ktWString(3000, L'p'), L"", L"#1", L"e\u0301"};
    for (const ktWString& code : cases) {
        // As at a start: no table is loaded yet.
        textTable().loadUnits(L"none\n", 5);
        applyLanguage(code);
        EXPECT_EQ(getSettings().language, fallback) << code.size();
        // A leading bracket is taken as the mark of a text that was not found, so the check holds
        // whichever language is the default.
        EXPECT_NE(lookupText("MENU_EXIT"_id).front(), L'[') << code.size();
    }
    // An account whose stored language is not carried gets the default texts at its login as well.
    ASSERT_EQ(attemptLogin(L"portugues@example.com", L"good", true, false), RESULT_DONE);
    // Stored directly, as applyLanguage would put the default in place of a code that is not
    // carried.
    getSettings().setInterfaceLanguage(L"pt");
    ASSERT_EQ(attemptLogin(L"other@example.com", L"good", true, false), RESULT_DONE);
    applyLanguage(fallback);
    const ktWString exitText = lookupText("MENU_EXIT"_id);
    // Switches to a language other than the default, "en" if the default is "de" and "de"
    // otherwise. The next login then has to bring the default texts back by itself.
    applyLanguage(fallback == L"de" ? L"en" : L"de");
    ASSERT_EQ(attemptLogin(L"portugues@example.com", L"good", true, false), RESULT_DONE);
    EXPECT_EQ(getSettings().language, fallback);
    EXPECT_EQ(lookupText("MENU_EXIT"_id), exitText);
    applyLanguage(L"en");
}

TEST_F(Session, AGameFilingAgainKeepsOneEntryAndTheServiceSeesOnlyItsLastValues)
{
    ASSERT_EQ(attemptLogin(L"filer@example.com", L"good", false, false), RESULT_DONE);
    ASSERT_TRUE(waitUntil([&] { return !isTaskRunning(0x20012); }));
    // The filing needs a process that is alive and is not the client, whose own id is refused
    // further down.
    const HeldProcess game;
    const auto last = [] { return CoreEnvironment::instance().requestsTo("/set_status.php").back(); };
    for (const wchar_t* mood : {L"brave", L"calm", L"tired"}) {
        ASSERT_EQ(fileStatus(game.id(), {{L"mood", mood}, {L"level", L"3"}}), 1);
        // Each filing's post is waited for, so that the next one meets an idle task and the last
        // request belongs to the last mood.
        ASSERT_TRUE(waitUntil([&] { return !isTaskRunning(0x20012); }));
    }
    // One of the two records is the game's, and three filings have not added another.
    EXPECT_EQ(application->presence.records.size(), 2u);
    EXPECT_EQ(valuesOf(last(), "set[mood][]"), (std::vector<std::string>{"tired"}));
    EXPECT_EQ(valuesOf(last(), "set[level][]"), (std::vector<std::string>{"3"}));

    // A key the game no longer files leaves the service.
    ASSERT_EQ(fileStatus(game.id(), {{L"level", L"4"}}), 1);
    ASSERT_TRUE(waitUntil([&] { return !isTaskRunning(0x20012); }));
    EXPECT_EQ(fieldOf(last(), "clear[mood]"), "1");
    EXPECT_EQ(valuesOf(last(), "set[level][]"), (std::vector<std::string>{"4"}));

    // The client is no game: its own id files nothing.
    const size_t posts = statusPosts();
    // An answer of 0 means that the values were not taken: the records and the number of posts
    // stay as they were.
    EXPECT_EQ(fileStatus(GetCurrentProcessId(), {{L"mood", L"forever"}}), 0);
    EXPECT_EQ(application->presence.records.size(), 2u);
    EXPECT_EQ(statusPosts(), posts);
}

TEST_F(Session, AGamesLoginOverARunningSessionIsCheckedOnce)
{
    ktSettings& settings = getSettings();
    // The service accepts "once" a single time: a second check of the same pair would be refused.
    auto checks = std::make_shared<std::atomic<int>>(0);
    CoreEnvironment::instance().answer([checks](const std::string& request) {
        if (request.find("/check_login.php") != std::string::npos && fieldOf(request, "pass") == "once")
            return LocalReply{LocalServer::reply(200, ++*checks == 1 ? "DONE" : "LOGINERROR")};
        return loginAnswers(request);
    });
    const struct {
        const wchar_t* password;
        std::uint32_t code;
        const wchar_t* user; // who is logged in afterwards
    } cases[] = {
        {L"once", RESULT_DONE, L"second@example.com"},
        {L"wrong", RESULT_LOGINERROR, L"first@example.com"},
    };
    for (const auto& c : cases) {
        // Starts each case from the same running session. This login makes a check of its own, so
        // the count is taken after it.
        ASSERT_EQ(attemptLogin(L"first@example.com", L"good", true, false), RESULT_DONE);
        const size_t before = CoreEnvironment::instance().requestsTo("/check_login.php").size();
        EXPECT_EQ(loginWithCredentials(L"second@example.com", c.password, false), c.code);
        // Were the password tried once and then checked again for the login proper, the count
        // would rise by two and "once" would be refused the second time.
        EXPECT_EQ(CoreEnvironment::instance().requestsTo("/check_login.php").size(), before + 1);
        EXPECT_TRUE(settings.loggedIn);
        EXPECT_EQ(settings.user, c.user);
        EXPECT_EQ(settings.pass, c.code == RESULT_DONE ? ktWString(c.password) : ktWString(L"good"));
    }
}

TEST_F(Session, TheNextAccountSeesOnlyItsOwnFriendsEvenWhenTheLastReplyComesLate)
{
    // Each account's friend is named after it; every list comes slowly.
    CoreEnvironment::instance().answer([](const std::string& request) {
        if (request.find("/friends.php") == std::string::npos)
            return loginAnswers(request);
        const std::string login = fieldOf(request, "login");
        LocalReply answer{LocalServer::reply(200, "7;friend-of-" + login.substr(0, login.find('@')) + ";;0")};
        // Long enough for the next account to log in before the first account's list arrives.
        answer.delayMs = 1500;
        return answer;
    });
    const auto friendsAsked = [](const std::string& login) {
        size_t count = 0;
        for (const std::string& request : CoreEnvironment::instance().requestsTo("/friends.php"))
            count += fieldOf(request, "login") == login;
        return count;
    };
    const auto tickUntil = [&](const std::function<bool()>& condition) {
        return waitUntil([&] {
            // No timer drives the application here, so the wait calls the tick that starts a
            // refresh. It comes about every 20 ms and not once a second.
            application->onSecondTick();
            return condition();
        });
    };
    ASSERT_EQ(attemptLogin(L"slow@example.com", L"good", false, false), RESULT_DONE);
    ASSERT_TRUE(tickUntil([&] { return friendsAsked("slow@example.com") == 1; }));
    // Makes sure that the first account's request is still under way when the account changes;
    // otherwise no late reply would be tested.
    ASSERT_TRUE(isTaskRunning(0x20005));
    ASSERT_EQ(attemptLogin(L"next@example.com", L"good", false, false), RESULT_DONE);
    const auto friendNick = [&] {
        const ktFriendMap& friends = application->friendLists.friends.lock();
        // The nick is copied before the unlock, since the map may change as soon as it is
        // released.
        const std::wstring nick = friends.count(7) ? std::wstring(friends.at(7).nick.c_str()) : L"none";
        application->friendLists.friends.unlock();
        return nick;
    };
    // The next account's refresh starts once the first account's task has ended, whose late reply is not kept.
    ASSERT_TRUE(tickUntil([&] { return friendsAsked("next@example.com") == 1; }));
    // At this moment the first reply has come and the second is still delayed, so "none" shows
    // that the first was dropped.
    EXPECT_EQ(friendNick(), L"none");
    ASSERT_TRUE(tickUntil([&] { return !isTaskRunning(0x20005); }));
    EXPECT_EQ(friendNick(), L"friend-of-next");
    // A presence reply takes the same road: one asked under an ended session changes nothing.
    const std::uint32_t asked = application->friendLists.currentSession();
    const std::string presence = "7\n_ktclient_in_chat;1";
    const ktByteBuffer reply(presence.begin(), presence.end());
    // The same reply is offered twice and only the session number differs, so the refusal is due
    // to the number and not to the reply's form.
    EXPECT_FALSE(storeStatusReply(application->friendLists, reply, 0, asked - 1));
    EXPECT_TRUE(storeStatusReply(application->friendLists, reply, 0, asked));
}

TEST_F(Session, EachAccountsPresenceKeysAreClearedUnderItAndNeverReachTheNext)
{
    // The delay keeps the first account's status request open while the game files its values and
    // the account changes.
    CoreEnvironment::instance().answer([](const std::string& request) {
        LocalReply answer = loginAnswers(request);
        if (request.find("/set_status.php") != std::string::npos)
            answer.delayMs = 400;
        return answer;
    });
    const HeldProcess game;
    const size_t before = statusPosts();
    ASSERT_EQ(attemptLogin(L"alice@example.com", L"good", false, false), RESULT_DONE);
    ASSERT_EQ(fileStatus(game.id(), {{L"mood", L"brave"}}), 1);
    // The change comes while the service still holds the first account's request.
    ASSERT_TRUE(isTaskRunning(0x20012));
    ASSERT_EQ(attemptLogin(L"bob@example.com", L"good", false, false), RESULT_DONE);
    ASSERT_TRUE(waitUntil([&] {
        // Clears wait for a free task, so they are offered again in each round until nothing waits
        // and the task is idle.
        flushPendingClears();
        return !presenceWaiting() && !isTaskRunning(0x20012);
    }));
    bool aliceCleared = false;
    bool bobLogged = false;
    const std::vector<std::string> posts = CoreEnvironment::instance().requestsTo("/set_status.php");
    // Starts behind the posts that were there before this test, as the server keeps those of
    // earlier tests too.
    for (size_t i = before; i < posts.size(); ++i) {
        const std::string login = fieldOf(posts[i], "login");
        if (login == "alice@example.com") {
            // The two clears are joined before the flag is set, so they must stand in one and the
            // same request.
            aliceCleared = aliceCleared || (fieldOf(posts[i], "clear[_ktclient_logged]") == "1" &&
                                            fieldOf(posts[i], "clear[mood]") == "1");
        } else {
            EXPECT_EQ(login, "bob@example.com");
            // The key that marks the client as logged in is shared by name between the accounts.
            // Cleared under the second login, it would undo what that account has just set.
            EXPECT_EQ(fieldOf(posts[i], "clear[_ktclient_logged]"), "<absent>") << posts[i];
            EXPECT_EQ(fieldOf(posts[i], "set[mood][]"), "<absent>") << posts[i];
            bobLogged = bobLogged || fieldOf(posts[i], "set[_ktclient_logged][]") != "<absent>";
        }
    }
    EXPECT_TRUE(aliceCleared);
    EXPECT_TRUE(bobLogged);
    // The game's values reach the new account when it files them again.
    ASSERT_EQ(fileStatus(game.id(), {{L"mood", L"calm"}}), 1);
    ASSERT_TRUE(waitUntil([&] {
        flushPendingClears();
        return !presenceWaiting() && !isTaskRunning(0x20012);
    }));
    const std::string last = CoreEnvironment::instance().requestsTo("/set_status.php").back();
    EXPECT_EQ(fieldOf(last, "login"), "bob@example.com");
    EXPECT_EQ(valuesOf(last, "set[mood][]"), (std::vector<std::string>{"calm"}));
}

TEST_F(Session, NoChangeOfTheSessionRunsInsideAnotherOrDuringTheExit)
{
    ktSettings& settings = getSettings();
    ASSERT_EQ(attemptLogin(L"first@example.com", L"good", false, false), RESULT_DONE);
    const auto checks = [] { return CoreEnvironment::instance().requestsTo("/check_login.php").size(); };
    // What a game's request or a tray command asks for while a change runs (a wait inside it answers messages), and
    // again once the exit has begun: each is refused and the running session stays as it is.
    const auto triesToChange = [&](const char* when) {
        // The number of login checks must not move, which shows that a change is refused before
        // the service is asked.
        const size_t before = checks();
        EXPECT_EQ(dispatchCrossProcessRequest(0x11, 0), 0) << when;
        EXPECT_FALSE(logOut(false)) << when;
        // The service would accept this password, so the error can come only from the client's own
        // refusal.
        EXPECT_EQ(loginWithCredentials(L"second@example.com", L"good", false), RESULT_ERROR) << when;
        EXPECT_EQ(dispatchCrossProcessRequest(2, 0), 1) << when;
        EXPECT_TRUE(settings.loggedIn) << when;
        EXPECT_EQ(settings.user, L"first@example.com") << when;
        EXPECT_EQ(checks(), before) << when;
    };
    {
        // The change lasts as long as this object, so the braces decide when it ends. An exit
        // asked for inside is put off and begins when the object is destroyed, which is why
        // exitRunning is false inside and true after the block.
        const ktSessionChange change;
        triesToChange("during a change");
        // The exit command waits for the change to end.
        logOutAndClose();
        EXPECT_FALSE(application->exitRunning);
    }
    EXPECT_TRUE(application->exitRunning);
    // No change is under way any more, so the refusals now come from the exit alone.
    triesToChange("during the exit");
}

TEST_F(Session, TheUiThreadAnswersWhileTheServiceChecksALoginAndACloseEndsTheWait)
{
    ktSettings& settings = getSettings();
    ASSERT_EQ(attemptLogin(L"first@example.com", L"good", true, false), RESULT_DONE);
    LocalServer& server = CoreEnvironment::instance().server();
    // The service holds its answer to the check; meanwhile the UI thread is handed what a user or another program
    // does: a look at the window, or a close.
    std::function<void()> meanwhile;
    std::atomic<bool> handled{false};
    CoreEnvironment::instance().answer([&](const std::string& request) {
        if (request.find("/check_login.php") == std::string::npos || fieldOf(request, "pass") != "held")
            return loginAnswers(request);
        // Posted when the check reaches the service, so the work lands in the queue while the
        // login is waiting for its reply.
        postToMainThread(new Queued([&] {
            handled = true;
            meanwhile();
        }));
        LocalReply reply{LocalServer::reply(200, "DONE")};
        // A held reply stays with the server until release() is called.
        reply.held = true;
        return reply;
    });
    const struct {
        const char* what;
        const wchar_t* login;
        std::function<void()> meanwhile;
        std::uint32_t code;
        const wchar_t* user;
        bool exits;
    } cases[] = {
        {"the reply comes", L"second@example.com", [&] { server.release(); }, RESULT_DONE, L"second@example.com",
         false},
        // The running session stays, and the exit runs once the change has ended.
        {"a close comes first", L"third@example.com", [] { EXPECT_TRUE(deferCloseDuringSessionChange()); },
         RESULT_ERROR, L"second@example.com", true},
    };
    for (const auto& c : cases) {
        // The first case lets the replies go, so holding is switched on again for each case before
        // its login.
        server.hold();
        handled = false;
        meanwhile = c.meanwhile;
        const DWORD started = GetTickCount();
        // In the first case the reply is released by nothing but the queued work, so a login that
        // did not run the queue while waiting would not get its answer.
        EXPECT_EQ(attemptLogin(c.login, L"held", true, false), c.code) << c.what;
        EXPECT_LT(GetTickCount() - started, 5000u) << c.what;
        EXPECT_TRUE(handled) << c.what;
        EXPECT_TRUE(settings.loggedIn) << c.what;
        EXPECT_EQ(settings.user, c.user) << c.what;
        // Both cases end with the same word: the first stores it, and the second keeps it as the
        // running session's password.
        EXPECT_EQ(settings.pass, L"held") << c.what;
        EXPECT_EQ(application->exitRunning, c.exits) << c.what;
    }
    // The check that was given up ends on its own once the service answers.
    server.release();
    EXPECT_TRUE(waitUntil([] { return !isTaskRunning(0x20001); }));
    // The server is shared, so it is left holding held replies again.
    server.hold();
    // Work still in the queue refers to this test's variables and must run before they are gone.
    runQueuedTasks();
}

TEST_F(Session, AGamesRegistrationAsksBesideTheUiThreadAndHoldsTheIssuedPasswordOffTheStack)
{
    LocalServer& server = CoreEnvironment::instance().server();
    // The service holds its answer while the UI thread is handed a task, which lets the answer go.
    std::atomic<bool> handled{false};
    CoreEnvironment::instance().answer([&](const std::string& request) {
        if (request.find("/register.php") == std::string::npos)
            return loginAnswers(request);
        postToMainThread(new Queued([&] {
            handled = true;
            // The reply is let go from the UI thread's queue, so the registration can finish only
            // if that queue runs while it waits.
            server.release();
        }));
        LocalReply reply{LocalServer::reply(200, "k3y")};
        reply.held = true;
        return reply;
    });
    server.hold();
    // The game's command holds the issued password on the UI thread's stack.
    struct {
        ktWString text;
    } issued;
    EXPECT_EQ(registerAccount(L"new@example.com", issued.text), RESULT_DONE);
    EXPECT_TRUE(handled) << "the UI thread waited without answering";
    EXPECT_EQ(issued.text, L"k3y");
    // Three letters would fit into a short buffer inside a string object, so a short password is
    // the telling case: its characters must lie outside the holder.
    const auto* units = reinterpret_cast<const char*>(issued.text.data());
    const auto* holder = reinterpret_cast<const char*>(&issued);
    EXPECT_FALSE(units >= holder && units < holder + sizeof issued) << "the password lies in its holder";
}

TEST_F(Session, TheUiThreadAnswersWhileTheServiceGivesALinksTokenAndTheExitEndsTheRequest)
{
    ASSERT_EQ(attemptLogin(L"first@example.com", L"good", true, false), RESULT_DONE);
    ASSERT_TRUE(waitUntil([] { return !isTaskRunning(0x20004); }));
    // This number is expected again in the link below, as login=42.
    getSettings().setUserId(42);
    LocalServer& server = CoreEnvironment::instance().server();
    // The service holds its token while the UI thread is handed a task.
    std::atomic<bool> handled{false};
    CoreEnvironment::instance().answer([&](const std::string& request) {
        if (request.find("/get_login_token.php") == std::string::npos)
            return loginAnswers(request);
        postToMainThread(new Queued([&] { handled = true; }));
        LocalReply reply{LocalServer::reply(200, "t0k3n")};
        reply.held = true;
        return reply;
    });
    // The previous opener is kept and put back at the end, so the recorder does not stay in place.
    const ktLinkOpener systems = setLinkOpener(recordLink);
    openedLinks().clear();
    server.hold();
    DWORD started = GetTickCount();
    openPurchasesPage();
    EXPECT_LT(GetTickCount() - started, 1000u) << "the UI thread waited for the token";
    // The work is posted when the token request arrives, so once it has run the request is with
    // the service. The list must still be empty, as the link cannot be built without the token.
    EXPECT_TRUE(waitUntil([&] { return handled.load(); }));
    EXPECT_TRUE(openedLinks().empty());
    server.release();
    EXPECT_TRUE(waitUntil([] { return !openedLinks().empty(); }));
    // The ampersand inside the return path is written as %26; a plain one would end the ret value
    // and make login a parameter of token_login.php.
    EXPECT_EQ(openedLinks(), std::vector<ktWString>{L"http://www.site.example/kestra/token_login.php?token=t0k3n&ret="
                                                    L"/user.php?view=purchases%26login=42"});

    // The exit's stop ends a token request on its way at once, and its link does not open.
    server.hold();
    handled = false;
    openUserPage();
    // Makes sure that the request has reached the service, so the stop meets one that is waiting
    // for its reply and not one still to be sent.
    EXPECT_TRUE(waitUntil([&] { return handled.load(); }));
    started = GetTickCount();
    application->stopEvent.setEvent();
    EXPECT_TRUE(waitUntil([] { return !isTaskRunning(0x20003); }, 3000));
    EXPECT_LT(GetTickCount() - started, 3000u);
    // A link that the ended task might have queued would open here, before the count is checked.
    // The single entry is the purchases link from before.
    runQueuedTasks();
    EXPECT_EQ(openedLinks().size(), 1u);
    // Lets the reply go that the stopped request left held, before the opener and the holding are
    // put back for the tests that follow.
    server.release();
    setLinkOpener(systems);
    server.hold();
}
