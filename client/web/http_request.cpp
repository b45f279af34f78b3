#include "client/web/http_request.h"

#include <wininet.h>

#include "client/base/threads/crashguard.h"
#include "client/base/threads/lock.h"
#include "client/base/threads/stack.h"
#include "client/system/crash/crash_handler.h"
#include "client/web/results.h"

#include <process.h>
#include <shlwapi.h>

#include <atomic>
#include <cstring>

namespace {

constexpr char kUserAgent[] = "Kestra client";
constexpr DWORD kCancelGraceMs = 1500;
constexpr size_t kFirstReplyBuffer = 4096;
// A read that succeeds with nothing although data was announced is made again this many times; then the reply has
// ended, and the length check decides whether it was complete.
constexpr int kEmptyReadRetries = 8;
constexpr DWORD kFirstFailingStatus = 400;

constexpr DWORD kAlwaysFlags =
    INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_RESYNCHRONIZE | INTERNET_FLAG_HYPERLINK | INTERNET_FLAG_NO_UI;

// The service's pages and the installers always come fresh; pictures may come from the cache when offline.
bool isUncachedPath(const char* path)
{
    const char* extension = PathFindExtensionA(path);
    return _stricmp(extension, ".php") == 0 || _stricmp(extension, ".exe") == 0;
}

ktString headerFor(const char* boundary)
{
    if (boundary)
        return ktString("Content-Type: multipart/form-data; boundary=") + boundary + "\r\n";
    return ktString("Content-Type: application/x-www-form-urlencoded\r\n");
}

DWORD queryNumber(HINTERNET request, DWORD what, DWORD fallback)
{
    DWORD value = 0;
    DWORD size = sizeof value;
    if (!HttpQueryInfoW(request, what | HTTP_QUERY_FLAG_NUMBER, &value, &size, nullptr))
        return fallback;
    return value;
}

// A failing status carries no data, unless the body is one of the service's refusals ("LOGINERROR", "NOTLOGIN").
bool isRefusalWord(ktByteBuffer& reply)
{
    const std::uint32_t code = getResultCode(terminatedBytesCopy(reply));
    return code != RESULT_NO_WORD && code != RESULT_DONE && !reply.empty();
}

} // namespace

// What the request's thread works on. The request holds one reference and the running thread another, so the
// state lives as long as either of them.
struct ktHttpRequest::State {
    State(ktWebReplyListener* listener, const char* url, const ktByteBuffer* body, const char* boundary,
          const ktProxySettings& proxy);
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // Calls the listener unless a cancel has let this thread go. A cancel that gives up on the thread waits for a
    // call under way, so no call begins or runs after the cancel returned.
    template <typename Call>
    void report(Call&& call)
    {
        ktLockGuard guard(listenerLock);
        if (listener)
            call(*listener);
    }
    void reportProgress(std::uint32_t received, std::uint32_t contentLength);
    void letGo();

    void transfer();
    // The transfer's own part after its handles are open; the caller closes them.
    bool exchange(HINTERNET request, ktByteBuffer& reply);
    bool keepHandles(HINTERNET session, HINTERNET connection, HINTERNET request);
    void closeHandles();

    const ktString url;
    ktString headers;
    ktByteBuffer body;
    const ktProgressCallback progress;
    const ktProxySettings proxy;
    std::atomic<bool> cancelled{false};
    UniqueHandle finished; // manual reset; set by the thread's last step

    ktLock listenerLock;
    ktWebReplyListener* listener; // not owned; null once a cancel let the thread go

    // The open WinINet handles, so that a cancel from another thread can close them and end a blocking call.
    ktLock handleLock;
    HINTERNET openSession = nullptr;
    HINTERNET openConnection = nullptr;
    HINTERNET openRequest = nullptr;
};

ktHttpRequest::State::State(ktWebReplyListener* listener, const char* url, const ktByteBuffer* body,
                            const char* boundary, const ktProxySettings& proxy)
    : url(url ? url : ""), progress(listener ? listener->progressCallback() : nullptr), proxy(proxy), listener(listener)
{
    if (body && !body->empty()) {
        this->body = *body;
        headers = headerFor(boundary);
    }
    finished.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    listenerLock.initLock();
    handleLock.initLock();
}

