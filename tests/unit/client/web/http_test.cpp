/*
 * Exercises the shared web client and the link probe against small HTTP servers on the loopback
 * address. Each test gives its server a handler that picks an answer from the raw request text,
 * sends requests, then compares the result and reply with what the server recorded. Handlers run
 * on the server's threads, so data they share with a test must outlive the server or be atomic.
 * Queued requests are driven through waitFor(), which calls schedule() while it waits. The client
 * is one object for the whole process, so a setting changed by one test has to be put back before
 * the next.
 */
#include "local_server.h"

#include "client/web/proxy_options.h"
#include "client/web/web_client.h"

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

std::string text(const ktByteBuffer& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

ktByteBuffer bytesOf(const std::string& value)
{
    return ktByteBuffer(value.begin(), value.end());
}

// Blocks until the client has an answer or gives up. Without `body` the request carries no form;
// `boundary` matters only beside a body that has bytes, as the tests below check.
bool send(const std::string& url, ktByteBuffer& reply, const ktByteBuffer* body = nullptr,
          const char* boundary = nullptr)
{
    return ktWebClient::instance().sendRequest(url.c_str(), body, &reply, boundary, nullptr);
}

// Counts what a queued request reports, on the request's thread.
class CountingListener final : public ktWebReplyListener {
public:
    void onStart(const ktString&) override { ++started; }
    void onReply(const ktString&, const ktByteBuffer& reply) override
    {
        ++replies;
        // Stored after the count, so a reader that waits for `replies` alone may still see the old
        // size. The test that reads it waits for the queue to empty first.
        lastSize = reply.size();
    }
    void onFinish(const ktString&) override { ++finished; }
    ktProgressCallback progressCallback() override { return nullptr; }

    std::atomic<int> started{0};
    std::atomic<int> replies{0};
    std::atomic<int> finished{0};
    std::atomic<size_t> lastSize{0};
};

// Polls about every 20 ms and calls schedule() between checks, so queued requests move on while
// the test thread waits. The condition is tested before the clock, so one that already holds
// succeeds even with a timeout of 0. It runs on the calling thread and may be called many times.
bool waitFor(const std::function<bool()>& condition, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    while (!condition()) {
        // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // it gives 32 ms.
        if (GetTickCount() - start > timeoutMs)
            return false;
        ktWebClient::instance().schedule();
        Sleep(20);
    }
    return true;
}

// Counts every call that comes once the test has let the request go.
class LateCallListener final : public ktWebReplyListener {
public:
    void onStart(const ktString&) override { note(); }
    void onReply(const ktString&, const ktByteBuffer&) override { note(); }
    void onFinish(const ktString&) override { note(); }
    ktProgressCallback progressCallback() override { return nullptr; }

    // Set by the test after cancelRequest() has returned, so that calls made while the cancel is
    // still at work are not counted as late.
    std::atomic<bool> lettingGo{false};
    std::atomic<int> lateCalls{0};

private:
    void note()
    {
        if (lettingGo.load())
            ++lateCalls;
    }
};

int threadsOfThisProcess()
{
    // The thread snapshot covers the whole system whatever process id is given, hence the owner
    // check in the loop.
    const UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 entry{};
    // Thread32First fails unless the size has been filled in beforehand.
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Thread32First(snapshot.get(), &entry); more; more = Thread32Next(snapshot.get(), &entry))
        count += entry.th32OwnerProcessID == GetCurrentProcessId() ? 1 : 0;
    return count;
}

// `to` goes into the Location header as it is, so it may be a path on the same server or a full
// address. The zero length ends the reply without a body.
LocalReply redirectTo(int status, const std::string& to)
{
    return LocalReply{"HTTP/1.1 " + std::to_string(status) + " Moved\r\nConnection: close\r\nLocation: " + to +
                      "\r\nContent-Length: 0\r\n\r\n"};
}

// The progress callback receives two numbers and no context, so what it reports has to land in
// globals. They keep only the last call's values; a test that reads them resets what it needs
// first.
std::atomic<std::uint32_t> g_lastProgress{0};
std::atomic<std::uint32_t> g_progressTotal{0};
void recordProgress(std::uint32_t received, std::uint32_t total)
{
    g_lastProgress = received;
    g_progressTotal = total;
}

} // namespace

