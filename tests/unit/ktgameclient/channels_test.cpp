// The library against a scripted client in the same process: both pipes, the window message and the mappings.
#include <windows.h>

#include "ktgameclient/src/ktgameclient.h"
#include "ktgameclient/src/names.h"
#include "ktgameclient/src/requests.h"
#include "tests/programs/kestrapeer/peer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

namespace {

using namespace std::chrono_literals;

// One callback as the tests see it later. Text and number are copied out while the callback runs,
// so no test depends on the payload pointer afterwards.
struct Event {
    int32_t kind;
    ktgcRequestHandle request;
    int32_t code;
    bool hasPayload;
    std::string text; // kind 5: the UTF-8 nick
    int32_t number;   // kind 24
};

// Guards g_events, which the callback appends to while the tests read it or wait on g_changed.
std::mutex g_lock;
std::condition_variable g_changed;
std::vector<Event> g_events;

// The kind decides how the payload is read: a nick is a narrow string, kind 24 a 32-bit number,
// and for other kinds just its presence is noted. The lock is released before the notification, so
// a woken test can take it at once.
void onEvent(int32_t kind, ktgcRequestHandle request, int32_t code, const void* payload)
{
    Event e{kind, request, code, payload != nullptr, {}, 0};
    if (payload && kind == KTGC_REPLY_NICK)
        e.text = static_cast<const char*>(payload);
    if (payload && kind == 24)
        e.number = *static_cast<const int32_t*>(payload);
    {
        const std::lock_guard lock(g_lock);
        g_events.push_back(std::move(e));
    }
    g_changed.notify_all();
}

// Hands out a copy, so a caller can walk through it while further callbacks append to the
// original.
std::vector<Event> events()
{
    const std::lock_guard lock(g_lock);
    return g_events;
}

// Looks through all events since SetUp, so one that came before the call ends the wait at once.
// The match function runs with g_lock held and must not call events(), which takes the same
// non-recursive mutex.
bool waitForEvent(const std::function<bool(const Event&)>& match, std::chrono::milliseconds timeout = 5000ms)
{
    std::unique_lock lock(g_lock);
    return g_changed.wait_for(lock, timeout, [&] {
        for (const Event& e : g_events)
            if (match(e))
                return true;
        return false;
    });
}

// The process id keeps test runs that overlap out of each other's folder, and repeated calls in
// one run give the same path.
std::filesystem::path tempFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, path);
    return std::filesystem::path(path) / (L"ktgc_client_" + std::to_wstring(GetCurrentProcessId()));
}

// What a user with no Kestra sees at first: nothing in the registry.
void forgetClientFolder()
{
    // The result is ignored because the key may be gone already, as in TearDown after a test that
    // called this itself.
    RegDeleteKeyW(HKEY_CURRENT_USER, L"SOFTWARE\\Kestra");
}

// Each test begins with a client that is installed but not running and a library that is not
// started. The test then starts the peer and the library in the order that its case needs.
class Channels : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
            // The list is global and outlives a test, so events of the previous one would satisfy
            // the next one's waits.
            const std::lock_guard lock(g_lock);
            g_events.clear();
        }
        // The registry names a folder with a client program in it. The program is never started: the peer that
        // a test starts stands in for the running client.
        std::filesystem::create_directories(tempFolder());
        FILE* exe = _wfopen((tempFolder() / L"Kestra.exe").c_str(), L"wb");
        fclose(exe);
        HKEY key = nullptr;
        RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Kestra", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
        const std::wstring folder = tempFolder().wstring();
        // The size of a REG_SZ value is given in bytes with the terminator, hence one unit more
        // than the text and two bytes for each.
        RegSetValueExW(key, L"folder", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                       (static_cast<DWORD>(folder.size()) + 1) * DWORD{sizeof(wchar_t)});
        RegCloseKey(key);
    }

    void TearDown() override
    {
        // The library stops first, so the peer's end cannot raise further events in it. Some tests
        // have shut it down already or never started it, so this call has to cope with both.
        ktgcShutdown();
        m_peer.reset();
        forgetClientFolder();
        std::error_code ignored;
        std::filesystem::remove_all(tempFolder(), ignored);
    }

    peer::KestraPeer& startPeer(peer::KestraPeer::Script script)
    {
        // The old peer is destroyed before the new one is built. Assigning directly would
        // construct the second while the first still holds its window and pipes.
        m_peer.reset();
        m_peer = std::make_unique<peer::KestraPeer>(std::move(script));
        EXPECT_TRUE(m_peer->start());
        return *m_peer;
    }

    // With announce set, the peer tells the game that it is going, which the library reports as
    // KTGC_EVENT_CLIENT_STOPPING.
    void stopPeer(bool announce)
    {
        m_peer->stop(announce);
        m_peer.reset();
    }

    std::unique_ptr<peer::KestraPeer> m_peer;
};

