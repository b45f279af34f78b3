#include "client/web/http_request.h"

#include <wininet.h>

#include "client/base/threads/crashguard.h"
#include "client/system/crash/crash_handler.h"
#include "client/web/results.h"

#include <process.h>
#include <shlwapi.h>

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

ktHttpRequest::ktHttpRequest(ktWebReplyListener* listener, const char* url, const ktByteBuffer* body,
                             const char* boundary, const ktProxySettings& proxy)
    : m_listener(listener), m_url(url ? url : ""), m_progress(listener ? listener->progressCallback() : nullptr),
      m_proxy(proxy)
{
    if (body && !body->empty()) {
        m_body = *body;
        m_headers = headerFor(boundary);
    }
    m_finished.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

ktHttpRequest::~ktHttpRequest()
{
    closeHandles();
}

bool ktHttpRequest::start()
{
    if (m_cancelled.load())
        return false;
    if (m_thread)
        return true;
    m_thread.reset(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &ktHttpRequest::threadProc, this, 0, nullptr)));
    return static_cast<bool>(m_thread);
}

bool ktHttpRequest::isFinished() const
{
    if (WaitForSingleObject(m_finished.get(), 0) == WAIT_OBJECT_0)
        return true;
    return m_thread && WaitForSingleObject(m_thread.get(), 0) == WAIT_OBJECT_0;
}

void ktHttpRequest::cancel()
{
    m_cancelled.store(true);
    // Closing the session aborts a send or read that blocks on the network.
    closeHandles();
    if (m_thread) {
        if (WaitForSingleObject(m_thread.get(), kCancelGraceMs) != WAIT_OBJECT_0)
            TerminateThread(m_thread.get(), 0);
        m_thread.reset();
    }
}

unsigned __stdcall ktHttpRequest::threadProc(void* argument)
{
    auto* request = static_cast<ktHttpRequest*>(argument);
    const bool survived = runGuarded([request] {
        if (request->m_cancelled.load())
            return;
        request->m_listener->onStart(request->m_url);
        request->transfer();
        request->m_listener->onFinish(request->m_url);
    });
    if (!survived) {
        onHttpThreadCrash();
        return 1;
    }
    SetEvent(request->m_finished.get());
    return 0;
}

bool ktHttpRequest::keepHandles(void* session, void* connection, void* request)
{
    AcquireSRWLockExclusive(&m_handleLock);
    const bool open = !m_cancelled.load();
    if (open) {
        m_session = session;
        m_connection = connection;
        m_request = request;
    }
    ReleaseSRWLockExclusive(&m_handleLock);
    return open;
}

void ktHttpRequest::closeHandles()
{
    AcquireSRWLockExclusive(&m_handleLock);
    // Children first; closing the session would also take them with it.
    if (m_request)
        InternetCloseHandle(m_request);
    if (m_connection)
        InternetCloseHandle(m_connection);
    if (m_session)
        InternetCloseHandle(m_session);
    m_request = m_connection = m_session = nullptr;
    ReleaseSRWLockExclusive(&m_handleLock);
}

void ktHttpRequest::transfer()
{
    if (m_cancelled.load())
        return;

    char host[1024] = {};
    char path[1024] = {};
    URL_COMPONENTSA parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = sizeof host;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = sizeof path;
    if (!InternetCrackUrlA(m_url.c_str(), 0, 0, &parts))
        return;
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    INTERNET_PORT port = parts.nPort;
    if (port == 0)
        port = secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
    const bool uncached = isUncachedPath(path);

    const bool viaProxy = m_proxy.configured && !m_proxy.proxy.empty();
    const DWORD access = !m_proxy.configured ? INTERNET_OPEN_TYPE_PRECONFIG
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
    const HINTERNET session = InternetOpenA(kUserAgent, access, viaProxy ? m_proxy.proxy.c_str() : nullptr,
                                            viaProxy && !m_proxy.bypass.empty() ? m_proxy.bypass.c_str() : nullptr, 0);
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
        HttpOpenRequestA(connection, m_body.empty() ? "GET" : "POST", path, nullptr, nullptr, nullptr, flags, 0);
    if (!keep(session, connection, request, request)) {
        closeHandles();
        return;
    }

    if (viaProxy && !m_proxy.login.empty()) {
        InternetSetOptionA(request, INTERNET_OPTION_PROXY_USERNAME, const_cast<char*>(m_proxy.login.c_str()),
                           static_cast<DWORD>(m_proxy.login.size()));
        InternetSetOptionA(request, INTERNET_OPTION_PROXY_PASSWORD, const_cast<char*>(m_proxy.password.c_str()),
                           static_cast<DWORD>(m_proxy.password.size()));
    }

    ktByteBuffer reply;
    if (exchange(request, reply) && !m_cancelled.load())
        m_listener->onReply(m_url, reply);
    closeHandles();
}

bool ktHttpRequest::exchange(void* handle, ktByteBuffer& reply)
{
    const HINTERNET request = handle;
    bool headersAdded = true;
    if (!m_body.empty())
        headersAdded = HttpAddRequestHeadersA(request, m_headers.c_str(), static_cast<DWORD>(m_headers.size()),
                                              HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE) != FALSE;
    if (!headersAdded)
        return false;
    const BOOL sent = HttpSendRequestW(request, nullptr, 0, m_body.empty() ? nullptr : m_body.data(),
                                       static_cast<DWORD>(m_body.size()));
    if (m_cancelled.load() || !sent)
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
    for (;;) {
        DWORD available = 0;
        if (!InternetQueryDataAvailable(request, &available, 0, 0))
            return false;
        if (available == 0)
            break;
        if (m_cancelled.load())
            return false;
        size_t capacity = reply.size();
        while (received + available > capacity)
            capacity *= 2;
        if (capacity != reply.size())
            reply.resize(capacity, 0);
        DWORD read = 0;
        int emptyReads = 0;
        for (;;) {
            if (!InternetReadFile(request, reply.data() + received, available, &read))
                return false;
            if (read > 0 || ++emptyReads > kEmptyReadRetries)
                break;
        }
        if (read == 0)
            break;
        received += read;
        if (m_progress && contentLength != 0)
            m_progress(static_cast<std::uint32_t>(received), contentLength);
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