TEST(SyncRequest, AFailingStatusFailsUnlessTheBodyIsARefusal)
{
    LocalServer server([](const std::string& request) {
        if (request.find("/refused") != std::string::npos)
            return LocalReply{LocalServer::reply(403, "LOGINERROR")};
        if (request.find("/broken") != std::string::npos)
            return LocalReply{LocalServer::reply(500, "<html>Internal error</html>")};
        return LocalReply{LocalServer::reply(404, "not here")};
    });
    // The old content serves as a marker: a failed request must leave the caller's buffer as it
    // was, neither emptied nor filled with the error page.
    ktByteBuffer reply = bytesOf("before");
    EXPECT_FALSE(send(server.url("/missing.exe"), reply));
    EXPECT_FALSE(send(server.url("/broken.php"), reply));
    EXPECT_EQ(text(reply), "before");
    // The status here is 403, yet the call succeeds, because the body is a refusal the caller has
    // to read.
    EXPECT_TRUE(send(server.url("/refused.php"), reply));
    EXPECT_EQ(text(reply), "LOGINERROR");
}

TEST(SyncRequest, AReplyCutShortOfItsLengthFails)
{
    LocalServer server([](const std::string&) {
        LocalReply answer{LocalServer::reply(200, std::string(5000, 'x'))};
        // The head still announces 5000 bytes, but the last 2500 are held back before the server
        // closes, so the client receives exactly half of the body.
        answer.cutAfter = answer.bytes.size() - 2500;
        return answer;
    });
    ktByteBuffer reply = bytesOf("before");
    EXPECT_FALSE(send(server.url("/data.php"), reply));
    EXPECT_EQ(text(reply), "before");
}

// WinINet takes a connection that ends inside a chunk for the body's end: the requests go as HTTP/1.0, and a reply
// that comes chunked all the same is refused, whole or cut.
TEST(SyncRequest, AChunkedReplyIsNeverTakenForAWholeOne)
{
    const std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::string rows(100, 'r');
    // Chunk sizes are hexadecimal. In "/whole", 64 is 100, the length of `rows`, and the reply is
    // well formed, yet it must fail. In "/cut-in-a-chunk", c8 announces 200 bytes and 100 come.
    // FFFFFFFF is the largest 32-bit size, where adding to it would wrap. "/closed" has neither
    // chunks nor a length, so the closing of the connection ends its body and it is accepted.
    const struct {
        const char* path;
        std::string bytes;
        bool whole;
    } cases[] = {
        {"/whole", head + "64\r\n" + rows + "\r\n4\r\nDONE\r\n0\r\n\r\n", false},
        {"/cut-in-a-chunk", head + "c8\r\n" + rows, false},
        {"/huge-chunk", head + "FFFFFFFF\r\nDONE", false},
        {"/no-last-chunk", head + "4\r\nDONE\r\n", false},
        {"/closed", "HTTP/1.0 200 OK\r\n\r\n" + rows + "DONE", true},
    };
    LocalServer server([&](const std::string& request) {
        for (const auto& c : cases) {
            // The spaces around the path make it match as a whole.
            if (request.find(std::string("GET ") + c.path + " ") != std::string::npos)
                return LocalReply{c.bytes};
        }
        return LocalReply{LocalServer::reply(404, "")};
    });
    for (const auto& c : cases) {
        ktByteBuffer reply = bytesOf("before");
        EXPECT_EQ(send(server.url(c.path), reply), c.whole) << c.path;
        EXPECT_EQ(text(reply), c.whole ? rows + "DONE" : "before") << c.path;
    }
    // The server records a request before it answers, so the refused ones are checked here too.
    for (const std::string& request : server.requests())
        EXPECT_NE(request.find(" HTTP/1.0\r\n"), std::string::npos) << request;
}