// This game's own outcome pipe or event.
std::wstring ownName(const wchar_t* shared)
{
    return ktgc::withProcessId(shared, GetCurrentProcessId());
}

// What the launcher's nick query does: ask, wait, and take the nick the callback stored. The deadline is for a
// machine under load; the round trip itself is measured by scripts/bench.
std::string askNick()
{
    // Each failure returns a text of its own instead of asserting, so the caller's comparison
    // shows which step went wrong.
    ktgcRequestHandle request = 0;
    if (ktgcRequestLoggedNick(&request) != KTGC_OK)
        return "(not sent)";
    const int32_t waited = ktgcWaitRequest(request, 5000);
    if (waited == KTGC_WAIT_TIMEOUT)
        return "(time-out)";
    // The events are searched once, without another wait: the callback must have run by the time
    // ktgcWaitRequest returns.
    for (const Event& e : events())
        if (e.request == request && e.kind == KTGC_REPLY_NICK)
            return e.text;
    return "(no callback before the wait ended)";
}

// The client's last exchange answer, which it keeps until a game sends code 9, and the peer's window procedure that
// the stand-in below wraps to let go of it then.
HANDLE g_heldAnswer = nullptr;
WNDPROC g_peerProcedure = nullptr;

// Watches for code 9 and passes each message on, that one included, so the peer behaves as before.
// The exchange sets the handle to null as it is closed, so a second code 9 does not close it
// again.
LRESULT CALLBACK releasingHeldAnswer(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == RegisterWindowMessageW(ktgc::kCrossProcessMessage) && wParam == 9 && g_heldAnswer)
        CloseHandle(std::exchange(g_heldAnswer, nullptr));
    return CallWindowProcW(g_peerProcedure, window, message, wParam, lParam);
}

} // namespace

TEST_F(Channels, StatusFollowsTheClientsMutexWindowAndProgram)
{
    // Undoes what SetUp wrote, because KTGC_STATUS_NONE needs a machine where the client is not
    // installed.
    forgetClientFolder();
    ASSERT_EQ(ktgcInit(onEvent), KTGC_OK);
    EXPECT_EQ(ktgcGetStatus(), KTGC_STATUS_NONE);
    EXPECT_EQ(ktgcInit(onEvent), KTGC_FAILED) << "a second start changes nothing";
    ktgcShutdown();

    // Called by hand to put the registry key and the program file back; it also clears the events.
    SetUp();
    ASSERT_EQ(ktgcInit(onEvent), KTGC_OK);
    EXPECT_EQ(ktgcGetStatus(), KTGC_STATUS_INSTALLED);
    peer::KestraPeer& client = startPeer({});
    EXPECT_EQ(ktgcGetStatus(), KTGC_STATUS_RUNNING);
    client.setLoggedIn(true);
    EXPECT_EQ(ktgcGetStatus(), KTGC_STATUS_LOGGED_IN);
    EXPECT_EQ(ktgcProbeStatus(), KTGC_STATUS_LOGGED_IN);
    // The peer is still running and still logged in here. Losing the ready bit alone takes the
    // status back to installed.
    client.setReady(false);
    EXPECT_EQ(ktgcGetStatus(), KTGC_STATUS_INSTALLED) << "a window without its ready bit does not count";
    EXPECT_EQ(ktgcProbeStatus(), KTGC_STATUS_INSTALLED);
    EXPECT_EQ(ktgcInit(nullptr), KTGC_FAILED);
}

