#include "client/web/web_client.h"

#include <algorithm>
#include <memory>

#include "client/base/host.h"
#include "client/base/text/convert.h"

namespace {

constexpr size_t kMaxRunning = 3;
constexpr DWORD kStallPollMs = 250;

// The listener of one synchronous call: keeps the reply until the caller takes it. It lives on the heap, not in the
// caller's frame: a caller that crashes in its wait is unwound without destructors, and the request's thread, which
// runs on, would otherwise deliver its reply into a frame that the caller's thread has since reused.
class ktSyncHttpRequest final : public ktWebReplyListener {
public:
    explicit ktSyncHttpRequest(ktProgressCallback progress) : m_progress(progress) {}

    void onStart(const ktString&) override {}
    void onReply(const ktString&, const ktByteBuffer& reply) override
    {
        m_received = true;
        m_reply.assign(reply.begin(), reply.end());
    }
    void onFinish(const ktString&) override {}
    ktProgressCallback progressCallback() override { return m_progress; }

    bool received() const { return m_received; }
    void takeReply(ktByteBuffer& into) { into.swap(m_reply); }

private:
    ktByteBuffer m_reply;
    bool m_received = false;
    ktProgressCallback m_progress;
};

} // namespace

ktWebClient& ktWebClient::instance()
{
    static ktWebClient client;
    return client;
}

ktWebClient::ktWebClient()
{
    m_shutdown.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

ktWebClient::~ktWebClient()
{
    cancelAll();
}

bool ktWebClient::sendRequest(const char* url, const ktByteBuffer* body, ktByteBuffer* reply, const char* boundary,
                              ktProgressCallback progress, HANDLE abort)
{
    if (!reply || isShuttingDown())
        return false;
    // Declared before the request, so that it goes after it: the request's end stops every call to the listener. A
    // crash in the wait leaves the listener to the request's thread, which may still call it.
    const std::unique_ptr<ktSyncHttpRequest> listener(new ktSyncHttpRequest(progress));
    ktHttpRequest request(listener.get(), url, body, boundary, proxySettings());
    if (!request.start())
        return false;

    // The thread's end, not its event, ends the wait: a crashed request thread never sets the event. The caller is
    // held no longer than the time-outs allow, whatever WinINet does with them.
    HANDLE waits[3] = {request.threadHandle(), m_shutdown.get(), abort};
    const DWORD count = abort ? 3 : 2;
    for (;;) {
        const DWORD woke = WaitForMultipleObjects(count, waits, FALSE, kStallPollMs);
        if (woke == WAIT_OBJECT_0)
            break;
        if (woke != WAIT_TIMEOUT || request.isStalled()) {
            request.cancel();
            return false;
        }
    }
    if (!listener->received() || !request.isFinished())
        return false;
    listener->takeReply(*reply);
    return true;
}

ktHttpRequest* ktWebClient::enqueueRequest(const char* url, ktWebReplyListener* listener)
{
    auto* request = new ktHttpRequest(listener, url, nullptr, nullptr, proxySettings());
    m_queue.push_back(request);
    schedule();
    return request;
}

ktHttpRequest* ktWebClient::enqueueRequestEx(const char* url, const ktByteBuffer& body, ktWebReplyListener* listener)
{
    auto* request = new ktHttpRequest(listener, url, &body, nullptr, proxySettings());
    m_queue.push_back(request);
    schedule();
    return request;
}

void ktWebClient::schedule()
{
    size_t running = 0;
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        ktHttpRequest* request = *it;
        // A cancelled request has no thread left; it is as finished as one whose thread ended.
        if (request->isFinished() || (request->isCancelled() && !request->hasThread())) {
            ktHttpRequest::destroy(request);
            it = m_queue.erase(it);
            continue;
        }
        // A queued request that the peer holds past the time-outs makes room for the others.
        if (request->isStalled()) {
            request->cancel();
            ktHttpRequest::destroy(request);
            it = m_queue.erase(it);
            continue;
        }
        if (request->hasThread())
            ++running;
        ++it;
    }
    for (ktHttpRequest* request : m_queue) {
        if (running >= kMaxRunning)
            break;
        if (!request->hasThread() && request->start())
            ++running;
    }
}

void ktWebClient::cancelRequest(ktHttpRequest* request)
{
    // A handle kept past the end of its request names nothing any more: only a queued request is touched.
    if (!request || std::find(m_queue.begin(), m_queue.end(), request) == m_queue.end())
        return;
    request->cancel();
    schedule();
}

void ktWebClient::cancelAll()
{
    for (ktHttpRequest* request : m_queue) {
        request->cancel();
        ktHttpRequest::destroy(request);
    }
    m_queue.clear();
    m_queue.shrink_to_fit();
}

void ktWebClient::setProxy(const ktWString& proxyList, const ktWString& bypassList, const ktWString& login,
                           const ktWString& password)
{
    ktProxySettings settings;
    settings.configured = true;
    settings.proxy = wideToAnsi(proxyList.c_str());
    settings.bypass = wideToAnsi(bypassList.c_str());
    settings.login = wideToAnsi(login.c_str());
    // Converted straight into bytes: a short password in a string would sit in its inline buffer.
    const int bytes = WideCharToMultiByte(CP_ACP, 0, password.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (!password.empty() && bytes > 0) {
        settings.password.resize(static_cast<size_t>(bytes));
        WideCharToMultiByte(CP_ACP, 0, password.c_str(), -1, reinterpret_cast<char*>(settings.password.data()), bytes,
                            nullptr, nullptr);
    }
    AcquireSRWLockExclusive(&m_proxyLock);
    m_proxy = std::move(settings);
    ReleaseSRWLockExclusive(&m_proxyLock);
}

ktProxySettings ktWebClient::proxySettings() const
{
    AcquireSRWLockShared(&m_proxyLock);
    ktProxySettings copy = m_proxy;
    ReleaseSRWLockShared(&m_proxyLock);
    return copy;
}

void ktWebClient::abortSynchronousRequests()
{
    SetEvent(m_shutdown.get());
}

bool ktWebClient::isShuttingDown() const
{
    return WaitForSingleObject(m_shutdown.get(), 0) == WAIT_OBJECT_0;
}

void setWebClientProxy(const ktWString& proxyList, const ktWString& bypassList, const ktWString& login,
                       const ktWString& password)
{
    ktWebClient::instance().setProxy(proxyList, bypassList, login, password);
}

bool sendWebRequest(const char* url, const ktByteBuffer* form, ktByteBuffer& reply, const char* boundary,
                    ktTransferProgress progress)
{
    return ktWebClient::instance().sendRequest(url, form, &reply, boundary, progress);
}
