#include "client/web/http_request.h"

#include <wininet.h>

#include "client/base/threads/crashguard.h"
#include "client/base/threads/lock.h"
#include "client/base/threads/stack.h"
#include "client/system/crash/crash_handler.h"
#include "client/web/http_rules.h"
#include "client/web/results.h"

#include <process.h>
#include <shlwapi.h>

#include <algorithm>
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
// A reply is held in memory whole; none that the service or a file host sends comes near this.
constexpr size_t kMaxReplyBytes = 64u << 20;
// While a body goes out nothing tells how far it got: the slowest line still worth waiting for sets the allowance.
constexpr DWORD kSlowestSendBytesPerSecond = 4096;

// An HTTP/1.0 request closes its connection unless it asks to keep it: the keep-alive lets the next request to the
// same site take the connection, and its TLS session, that this one leaves, instead of a new handshake each time.
constexpr DWORD kAlwaysFlags = INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_RESYNCHRONIZE | INTERNET_FLAG_HYPERLINK |
                               INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_KEEP_CONNECTION;

// WinINet hands a chunked body on decoded and reports a connection that ended inside a chunk as the body's end, so
// a chunked reply cannot be told complete. The requests therefore go as HTTP/1.0, to which a server sends none: its
// reply ends at its length or, with none, at the close (a kept connection then ends with it). One that comes chunked
// all the same is refused.
constexpr char kHttpVersion[] = "HTTP/1.0";

bool isChunked(HINTERNET request)
{
    char coding[64] = {};
    DWORD size = sizeof coding - 1;
    if (!HttpQueryInfoA(request, HTTP_QUERY_TRANSFER_ENCODING, coding, &size, nullptr))
        return false;
    return StrStrIA(coding, "chunked") != nullptr;
}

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
    DWORD sendAllowanceMs() const
    {
        const std::uint64_t sending = static_cast<std::uint64_t>(body.size()) * 1000 / kSlowestSendBytesPerSecond;
        return static_cast<DWORD>(std::min<std::uint64_t>(kHttpTimeoutMs + kWatchGraceMs + sending, 0x7FFFFFFF));
    }

    enum class Outcome { Failed, Replied, Redirected };

    void transfer();
    // The transfer's own part after its handles are open; the caller closes them. A redirect within the site gives
    // its address in `next`.
    Outcome exchange(HINTERNET request, const ktString& from, ktByteBuffer& reply, ktString& next);
    bool keepHandles(HINTERNET session, HINTERNET connection, HINTERNET request);
    void closeHandles();
    // Closes the request handle of the last round, and keeps the next one unless a cancel came first.
    bool replaceRequest(HINTERNET fresh);

    // The stall watch: the transfer moves its deadline on at every step that shows the peer is there.
    void allowFromNow(DWORD milliseconds) { deadline.store(GetTickCount() + milliseconds); }
    bool pastDeadline() const { return static_cast<LONG>(GetTickCount() - deadline.load()) > 0; }

    const ktString url;
    ktString headers;
    ktByteBuffer body;
    const ktProgressCallback progress;
    const ktProxySettings proxy;
    std::atomic<bool> cancelled{false};
    std::atomic<DWORD> deadline{0};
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
    allowFromNow(sendAllowanceMs());
    finished.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    listenerLock.initLock();
    handleLock.initLock();
}