TEST_F(Channels, NickArrivesEveryTimeAlsoWhenTheReplyIsFast)
{
    startPeer({.nick = L"Zo\u00eb \u041c\u0438\u0440", .loggedIn = true});
    ASSERT_EQ(ktgcInit(onEvent), KTGC_OK);
    // The client writes a reply only while the game's outcome event exists: it stands, with a pipe to read from,
    // as soon as the library is started.
    const HANDLE outcome = OpenEventW(SYNCHRONIZE, FALSE, ownName(ktgc::kOutcomeEvent).c_str());
    EXPECT_NE(outcome, nullptr);
    if (outcome)
        CloseHandle(outcome);
    // A time of 0 stands for the pipe's own default wait, not for no wait. When the pipe has no
    // instance at all, the call fails at once.
    EXPECT_TRUE(WaitNamedPipeW(ownName(ktgc::kOutcomePipe).c_str(), 0));
    // Twenty rounds give a reply that overtakes its wait many chances to get lost. The expected
    // bytes are the UTF-8 form of the peer's nick.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(askNick(), "Zo\xc3\xab \xd0\x9c\xd0\xb8\xd1\x80") << "attempt " << i;
}

TEST_F(Channels, NickWhileLoggedOutLogsInFirst)
{
    // The login ends 300 ms after it is asked for, so the nick request meets a client where nobody
    // is logged in yet.
    peer::KestraPeer& client = startPeer({.nick = L"Bob", .loggedIn = false, .loginDelayMs = 300});
    ASSERT_EQ(ktgcInit(onEvent), KTGC_OK);
    ktgcRequestHandle request = 0;
    ASSERT_EQ(ktgcRequestLoggedNick(&request), KTGC_OK);
    ASSERT_TRUE(waitForEvent([&](const Event& e) { return e.request == request; }));
    EXPECT_EQ(events().back().text, "Bob");
    const auto requests = client.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].kind, 3) << "the login goes first";
    EXPECT_EQ(requests[1].kind, 5);
    EXPECT_EQ(requests[1].second, 1);
    EXPECT_EQ(requests[1].id, request);
    // The login that the nick request caused stays in force, so there is nothing left to ask for.
    EXPECT_EQ(ktgcLogin(), KTGC_ALREADY_LOGGED_IN);
}

TEST_F(Channels, ForcedLoginIsAnsweredByHandle)
{
    // Two seconds keep the first login pending long enough for the second request to meet it.
    peer::KestraPeer& client = startPeer({.loggedIn = true, .loginDelayMs = 2000});
    ASSERT_EQ(ktgcInit(onEvent), KTGC_OK);
    ktgcRequestHandle first = 0;
    ktgcRequestHandle second = 0;
    ASSERT_EQ(ktgcForceLogin(&first), KTGC_OK);
    ASSERT_EQ(ktgcForceLogin(&second), KTGC_OK);
    EXPECT_NE(first, second);
    // Each request goes out on a thread of its own, so either may reach the client first: that one is answered
    // when the login ends, the other is refused while it is pending. Each is answered under its own handle.
    const auto answers = [] {
        std::vector<Event> found;
        for (const Event& e : events())
            if (e.kind == 3)
                found.push_back(e);
        return found;
    };
    {
        // Counts two events under the lock itself, since waitForEvent is content with a single
        // match. The answers helper cannot serve inside this block, because events() would lock
        // the mutex again.
        std::unique_lock lock(g_lock);
        ASSERT_TRUE(g_changed.wait_for(lock, 8000ms, [] {
            return std::count_if(g_events.begin(), g_events.end(), [](const Event& e) { return e.kind == 3; }) >= 2;
        }));
    }
    // Events stand in order of arrival: the refusal comes straight away, the other answer after
    // the two seconds of the login.
    const std::vector<Event> both = answers();
    ASSERT_EQ(both.size(), 2u) << "one answer for each request";
    EXPECT_EQ(both[0].code, 18) << "the client refuses a second login while one is pending";
    EXPECT_EQ(both[1].code, 0) << "the pending login is answered when it ends";
    EXPECT_NE(both[0].request, both[1].request);
    for (const Event& e : both)
        EXPECT_TRUE(e.request == first || e.request == second) << "answered by its handle";
    // A forced login travels to the client as kind 29, although its answer comes back as kind 3.
    EXPECT_TRUE(client.waitForRequests(29, 2, 1000));
}