// An HTTP/1.0 request asks to keep its connection, so that the requests to one site share it, and over TLS its
// session, rather than each making its own: one connection for all, where a server keeps those that ask.
TEST(SyncRequest, RequestsToOneSiteShareAKeptConnection)
{
    // Taken by value so that it can be lower-cased: header names, and the keep-alive token, may
    // come in any case.
    LocalServer server([](std::string request) {
        for (char& c : request)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const bool keep = request.find("\r\nconnection: keep-alive\r\n") != std::string::npos;
        LocalReply reply{std::string("HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: ") +
                         (keep ? "keep-alive" : "close") + "\r\n\r\nDONE"};
        // Must agree with the Connection header just written; otherwise the server would close a
        // connection it had promised to keep, or hold one it had called closed.
        reply.keepOpen = keep;
        return reply;
    });
    for (const char* path : {"/check_login.php", "/get_friends.php", "/check_login.php"}) {
        ktByteBuffer reply;
        EXPECT_TRUE(send(server.url(path), reply)) << path;
        EXPECT_EQ(text(reply), "DONE") << path;
    }
    EXPECT_EQ(server.requests().size(), 3u);
    // Three requests over one accepted connection; a client that connected anew each time would
    // give 3.
    EXPECT_EQ(server.connectionsAccepted(), 1);
}

TEST(SyncRequest, RedirectsStayWithinTheSiteAndAreFew)
{
    LocalServer elsewhere([](const std::string&) { return LocalReply{LocalServer::reply(200, "DONE")}; });
    const std::string foreign = elsewhere.url("/check_login.php");
    LocalServer server([&](const std::string& request) {
        if (request.find(" /moved ") != std::string::npos)
            return redirectTo(302, "/here");
        if (request.find(" /here ") != std::string::npos)
            return LocalReply{LocalServer::reply(200, "DONE")};
        if (request.find(" /loop ") != std::string::npos)
            return redirectTo(302, "/loop");
        // Status 307 asks the client to repeat the same method and body, so following it would
        // post the login form to the other server.
        if (request.find(" /away ") != std::string::npos)
            return redirectTo(307, foreign);
        if (request.find(" /plain ") != std::string::npos)
            return redirectTo(302, "https://127.0.0.1:1/here");
        return LocalReply{LocalServer::reply(404, "")};
    });
    const struct {
        const char* path;
        bool replied;
    } cases[] = {{"/moved", true}, {"/loop", false}, {"/away", false}, {"/plain", false}};
    for (const auto& c : cases) {
        ktByteBuffer reply = bytesOf("before");
        const ktByteBuffer body = bytesOf("login=a&pass=b");
        // Each request posts a form. The handler looks only at the path, so "/here" answers
        // whichever method the client uses after the 302.
        EXPECT_EQ(send(server.url(c.path), reply, &body), c.replied) << c.path;
        EXPECT_EQ(text(reply), c.replied ? "DONE" : "before") << c.path;
    }
    // The failed result alone would not prove this: the form could have been sent and its answer
    // dropped.
    EXPECT_TRUE(elsewhere.requests().empty()) << "a redirect took the form to another host";
    size_t loops = 0;
    for (const std::string& request : server.requests())
        loops += request.find(" /loop ") != std::string::npos ? 1 : 0;
    // The first request and at most three followed redirects.
    EXPECT_LE(loops, 4u);
}