ktHttpRequest::State::~State()
{
    // The body and the proxy's password may carry the account's or the proxy's secret.
    for (ktByteBuffer* secret : {&body, const_cast<ktByteBuffer*>(&proxy.password)}) {
        if (!secret->empty())
            SecureZeroMemory(secret->data(), secret->size());
    }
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
    m_state->allowFromNow(m_state->sendAllowanceMs());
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

bool ktHttpRequest::isStalled() const
{
    return m_thread && !isFinished() && m_state->pastDeadline();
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

bool ktHttpRequest::State::replaceRequest(HINTERNET fresh)
{
    ktLockGuard guard(handleLock);
    if (openRequest)
        InternetCloseHandle(openRequest);
    openRequest = nullptr;
    if (!fresh)
        return false;
    if (cancelled.load()) {
        InternetCloseHandle(fresh);
        return false;
    }
    openRequest = fresh;
    return true;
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

    ktUrlParts parts;
    if (!splitHttpUrl(url.c_str(), parts) || parts.host.size() > 1023 || parts.path.size() > 1023)
        return;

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
    setHttpTimeouts(session);
    const HINTERNET connection =
        InternetConnectA(session, parts.host.c_str(), parts.port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    if (!keep(session, connection, nullptr, connection)) {
        closeHandles();
        return;
    }
    setHttpTimeouts(connection);

    ktString address = url;
    ktByteBuffer reply;
    Outcome outcome = Outcome::Failed;
    for (int round = 0; round <= kMaxRedirects; ++round) {
        if (round > 0 && !splitHttpUrl(address.c_str(), parts))
            break;
        DWORD flags =
            (isUncachedPath(parts.path.c_str()) ? INTERNET_FLAG_NO_CACHE_WRITE : INTERNET_FLAG_CACHE_IF_NET_FAIL) |
            kAlwaysFlags;
        if (parts.secure)
            flags |= INTERNET_FLAG_SECURE | INTERNET_FLAG_NO_CACHE_WRITE;
        const HINTERNET request = HttpOpenRequestA(connection, body.empty() ? "GET" : "POST", parts.path.c_str(),
                                                   kHttpVersion, nullptr, nullptr, flags, 0);
        if (!replaceRequest(request))
            break;
        setHttpTimeouts(request);
        if (viaProxy && !proxy.login.empty()) {
            InternetSetOptionA(request, INTERNET_OPTION_PROXY_USERNAME, const_cast<char*>(proxy.login.c_str()),
                               static_cast<DWORD>(proxy.login.size()));
            InternetSetOptionA(request, INTERNET_OPTION_PROXY_PASSWORD,
                               const_cast<std::uint8_t*>(proxy.password.data()),
                               static_cast<DWORD>(strnlen(reinterpret_cast<const char*>(proxy.password.data()),
                                                          proxy.password.size())));
        }
        ktString next;
        outcome = exchange(request, address, reply, next);
        if (outcome != Outcome::Redirected)
            break;
        address = next;
        outcome = Outcome::Failed;
    }
    if (outcome == Outcome::Replied && !cancelled.load())
        report([&](ktWebReplyListener& target) { target.onReply(url, reply); });
    closeHandles();
}

ktHttpRequest::State::Outcome ktHttpRequest::State::exchange(HINTERNET request, const ktString& from,
                                                             ktByteBuffer& reply, ktString& next)
{
    bool headersAdded = true;
    if (!body.empty())
        headersAdded = HttpAddRequestHeadersA(request, headers.c_str(), static_cast<DWORD>(headers.size()),
                                              HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE) != FALSE;
    if (!headersAdded)
        return Outcome::Failed;
    allowFromNow(sendAllowanceMs());
    const BOOL sent =
        HttpSendRequestW(request, nullptr, 0, body.empty() ? nullptr : body.data(), static_cast<DWORD>(body.size()));
    if (cancelled.load() || !sent)
        return Outcome::Failed;
    allowFromNow(kHttpTimeoutMs + kWatchGraceMs);

    const DWORD status = queryNumber(request, HTTP_QUERY_STATUS_CODE, 0);
    if (isRedirectStatus(status)) {
        // Only within the site; a reply that would come from elsewhere is no reply.
        next = sameSiteTarget(from, request);
        return next.empty() ? Outcome::Failed : Outcome::Redirected;
    }
    // Known only when the server announced it; a reply that ends short of it was cut off.
    DWORD announced = 0;
    DWORD size = sizeof announced;
    const bool lengthKnown =
        HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &announced, &size, nullptr);
    const std::uint32_t contentLength = lengthKnown ? announced : 0;
    if ((lengthKnown && announced > kMaxReplyBytes) || isChunked(request))
        return Outcome::Failed;

    reply.assign(kFirstReplyBuffer, 0);
    size_t received = 0;
    // After a cancel the handle may already name another request's: each call on it comes after a test.
    for (;;) {
        DWORD available = 0;
        if (cancelled.load() || !InternetQueryDataAvailable(request, &available, 0, 0))
            return Outcome::Failed;
        allowFromNow(kHttpTimeoutMs + kWatchGraceMs);
        if (available == 0)
            break;
        if (cancelled.load() || received + available > kMaxReplyBytes)
            return Outcome::Failed;
        size_t capacity = reply.size();
        while (received + available > capacity)
            capacity *= 2;
        if (capacity != reply.size())
            reply.resize(capacity, 0);
        DWORD read = 0;
        int emptyReads = 0;
        for (;;) {
            if (cancelled.load() || !InternetReadFile(request, reply.data() + received, available, &read))
                return Outcome::Failed;
            if (read > 0 || ++emptyReads > kEmptyReadRetries)
                break;
        }
        allowFromNow(kHttpTimeoutMs + kWatchGraceMs);
        if (read == 0)
            break;
        received += read;
        if (contentLength != 0)
            reportProgress(static_cast<std::uint32_t>(received), contentLength);
    }
    reply.resize(received);
    if (lengthKnown && received != announced)
        return Outcome::Failed;
    if (status >= kFirstFailingStatus && !isRefusalWord(reply))
        return Outcome::Failed;
    // The refusal check may have added a terminator.
    reply.resize(received);
    return Outcome::Replied;
}