TEST_F(Channels, AClientThatStopsLeavesNobodyLoggedIn)
{
    startPeer({.nick = L"Bob", .loggedIn = true});
    ASSERT_EQ(ktgcInit(onEvent), KTGC_OK);
    // A nick that arrives proves that the library has seen a logged-in client, so the rest of the
    // test shows that it forgets this.
    ASSERT_EQ(askNick(), "Bob");
    stopPeer(true);
    ASSERT_TRUE(waitForEvent([](const Event& e) { return e.kind == KTGC_EVENT_CLIENT_STOPPING; }));

    // The client comes back with nobody logged in and no login to come.
    peer::KestraPeer& again = startPeer({.loggedIn = false, .loginDelayMs = -1});
    ktgcRequestHandle request = 0;
    ASSERT_EQ(ktgcRequestLoggedNick(&request), KTGC_OK);
    EXPECT_TRUE(again.waitForRequests(3, 1, 3000)) << "a login is asked for";
    // This expects silence and so takes the full 700 ms when it passes.
    EXPECT_FALSE(again.waitForRequests(5, 1, 700)) << "the nick waits for the login";
}

TEST_F(Channels, ShutdownEndsEveryWaitAndNoCallbackFollows)
{
    // A delay of -1 means that the login never ends, which leaves the nick request open until the
    // shutdown.
    startPeer({.loggedIn = false, .loginDelayMs = -1});
    ASSERT_EQ(ktgcInit(onEvent), KTGC_OK);
    ktgcRequestHandle nick = 0;
    ASSERT_EQ(ktgcRequestLoggedNick(&nick), KTGC_OK);
    // The wait may last a minute, so the two-second limit below holds only if the shutdown wakes
    // it.
    std::thread waiter([&] { EXPECT_NE(ktgcWaitRequest(nick, 60000), KTGC_WAIT_DONE); });
    // Gives the waiter time to be inside its wait before the library goes down.
    Sleep(200);
    const auto started = std::chrono::steady_clock::now();
    ktgcShutdown();
    waiter.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    // Leaves room for a late callback to show up. The client's start may have been reported before
    // the shutdown, so that one event is allowed.
    Sleep(300);
    EXPECT_TRUE(events().empty() || events().back().kind == KTGC_EVENT_CLIENT_STARTED) << "a callback after shutdown";
}

TEST_F(Channels, StartsAgainAfterShutdown)
{
    ASSERT_EQ(ktgcInit(onEvent), KTGC_OK);
    ktgcShutdown();
    ASSERT_EQ(ktgcInit(onEvent), KTGC_OK);
    // The peer starts after the second ktgcInit, so its announcement can reach only the listener
    // of that second start.
    startPeer({});
    ASSERT_TRUE(waitForEvent([](const Event& e) { return e.kind == KTGC_EVENT_CLIENT_STARTED; }))
        << "the second listener hears the client";
}

TEST_F(Channels, MessagesWrittenTogetherAllArrive)
{
    ASSERT_EQ(ktgcInit(onEvent), KTGC_OK);
    Sleep(100);
    std::vector<std::thread> writers;
    for (int i = 0; i < 8; ++i)
        writers.emplace_back([i] { peer::KestraPeer::sendToGame(peer::Message(0, 24, 0).u32(i).bytes()); });
    for (std::thread& t : writers)
        t.join();
    // The writers run at once and their messages may arrive in any order; each number from 0 to 7
    // is looked for among all the events.
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(waitForEvent([i](const Event& e) { return e.kind == 24 && e.number == i; }, 2000ms)) << i;
}

