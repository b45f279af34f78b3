#include "local_server.h"

#include "client/web/web_client.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

std::string text(const ktByteBuffer& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

ktByteBuffer bytesOf(const std::string& value)
{
    return ktByteBuffer(value.begin(), value.end());
}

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
        lastSize = reply.size();
    }
    void onFinish(const ktString&) override { ++finished; }
    ktProgressCallback progressCallback() override { return nullptr; }

    std::atomic<int> started{0};
    std::atomic<int> replies{0};
    std::atomic<int> finished{0};
    std::atomic<size_t> lastSize{0};
};

bool waitFor(const std::function<bool()>& condition, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        ktWebClient::instance().schedule();
        Sleep(20);
    }
    return true;
}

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
    ktByteBuffer reply = bytesOf("before");
    EXPECT_FALSE(send(server.url("/missing.exe"), reply));
    EXPECT_FALSE(send(server.url("/broken.php"), reply));
    EXPECT_EQ(text(reply), "before");
    EXPECT_TRUE(send(server.url("/refused.php"), reply));
    EXPECT_EQ(text(reply), "LOGINERROR");
}

TEST(SyncRequest, AReplyCutShortOfItsLengthFails)
{
    LocalServer server([](const std::string&) {
        LocalReply answer{LocalServer::reply(200, std::string(5000, 'x'))};
        answer.cutAfter = answer.bytes.size() - 2500;
        return answer;
    });
    ktByteBuffer reply = bytesOf("before");
    EXPECT_FALSE(send(server.url("/data.php"), reply));
    EXPECT_EQ(text(reply), "before");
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
    ktByteBuffer reply = bytesOf("old");
    ASSERT_TRUE(send(server.url("/empty.php"), reply));
    EXPECT_TRUE(reply.empty());

    g_lastProgress = 0;
    ASSERT_TRUE(
        ktWebClient::instance().sendRequest(server.url("/big.bin").c_str(), nullptr, &reply, nullptr, recordProgress));
    EXPECT_EQ(reply.size(), 10000u);
    EXPECT_EQ(g_lastProgress.load(), 10000u);
    EXPECT_EQ(g_progressTotal.load(), 10000u);

    const ktByteBuffer form = bytesOf("login=a&pass=b");
    ASSERT_TRUE(send(server.url("/check_login.php"), reply, &form));
    ASSERT_TRUE(send(server.url("/upload.php"), reply, &form, "b0undary"));
    const ktByteBuffer nothing;
    ASSERT_TRUE(send(server.url("/get.php"), reply, &nothing, "b0undary"));
    const std::vector<std::string> seen = server.requests();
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
        answer.delayMs = 20000;
        return answer;
    });
    const UniqueHandle abort(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread setter([&] {
        Sleep(300);
        SetEvent(abort.get());
    });
    ktByteBuffer reply;
    const DWORD start = GetTickCount();
    EXPECT_FALSE(ktWebClient::instance().sendRequest(server.url("/slow.php").c_str(), nullptr, &reply, nullptr, nullptr,
                                                     abort.get()));
    setter.join();
    EXPECT_LT(GetTickCount() - start, 5000u);
}

TEST(QueuedRequests, ThreeRunAtOnceAndTheFourthFollows)
{
    LocalServer server([](const std::string&) {
        LocalReply answer{LocalServer::reply(200, "picture")};
        answer.delayMs = 800;
        return answer;
    });
    ktWebClient& client = ktWebClient::instance();
    CountingListener listeners[4];
    for (CountingListener& listener : listeners)
        ASSERT_NE(client.enqueueRequest(server.url("/slow.jpg").c_str(), &listener), nullptr);
    ASSERT_TRUE(waitFor([&] { return server.connectionsNow() == 3; }, 5000));
    EXPECT_EQ(listeners[3].started.load(), 0);
    ASSERT_TRUE(waitFor([&] { return client.queuedCount() == 0; }, 10000));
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
        answer.delayMs = 3000;
        return answer;
    });
    ktWebClient& client = ktWebClient::instance();
    CountingListener listeners[4];
    ktHttpRequest* requests[4] = {};
    for (int i = 0; i < 4; ++i)
        requests[i] = client.enqueueRequest(server.url("/slow.jpg").c_str(), &listeners[i]);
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
    client.cancelAll();
}

TEST(Proxy, TheChosenProxyWithItsLoginCarriesTheRequest)
{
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
    const bool sent = send("http://service.kestra.example/check_login.php", reply);
    client.setProxy(ktWString(), ktWString(), ktWString(), ktWString());
    ASSERT_TRUE(sent);
    EXPECT_EQ(text(reply), "DONE");
    const std::vector<std::string> seen = proxy.requests();
    ASSERT_FALSE(seen.empty());
    const std::string& line = seen.back();
    EXPECT_EQ(line.rfind("GET http://service.kestra.example", 0), 0u) << line;
    EXPECT_NE(line.find("/check_login.php HTTP/1.1"), std::string::npos) << line;
    EXPECT_EQ(before.configured, false);
}