ktHttpRequest::State::~State()
{
    closeHandles();
    handleLock.deleteLock();
    listenerLock.deleteLock();
}

void ktHttpRequest::State::reportProgress(std::uint32_t received, std::uint32_t contentLength)
{
    ktLockGuard guard(listenerLock);
    if (listener && progress)
        progress(received, contentLength);
}

void ktHttpRequest::State::letGo()
{
    ktLockGuard guard(listenerLock);
    listener = nullptr;
}

ktHttpRequest::ktHttpRequest(ktWebReplyListener* listener, const char* url, const ktByteBuffer* body,
                             const char* boundary, const ktProxySettings& proxy)
    : m_state(std::make_shared<State>(listener, url, body, boundary, proxy))
{}

ktHttpRequest::~ktHttpRequest()
{
    if (m_thread)
        cancel();
}

bool ktHttpRequest::start()
{
    if (m_state->cancelled.load())
        return false;
    if (m_thread)
        return true;
    auto* reference = new std::shared_ptr<State>(m_state);
    m_thread.reset(
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &ktHttpRequest::threadProc, reference, 0, nullptr)));
    if (!m_thread)
        delete reference;
    return static_cast<bool>(m_thread);
}

bool ktHttpRequest::isFinished() const
{
    if (WaitForSingleObject(m_state->finished.get(), 0) == WAIT_OBJECT_0)
        return true;
    return m_thread && WaitForSingleObject(m_thread.get(), 0) == WAIT_OBJECT_0;
}

bool ktHttpRequest::isCancelled() const
{
    return m_state->cancelled.load();
}

const ktString& ktHttpRequest::url() const
{
    return m_state->url;
}

void ktHttpRequest::cancel()
{
    m_state->cancelled.store(true);
    // Closing the handles is what ends a send or read that blocks on the network, where WinINet lets it end.
    m_state->closeHandles();
    if (m_thread) {
        // Never terminated: a thread killed inside WinINet can leave the library's lock held for the whole process.
        if (WaitForSingleObject(m_thread.get(), kCancelGraceMs) != WAIT_OBJECT_0)
            m_state->letGo();
        m_thread.reset();
    }
}

unsigned __stdcall ktHttpRequest::threadProc(void* argument)
{
    releaseUnusedStack();
    const std::unique_ptr<std::shared_ptr<State>> reference(static_cast<std::shared_ptr<State>*>(argument));
    State& state = **reference;
    const bool survived = runGuarded([&state] {
        if (state.cancelled.load())
            return;
        state.report([&state](ktWebReplyListener& target) { target.onStart(state.url); });
        state.transfer();
        state.report([&state](ktWebReplyListener& target) { target.onFinish(state.url); });
    });
    if (!survived) {
        onHttpThreadCrash();
        return 1;
    }
    SetEvent(state.finished.get());
    return 0;
}

bool ktHttpRequest::State::keepHandles(HINTERNET session, HINTERNET connection, HINTERNET request)
{
    ktLockGuard guard(handleLock);
    if (cancelled.load())
        return false;
    openSession = session;
    openConnection = connection;
    openRequest = request;
    return true;
}

void ktHttpRequest::State::closeHandles()
{
    ktLockGuard guard(handleLock);
    // Children first; closing the session would also take them with it.
    if (openRequest)
        InternetCloseHandle(openRequest);
    if (openConnection)
        InternetCloseHandle(openConnection);
    if (openSession)
        InternetCloseHandle(openSession);
    openRequest = openConnection = openSession = nullptr;
}