TEST_F(Channels, AWriterThatNeverWritesHoldsNothingUp)
{
    ASSERT_EQ(ktgcInit(onEvent), KTGC_OK);
    Sleep(100);
    // Connects to the outcome pipe and stays there without writing, so the shutdown has to end a
    // read that would never finish.
    HANDLE silent =
        CreateFileW(ownName(ktgc::kOutcomePipe).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(silent, INVALID_HANDLE_VALUE);
    const auto started = std::chrono::steady_clock::now();
    ktgcShutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    CloseHandle(silent);

    ASSERT_EQ(ktgcInit(onEvent), KTGC_OK);
    Sleep(100);
    silent = CreateFileW(ownName(ktgc::kOutcomePipe).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    CloseHandle(silent); // gave up without a word
    // Three bytes are shorter than the 12-byte message header. They must be dropped without
    // stopping the listener, which the next message proves.
    const std::vector<uint8_t> junk = {1, 2, 3};
    peer::KestraPeer::sendToGame(junk);
    peer::KestraPeer::sendToGame(peer::Message(0, 24, 0).u32(77).bytes());
    EXPECT_TRUE(waitForEvent([](const Event& e) { return e.kind == 24 && e.number == 77; }));
}

TEST_F(Channels, UpdateCheckSendsTheGameInItsMappings)
{
    peer::KestraPeer& client = startPeer({.loggedIn = true});
    ASSERT_EQ(ktgcInit(onEvent), KTGC_OK);
    EXPECT_EQ(ktgcCheckUpdates(L"", L"1.0"), KTGC_FAILED) << "nothing is sent without a game id";
    EXPECT_TRUE(client.syncCalls().empty() || client.syncCalls().back().code != 5);

    const std::wstring guid = L"{01234567-89AB-CDEF-0123-456789ABCDEF}";
    ASSERT_EQ(ktgcCheckUpdates(guid.c_str(), L"1.2.0.15"), KTGC_OK);
    const peer::SyncCall call = client.syncCalls().back();
    ASSERT_EQ(call.code, 5u);
    // 37 units of two bytes are 74 bytes. The id with its braces has 38 characters, so the closing
    // brace is not sent.
    ASSERT_EQ(call.guid.size(), 74u);
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(call.guid.data()), 37), guid.substr(0, 37))
        << "37 units fill the mapping, without a terminator";
    EXPECT_STREQ(reinterpret_cast<const wchar_t*>(call.version.data()), L"1.2.0.15");

    // With no ready window, no registry entry and no base folder, no client can be found, which is
    // told apart from the failure for an empty id above.
    client.setReady(false);
    forgetClientFolder();
    EXPECT_EQ(ktgcSetBaseDir(L"no such folder here"), 0);
    EXPECT_EQ(ktgcCheckUpdates(guid.c_str(), L"1.0"), KTGC_UNAVAILABLE);
}