TEST(SyncRequest, ASilentOrEndlessPeerFailsTheRequestInBoundedTimeAndMemory)
{
    LocalServer server([](const std::string& request) {
        if (request.find(" /silent ") != std::string::npos) {
            // A held answer is not sent until release(), so the client is connected but receives
            // nothing at all.
            LocalReply held{LocalServer::reply(200, "DONE")};
            held.held = true;
            return held;
        }
        // There is no length, so only the end of the connection could complete this reply, and the
        // server goes on sending until the client leaves or the server stops. Data keeps arriving,
        // so a limit on silence alone would not end the request.
        LocalReply endless{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"};
        endless.endless = true;
        return endless;
    });
    // The silent case may use the request timeout and the watch's grace, with 3 seconds of slack
    // for a busy machine.
    const struct {
        const char* path;
        DWORD atMostMs;
    } cases[] = {{"/silent", kHttpTimeoutMs + kWatchGraceMs + 3000}, {"/endless", 60000}};
    for (const auto& c : cases) {
        ktByteBuffer reply = bytesOf("before");
        const DWORD started = GetTickCount();
        EXPECT_FALSE(send(server.url(c.path), reply)) << c.path;
        EXPECT_LT(GetTickCount() - started, c.atMostMs) << c.path;
        EXPECT_EQ(text(reply), "before") << c.path;
    }
    server.release();
}

namespace {

// The link probe's answer, or none when it took longer than `atMostMs`; a probe that overran ends by itself once the
// server is gone.
std::optional<bool> probeWithin(const std::string& url, DWORD atMostMs)
{
    // Shared because the detached thread may outlive this call after an overrun; it keeps its own
    // copies of the pointer and the address. The value is -1 until the probe ends, then 0 or 1.
    const auto answer = std::make_shared<std::atomic<int>>(-1);
    std::thread([url, answer] { answer->store(openUrlStatus(url.c_str()) ? 1 : 0); }).detach();
    if (!waitFor([&] { return answer->load() >= 0; }, atMostMs))
        return std::nullopt;
    return answer->load() == 1;
}

} // namespace

TEST(LinkProbe, HoldsToTheTimeOutsAndRedirectsOfEveryRequest)
{
    LocalServer elsewhere([](const std::string&) { return LocalReply{LocalServer::reply(200, "")}; });
    const std::string foreign = elsewhere.url("/review/1");
    LocalServer server([&](const std::string& request) {
        // Matches the path between its two spaces, so "/moved" does not also catch
        // "/moved/missing".
        const auto is = [&](const char* path) {
            return request.find(std::string(" ") + path + " ") != std::string::npos;
        };
        if (is("/here"))
            return LocalReply{LocalServer::reply(200, "page")};
        if (is("/moved"))
            return redirectTo(301, "/here");
        if (is("/moved/missing"))
            return redirectTo(302, "/missing");
        if (is("/loop"))
            return redirectTo(302, "/loop");
        if (is("/away"))
            return redirectTo(307, foreign);
        if (is("/silent")) {
            LocalReply held{LocalServer::reply(200, "page")};
            held.held = true;
            return held;
        }
        return LocalReply{LocalServer::reply(404, "")};
    });
    const struct {
        const char* path;
        bool answered;
        DWORD atMostMs;
    } cases[] = {
        {"/here", true, 10000},
        {"/missing", false, 10000},
        {"/moved", true, 10000},
        {"/moved/missing", false, 10000},
        {"/loop", false, 10000},
        {"/away", false, 10000},
        {"/silent", false, kHttpTimeoutMs + kWatchGraceMs + 3000},
    };
    // Comparing optionals keeps "no" apart from "too late": a probe of "/loop" that hangs gives
    // nullopt, which differs from the expected false.
    for (const auto& c : cases)
        EXPECT_EQ(probeWithin(server.url(c.path), c.atMostMs), std::optional<bool>(c.answered)) << c.path;
    EXPECT_TRUE(elsewhere.requests().empty()) << "the probe followed a redirect to another host";
    size_t loops = 0;
    for (const std::string& request : server.requests())
        loops += request.find(" /loop ") != std::string::npos ? 1 : 0;
    EXPECT_LE(loops, 4u);
    server.release();
}

TEST(SyncRequest, BodiesLengthsAndTheNamedPort)
{
    LocalServer server([](const std::string& request) {
        if (request.find("/empty") != std::string::npos)
            return LocalReply{LocalServer::reply(200, "")};
        if (request.find("/big") != std::string::npos)
            return LocalReply{LocalServer::reply(200, std::string(10000, 'b'))};
        return LocalReply{LocalServer::reply(200, "DONE")};
    });
    // Old content again, but here the request succeeds: an empty body must clear the buffer
    // instead of leaving "old" in it.
    ktByteBuffer reply = bytesOf("old");
    ASSERT_TRUE(send(server.url("/empty.php"), reply));
    EXPECT_TRUE(reply.empty());

    g_lastProgress = 0;
    ASSERT_TRUE(
        ktWebClient::instance().sendRequest(server.url("/big.bin").c_str(), nullptr, &reply, nullptr, recordProgress));
    EXPECT_EQ(reply.size(), 10000u);
    // The last progress call has to report the whole body, with the total equal to the announced
    // length.
    EXPECT_EQ(g_lastProgress.load(), 10000u);
    EXPECT_EQ(g_progressTotal.load(), 10000u);

    // The same bytes go out in two ways: without a boundary as a URL-encoded form, with one as
    // multipart under that boundary. The body is not wrapped by this test, which checks only the
    // header for the second.
    const ktByteBuffer form = bytesOf("login=a&pass=b");
    ASSERT_TRUE(send(server.url("/check_login.php"), reply, &form));
    ASSERT_TRUE(send(server.url("/upload.php"), reply, &form, "b0undary"));
    // A body that exists but is empty makes a GET without a content type, even though a boundary
    // is given.
    const ktByteBuffer nothing;
    ASSERT_TRUE(send(server.url("/get.php"), reply, &nothing, "b0undary"));
    const std::vector<std::string> seen = server.requests();
    // Guards the indexes below. The order is empty, big, login, upload, get, so the form is number
    // 2, the upload 3 and the GET 4.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[2].rfind("POST /check_login.php", 0), 0u);
    EXPECT_NE(seen[2].find("Content-Type: application/x-www-form-urlencoded"), std::string::npos);
    EXPECT_NE(seen[2].find("\r\n\r\nlogin=a&pass=b"), std::string::npos);
    EXPECT_NE(seen[2].find("User-Agent: Kestra client"), std::string::npos);
    EXPECT_NE(seen[3].find("Content-Type: multipart/form-data; boundary=b0undary"), std::string::npos);
    EXPECT_EQ(seen[4].rfind("GET /get.php", 0), 0u);
    EXPECT_EQ(seen[4].find("Content-Type"), std::string::npos);
}

TEST(SyncRequest, AnAbortOrTheShutDownEndsTheWait)
{
    LocalServer server([](const std::string&) {
        LocalReply answer{LocalServer::reply(200, "DONE")};
        answer.held = true;
        return answer;
    });
    // Manual reset, so once set it stays set and no wait can use it up.
    const UniqueHandle abort(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread setter([&] {
        // Gives the request time to reach the server and wait for the held answer, so that the
        // abort meets a request under way.
        Sleep(300);
        SetEvent(abort.get());
    });
    ktByteBuffer reply;
    const DWORD start = GetTickCount();
    EXPECT_FALSE(ktWebClient::instance().sendRequest(server.url("/slow.php").c_str(), nullptr, &reply, nullptr, nullptr,
                                                     abort.get()));
    // The thread uses the event by reference, so it must end before the handle closes. The check
    // above is an EXPECT, which does not return early and skip this join.
    setter.join();
    EXPECT_LT(GetTickCount() - start, 5000u);
}

TEST(QueuedRequests, ThreeRunAtOnceAndTheFourthFollows)
{
    LocalServer server([](const std::string&) {
        LocalReply answer{LocalServer::reply(200, "picture")};
        // Long enough for three connections to be seen open together before the first one ends.
        answer.delayMs = 800;
        return answer;
    });
    ktWebClient& client = ktWebClient::instance();
    CountingListener listeners[4];
    for (CountingListener& listener : listeners)
        ASSERT_NE(client.enqueueRequest(server.url("/slow.jpg").c_str(), &listener), nullptr);
    ASSERT_TRUE(waitFor([&] { return server.connectionsNow() == 3; }, 5000));
    EXPECT_EQ(listeners[3].started.load(), 0);
    // The count includes running requests as well as waiting ones, so zero means that all four are
    // done.
    ASSERT_TRUE(waitFor([&] { return client.queuedCount() == 0; }, 10000));
    // The peak is kept by the server, so a fourth connection that came and went between two polls
    // would still show.
    EXPECT_EQ(server.mostConnectionsAtOnce(), 3);
    for (CountingListener& listener : listeners) {
        EXPECT_EQ(listener.replies.load(), 1);
        EXPECT_EQ(listener.finished.load(), 1);
        EXPECT_EQ(listener.lastSize.load(), 7u);
    }
}

TEST(QueuedRequests, ACancelledRequestNeverStarts)
{
    LocalServer server([](const std::string&) {
        LocalReply answer{LocalServer::reply(200, "x")};
        // Keeps the first three requests running throughout the checks, so the fourth stays in the
        // queue.
        answer.delayMs = 3000;
        return answer;
    });
    ktWebClient& client = ktWebClient::instance();
    CountingListener listeners[4];
    ktHttpRequest* requests[4] = {};
    for (int i = 0; i < 4; ++i)
        requests[i] = client.enqueueRequest(server.url("/slow.jpg").c_str(), &listeners[i]);
    // Cancelling null must change nothing, and the count of 4 after it shows that.
    client.cancelRequest(nullptr);
    EXPECT_EQ(client.queuedCount(), 4u);
    // The waiting one goes at once, without a thread.
    client.cancelRequest(requests[3]);
    EXPECT_EQ(client.queuedCount(), 3u);
    // A running one is stopped; it reports its end and no reply.
    client.cancelRequest(requests[0]);
    EXPECT_EQ(client.queuedCount(), 2u);
    EXPECT_EQ(listeners[0].replies.load(), 0);
    client.cancelAll();
    EXPECT_EQ(client.queuedCount(), 0u);
    EXPECT_EQ(listeners[3].started.load(), 0);
    // Cancelling with an empty queue must do no harm.
    client.cancelAll();
}

// A cancel that gives up on a thread blocked inside WinINet must leave the library usable: later requests of the
// process still go through, and the given-up threads end by themselves once the server lets go.
TEST(CancelledRequests, LeaveLaterRequestsWorkingAndEndOnTheirOwn)
{
    constexpr int kRounds = 6;
    constexpr int kAtOnce = 6;
    LocalServer server([](const std::string& request) {
        LocalReply answer{LocalServer::reply(200, "DONE")};
        answer.held = request.find("/held") != std::string::npos;
        return answer;
    });
    // Taken after the server has started, so its accepting thread is part of the base figure.
    const int threadsBefore = threadsOfThisProcess();
    for (int round = 0; round < kRounds; ++round) {
        const UniqueHandle abort(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        std::vector<std::thread> callers;
        std::atomic<int> failed{0};
        for (int i = 0; i < kAtOnce; ++i) {
            callers.emplace_back([&] {
                ktByteBuffer reply;
                if (!ktWebClient::instance().sendRequest(server.url("/held.php").c_str(), nullptr, &reply, nullptr,
                                                         nullptr, abort.get()))
                    ++failed;
            });
        }
        LateCallListener listener;
        ktWebClient& client = ktWebClient::instance();
        ktHttpRequest* queued = client.enqueueRequest(server.url("/held.jpg").c_str(), &listener);
        // Six blocked callers and one queued request make seven connections. Waiting for all of
        // them ensures that each cancel below meets a request the server already has.
        ASSERT_TRUE(waitFor([&] { return server.connectionsNow() == kAtOnce + 1; }, 10000)) << "round " << round;

        // One event ends all six callers, because it is a manual-reset one.
        SetEvent(abort.get());
        const DWORD start = GetTickCount();
        client.cancelRequest(queued);
        listener.lettingGo = true;
        for (std::thread& caller : callers)
            caller.join();
        EXPECT_LT(GetTickCount() - start, 5000u) << "round " << round;
        EXPECT_EQ(failed.load(), kAtOnce);
        EXPECT_EQ(client.queuedCount(), 0u);

        ktByteBuffer reply;
        // The server still holds the cancelled requests at this point. That is what makes the
        // check count: new requests must pass while the given-up ones are stuck.
        ASSERT_TRUE(send(server.url("/after.php"), reply)) << "round " << round;
        EXPECT_EQ(text(reply), "DONE");
        CountingListener later;
        client.enqueueRequest(server.url("/after.jpg").c_str(), &later);
        ASSERT_TRUE(waitFor([&] { return later.finished.load() == 1; }, 10000)) << "round " << round;
        EXPECT_EQ(later.replies.load(), 1);

        // Lets the held answers go, after which the given-up threads and the server's workers can
        // end. The thread count must fall back to the base figure, so threads left over from
        // earlier rounds would show here.
        server.release();
        ASSERT_TRUE(waitFor([&] { return threadsOfThisProcess() <= threadsBefore; }, 10000));
        ASSERT_TRUE(waitFor([&] { return server.connectionsNow() == 0; }, 10000));
        // Read only after those threads have gone, so no call can still come after the check. The
        // listener has to live until then for the same reason.
        EXPECT_EQ(listener.lateCalls.load(), 0) << "round " << round;
        // Holds answers again for the next round; without it "/held" would be answered at once.
        server.hold();
    }
}

TEST(CancelledRequests, ARequestLeftRunningDoesNotHoldUpTheExit)
{
    // The statement runs in a process of its own, whose exit code is the number of replies the
    // listener got. Code 0 therefore means that it ended by itself and that neither held request
    // delivered anything.
    EXPECT_EXIT(
        {
            // Never freed: the process ends with its replies still held.
            LocalServer* server = new LocalServer([](const std::string&) {
                LocalReply answer{LocalServer::reply(200, "DONE")};
                answer.held = true;
                return answer;
            });
            static CountingListener listener;
            ktWebClient& client = ktWebClient::instance();
            ktHttpRequest* request = client.enqueueRequest(server->url("/held.jpg").c_str(), &listener);
            waitFor([&] { return server->connectionsNow() == 1; }, 10000);
            client.cancelRequest(request);
            client.enqueueRequest(server->url("/held.jpg").c_str(), &listener);
            waitFor([&] { return server->connectionsNow() == 2; }, 10000);
            // The second one is still running: the web client's own end cancels it.
            exit(listener.replies.load());
        },
        testing::ExitedWithCode(0), "");
}

TEST(Proxy, TheChosenProxyWithItsLoginCarriesTheRequest)
{
    // Plays the proxy: a request without the expected login gets a 407 with a Basic challenge, so
    // the client has to send it again with the credentials.
    LocalServer proxy([&](const std::string& request) {
        if (request.find("Proxy-Authorization: Basic dXNlcjpzZWNyZXQ=") == std::string::npos) {
            return LocalReply{"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
                              "realm=\"test\"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"};
        }
        return LocalReply{LocalServer::reply(200, "DONE")};
    });
    ktWebClient& client = ktWebClient::instance();
    const ktProxySettings before = client.proxySettings();
    const ktWString address = L"127.0.0.1:" + ktWString(std::to_wstring(proxy.port()).c_str());
    client.setProxy(address, ktWString(), L"user", L"secret");
    ktByteBuffer reply;
    // Kept in a variable so that the proxy is cleared before the ASSERT. A failed ASSERT leaves
    // the test at once, and later tests would then go through a proxy that no longer exists.
    const bool sent = send("http://service.kestra.example/check_login.php", reply);
    client.setProxy(ktWString(), ktWString(), ktWString(), ktWString());
    ASSERT_TRUE(sent);
    EXPECT_EQ(text(reply), "DONE");
    const std::vector<std::string> seen = proxy.requests();
    ASSERT_FALSE(seen.empty());
    // The last request is the one that was let through; a 407 round may come before it.
    const std::string& line = seen.back();
    // A proxy is given the full address rather than just the path. Host and path are checked
    // apart, so a port written between them does not matter. Names under .example are reserved and
    // lead to no real site, so the answer can only come from the proxy.
    EXPECT_EQ(line.rfind("GET http://service.kestra.example", 0), 0u) << line;
    EXPECT_NE(line.find("/check_login.php HTTP/1.1"), std::string::npos) << line;
    EXPECT_EQ(before.configured, false);
}