void ktHttpRequest::State::transfer()
{
    if (cancelled.load())
        return;

    char host[1024] = {};
    char path[1024] = {};
    URL_COMPONENTSA parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = sizeof host;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = sizeof path;
    if (!InternetCrackUrlA(url.c_str(), 0, 0, &parts))
        return;
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    INTERNET_PORT port = parts.nPort;
    if (port == 0)
        port = secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
    const bool uncached = isUncachedPath(path);

    const bool viaProxy = proxy.configured && !proxy.proxy.empty();
    const DWORD access = !proxy.configured ? INTERNET_OPEN_TYPE_PRECONFIG
                                           : (viaProxy ? INTERNET_OPEN_TYPE_PROXY : INTERNET_OPEN_TYPE_DIRECT);
    // Each handle is given to the request as soon as it exists, so that a cancel can close it; a cancel that came
    // first leaves it to be closed here.
    const auto keep = [this](HINTERNET session, HINTERNET connection, HINTERNET request, HINTERNET fresh) {
        if (!fresh)
            return false;
        if (keepHandles(session, connection, request))
            return true;
        InternetCloseHandle(fresh);
        return false;
    };
    const HINTERNET session = InternetOpenA(kUserAgent, access, viaProxy ? proxy.proxy.c_str() : nullptr,
                                            viaProxy && !proxy.bypass.empty() ? proxy.bypass.c_str() : nullptr, 0);
    if (!keep(session, nullptr, nullptr, session))
        return;
    const HINTERNET connection = InternetConnectA(session, host, port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    if (!keep(session, connection, nullptr, connection)) {
        closeHandles();
        return;
    }

    DWORD flags = (uncached ? INTERNET_FLAG_NO_CACHE_WRITE : INTERNET_FLAG_CACHE_IF_NET_FAIL) | kAlwaysFlags;
    if (secure)
        flags |= INTERNET_FLAG_SECURE | INTERNET_FLAG_NO_CACHE_WRITE;
    const HINTERNET request =
        HttpOpenRequestA(connection, body.empty() ? "GET" : "POST", path, nullptr, nullptr, nullptr, flags, 0);
    if (!keep(session, connection, request, request)) {
        closeHandles();
        return;
    }

    if (viaProxy && !proxy.login.empty()) {
        InternetSetOptionA(request, INTERNET_OPTION_PROXY_USERNAME, const_cast<char*>(proxy.login.c_str()),
                           static_cast<DWORD>(proxy.login.size()));
        InternetSetOptionA(request, INTERNET_OPTION_PROXY_PASSWORD, const_cast<char*>(proxy.password.c_str()),
                           static_cast<DWORD>(proxy.password.size()));
    }

    ktByteBuffer reply;
    if (exchange(request, reply) && !cancelled.load())
        report([&](ktWebReplyListener& target) { target.onReply(url, reply); });
    closeHandles();
}

bool ktHttpRequest::State::exchange(HINTERNET request, ktByteBuffer& reply)
{
    bool headersAdded = true;
    if (!body.empty())
        headersAdded = HttpAddRequestHeadersA(request, headers.c_str(), static_cast<DWORD>(headers.size()),
                                              HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE) != FALSE;
    if (!headersAdded)
        return false;
    const BOOL sent =
        HttpSendRequestW(request, nullptr, 0, body.empty() ? nullptr : body.data(), static_cast<DWORD>(body.size()));
    if (cancelled.load() || !sent)
        return false;

    const DWORD status = queryNumber(request, HTTP_QUERY_STATUS_CODE, 0);
    // Known only when the server announced it; a reply that ends short of it was cut off.
    DWORD announced = 0;
    DWORD size = sizeof announced;
    const bool lengthKnown =
        HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &announced, &size, nullptr);
    const std::uint32_t contentLength = lengthKnown ? announced : 0;

    reply.assign(kFirstReplyBuffer, 0);
    size_t received = 0;
    // After a cancel the handle may already name another request's: each call on it comes after a test.
    for (;;) {
        DWORD available = 0;
        if (cancelled.load() || !InternetQueryDataAvailable(request, &available, 0, 0))
            return false;
        if (available == 0)
            break;
        if (cancelled.load())
            return false;
        size_t capacity = reply.size();
        while (received + available > capacity)
            capacity *= 2;
        if (capacity != reply.size())
            reply.resize(capacity, 0);
        DWORD read = 0;
        int emptyReads = 0;
        for (;;) {
            if (cancelled.load() || !InternetReadFile(request, reply.data() + received, available, &read))
                return false;
            if (read > 0 || ++emptyReads > kEmptyReadRetries)
                break;
        }
        if (read == 0)
            break;
        received += read;
        if (contentLength != 0)
            reportProgress(static_cast<std::uint32_t>(received), contentLength);
    }
    reply.resize(received);
    if (lengthKnown && received != announced)
        return false;
    if (status >= kFirstFailingStatus && !isRefusalWord(reply))
        return false;
    // The refusal check may have added a terminator.
    reply.resize(received);
    return true;
}