TEST_F(Channels, UninstallNoticeNamesTheBaseFolder)
{
    peer::KestraPeer& client = startPeer({});
    // The library is not started in this test: the notice goes out without ktgcInit.
    ASSERT_EQ(ktgcSetBaseDir(tempFolder().c_str()), 1);
    ktgcNotifyUninstall();
    const peer::SyncCall call = client.syncCalls().back();
    const std::wstring folder = tempFolder().wstring();
    ASSERT_EQ(call.code, 23u);
    // The argument is the length in bytes with the terminator: a folder of 20 units gives (20 + 1)
    // * 2 = 42.
    EXPECT_EQ(call.argument, static_cast<intptr_t>((folder.size() + 1) * 2));
    EXPECT_STREQ(reinterpret_cast<const wchar_t*>(call.exchange.data()), folder.c_str());

    // A client that still keeps an earlier answer in the exchange is told to let it go, and then gets the notice.
    const HWND window = FindWindowW(ktgc::kClientWindowClass, nullptr);
    ASSERT_NE(window, nullptr);
    g_peerProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(releasingHeldAnswer)));
    g_heldAnswer = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64,
                                      L"Kestra_client_crossprocess_mapping_exchange__");
    ASSERT_NE(g_heldAnswer, nullptr);
    // The first notice also had code 23, so looking at the last call alone would pass without a
    // second one.
    const size_t earlier = client.syncCalls().size();
    ktgcNotifyUninstall();
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_peerProcedure));
    // Reached with a handle when code 9 never came; it would otherwise keep the name occupied for
    // later tests.
    if (g_heldAnswer)
        CloseHandle(std::exchange(g_heldAnswer, nullptr));
    ASSERT_GT(client.syncCalls().size(), earlier);
    ASSERT_EQ(client.syncCalls().back().code, 23u) << "the notice was not sent while the client kept its answer";
    EXPECT_STREQ(reinterpret_cast<const wchar_t*>(client.syncCalls().back().exchange.data()), folder.c_str());

    const size_t before = client.syncCalls().size();
    client.setReady(false);
    ktgcNotifyUninstall();
    EXPECT_EQ(client.syncCalls().size(), before) << "nothing is sent to a client that is not ready";
    // Moves the base folder away from the temporary one, which TearDown deletes.
    EXPECT_EQ(ktgcSetBaseDir(L"."), 1);
}

TEST_F(Channels, RepliesOfAnyLengthArriveWhole)
{
    // 616 and 600,016 bytes on the wire: more than one read of the pipe, and far more.
    for (const size_t units : {300u, 300000u}) {
        // The text takes two bytes a unit after a 12-byte header and a 4-byte length: 12 + 4 + 600
        // = 616. The different first and last letters reveal a lost beginning or end.
        std::wstring nick(units, L'n');
        nick[0] = L'A';
        nick.back() = L'Z';
        startPeer({.nick = nick, .loggedIn = true});
        ASSERT_EQ(ktgcInit(onEvent), KTGC_OK);
        // The nick is plain ASCII, so narrowing it unit by unit gives its UTF-8 form.
        EXPECT_EQ(askNick(), std::string(nick.begin(), nick.end())) << units;
        // Needed in each round, because ktgcInit fails while the library is still started.
        ktgcShutdown();
    }
}

TEST_F(Channels, OnlyRepliesToOwnRequestsReachTheGame)
{
    startPeer({.nick = L"Bob", .loggedIn = true});
    ASSERT_EQ(ktgcInit(onEvent), KTGC_OK);
    ASSERT_EQ(askNick(), "Bob");
    // Another game's reply under an id this game never had, and one that it had but was already answered.
    const ktgcRequestHandle answered = events().back().request;
    for (const uint32_t id : {uint32_t{4242}, static_cast<uint32_t>(answered)})
        peer::KestraPeer::sendToGame(peer::Message(id, 5, 0).text(L"Eve").bytes(), GetCurrentProcessId());
    // Belongs to no request and is sent after the two stray replies; its arrival is the moment to
    // count the nicks. The one expected is the answer to askNick.
    peer::KestraPeer::sendToGame(peer::Message(0, 24, 0).u32(5).bytes(), GetCurrentProcessId());
    ASSERT_TRUE(waitForEvent([](const Event& e) { return e.kind == 24; }));
    const auto nicks = std::count_if(g_events.begin(), g_events.end(), [](const Event& e) { return e.kind == 5; });
    EXPECT_EQ(nicks, 1) << "a reply for a request that this game has not outstanding reached it";
}

TEST_F(Channels, WritersThatStallHoldNoReplyUp)
{
    startPeer({.nick = L"Bob", .loggedIn = true});
    ASSERT_EQ(ktgcInit(onEvent), KTGC_OK);
    std::vector<HANDLE> stalled;
    // Opening a pipe fails when all its instances are taken, so three handles show that the
    // library offers several at once. The peer's reply then needs yet another.
    for (int i = 0; i < 3; ++i)
        stalled.push_back(
            CreateFileW(ownName(ktgc::kOutcomePipe).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    for (const HANDLE pipe : stalled)
        ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(askNick(), "Bob");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << "the reply waited for the writers that stall";
    for (const HANDLE pipe : stalled)
        CloseHandle(pipe);
}

TEST_F(Channels, AMappingThatAnotherProgramMadeIsNotWritten)
{
    peer::KestraPeer& client = startPeer({.loggedIn = true});
    ASSERT_EQ(ktgcInit(onEvent), KTGC_OK);
    // Made before the library needs it, under the same name and with the same 74 bytes, so the
    // library meets a mapping that is not its own.
    const HANDLE taken = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 74,
                                            L"Kestra_client_crossprocess_mapping_guid__");
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(ktgcCheckUpdates(L"01234567-89AB-CDEF-0123-456789ABCDEF", L"1.0"), KTGC_FAILED);
    const auto* view = static_cast<const uint8_t*>(MapViewOfFile(taken, FILE_MAP_READ, 0, 0, 74));
    ASSERT_NE(view, nullptr);
    // A new mapping without a file behind it starts out as zeros, so a byte other than zero would
    // have come from the library.
    EXPECT_TRUE(std::all_of(view, view + 74, [](uint8_t b) { return b == 0; })) << "the game's id went into it";
    UnmapViewOfFile(view);
    CloseHandle(taken);
    EXPECT_TRUE(client.syncCalls().empty() || client.syncCalls().back().code != 5);
}

TEST_F(Channels, AClientThatTakesTheRequestAndNeverReadsHoldsNoSendLonger)
{
    ASSERT_EQ(ktgcInit(onEvent), KTGC_OK);
    // The client's ready window, and its income pipe, whose one instance takes a connection and never reads.
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = ktgc::kClientWindowClass;
    RegisterClassW(&windowClass);
    const HWND window = CreateWindowExW(0, ktgc::kClientWindowClass, L"Kestra", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                        windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    SetWindowLongPtrW(window, GWLP_USERDATA, ktgc::kClientReadyBit);
    // The pipe asks for no buffer space, so a write cannot finish until somebody reads. Overlapped
    // mode lets ConnectNamedPipe below return before a client is there.
    const HANDLE pipe = CreateNamedPipeW(ktgc::kIncomePipe, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                         PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 0, 0, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    OVERLAPPED connection{};
    connection.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ConnectNamedPipe(pipe, &connection);

    const auto started = std::chrono::steady_clock::now();
    // Sends 1 << 20 bytes, one mebibyte, on another thread, so that this one can give up after ten
    // seconds if the call never returns.
    auto sent = std::async(std::launch::async, [] { return ktgc::ktgcSendRequest(std::vector<uint8_t>(1 << 20, 7)); });
    const bool ended = sent.wait_for(10s) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the send still waits for the client to read";
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(ktgc::kSendTimeoutMs + 2000));
    // Shows that the send got as far as the pipe; otherwise its failure could just mean that it
    // found no client.
    EXPECT_EQ(WaitForSingleObject(connection.hEvent, 0), WAIT_OBJECT_0) << "the library never connected";
    DisconnectNamedPipe(pipe); // lets a send that never ended go
    EXPECT_FALSE(sent.get()) << "a request that the client never read counts as sent";
    CloseHandle(pipe);
    CloseHandle(connection.hEvent);
    DestroyWindow(window);
}

TEST_F(Channels, AClientThatDoesNotAnswerHoldsNoCallLonger)
{
    // The peer's delay of 30 seconds exceeds the 12 allowed below, so the test passes only if the
    // library stops waiting by itself.
    startPeer({.loggedIn = true, .syncDelayMs = 30000});
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(ktgcInit(onEvent), KTGC_OK);
    // The client's window is found, but the question about the login gets no answer in time, so
    // the status stays one step lower.
    EXPECT_EQ(ktgcGetStatus(), KTGC_STATUS_RUNNING) << "no answer is no login";
    EXPECT_LT(std::chrono::steady_clock::now() - started, 12s) << "two status questions, each within its limit";
    stopPeer(false);
}
