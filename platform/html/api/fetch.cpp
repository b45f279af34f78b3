/*
 * Runs the background work for a window: up to four threads load URLs, one more decodes pictures,
 * and the results wait in lists until deliverQueued takes them for the window's view. A job goes
 * from the pool's pending list to its running list, is loaded over a raw socket or WinINet, and
 * comes back as a queued piece, followed by a posted engineMessage() that wakes the window's
 * thread. The piece queue, the pool and the decoder each have their own lock. No function here
 * holds two of them at once, so there is no lock order to keep. dropQueued and dropFetches undo
 * work at whichever stage they find it.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/html/api/fetch.h"

#include "platform/html/api/view.h"
#include "platform/html/base/text.h"
#include "platform/html/paint/image.h"

#include <wininet.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace hl {

namespace {

struct Piece {
    HWND hwnd;
    std::wstring url;
    std::string data;
    UINT type;
    bool fetched; // by the engine itself, not handed over by the host
};

// A static inside a function is built on first use, and C++ makes that first use thread-safe, so
// any thread may be the first caller.
std::mutex& queueLock()
{
    static std::mutex lock;
    return lock;
}

// The reference comes back unguarded: hold queueLock() for as long as the vector is touched.
std::vector<Piece>& queue()
{
    static std::vector<Piece> pieces;
    return pieces;
}

// Common end of both routes, the host's data and the engine's own fetches. False means nothing is
// left queued for the window.
bool queuePiece(Piece piece)
{
    const HWND hwnd = piece.hwnd;
    if (!hwnd || !IsWindow(hwnd))
        return false;
    {
        std::lock_guard<std::mutex> guard(queueLock());
        queue().push_back(std::move(piece));
    }
    // The piece is stored before the message is posted, so the woken thread finds it. The guard's
    // scope has to close first as well, because dropQueued takes the same non-recursive mutex. A
    // failed post drops everything held for the window, not just this piece.
    if (!PostMessageW(hwnd, engineMessage(), 1, 0)) {
        dropQueued(hwnd);
        return false;
    }
    return true;
}

constexpr DWORD kMaxFetch = 16u * 1024 * 1024;

// The engine's own fetches: a few threads take them from one queue, and a watcher ends any that outlive their
// deadline by closing its handles from outside, which ends a transfer the system's own time-outs leave waiting.
// Threads are there only while there is work: the last one to find the queue empty ends.
constexpr int kFetchThreads = 4;
// Counts only jobs still waiting for a thread; those already running are not included.
constexpr size_t kMaxPending = 1024;

struct FetchJob {
    HWND hwnd;
    std::wstring url;
    UINT type;
};

// Lives on the stack of the fetch thread that works on it, while the pool keeps only a pointer. It
// must leave Pool::running, under the lock, before it goes out of scope.
struct Running {
    HWND hwnd;
    std::wstring url;
    DWORD started;
    // The session, request and socket are stored and closed under the pool's lock and reset once
    // closed, so whichever thread comes second finds nothing left to close.
    HINTERNET session = nullptr;
    HINTERNET request = nullptr;
    SOCKET socket = INVALID_SOCKET;
    // Stays true once set. The fetching thread tests it after calls that may have waited, and
    // gives up its result if it is set.
    bool ended = false; // by the watcher or because the window went
};

struct Pool {
    std::mutex lock;
    std::deque<FetchJob> pending;
    std::vector<Running*> running;
    // Threads that have not yet decided to end. The count drops under the same lock hold that
    // finds pending empty, so startFetch cannot count on a thread that is about to leave.
    int workers = 0;
    bool watching = false;
    // Milliseconds from Running::started, so time spent in the pending list does not count.
    DWORD deadline = 20000;
};

Pool& pool()
{
    static Pool instance;
    return instance;
}

// Under the pool's lock: closes a running fetch's handles, so that whatever call waits on them returns.
void endRunning(Running& r)
{
    // Closing makes the blocked call fail, and the flag tells the fetching thread to discard what
    // it has. Calling this twice is harmless, since each handle is reset after closing.
    r.ended = true;
    if (r.socket != INVALID_SOCKET) {
        shutdown(r.socket, SD_BOTH);
        closesocket(r.socket);
        r.socket = INVALID_SOCKET;
    }
    // The request was opened from the session, so the child handle is closed before its parent.
    if (r.request) {
        InternetCloseHandle(r.request);
        r.request = nullptr;
    }
    if (r.session) {
        InternetCloseHandle(r.session);
        r.session = nullptr;
    }
}

// Looks at the running fetches about every 100 ms, so an end can come that much after the
// deadline.
DWORD WINAPI watchThread(LPVOID)
{
    Pool& p = pool();
    for (;;) {
        Sleep(100);
        std::lock_guard<std::mutex> guard(p.lock);
        // The unsigned difference stays right when the tick count wraps: started at 0xFFFFFF00 and
        // now at 0x100 gives 0x200, which is 512 ms.
        const DWORD now = GetTickCount();
        for (Running* r : p.running)
            if (!r->ended && now - r->started >= p.deadline)
                endRunning(*r);
        // Decided under the lock startFetch holds when it tests watching, so a new job either
        // keeps this thread going or starts another.
        if (p.running.empty() && p.pending.empty()) {
            p.watching = false;
            return 0;
        }
    }
}

// Plain http without a proxy goes over a socket of our own, waited on in short steps, so that the deadline ends it
// wherever it waits: the system's own loading can wait in a call that closing its handles does not end.
bool proxied()
{
    // -1 means not asked yet. The first answer is kept for the life of the process, so a later
    // change of the proxy settings is not noticed here.
    static int answer = -1;
    if (answer < 0) {
        // The first query has no buffer and only reports the size needed; the second fills a
        // buffer of that size. If either yields nothing, the answer stays 0, no proxy.
        DWORD size = 0;
        InternetQueryOptionW(nullptr, INTERNET_OPTION_PROXY, nullptr, &size);
        std::vector<BYTE> buffer(size ? size : 1);
        answer = 0;
        if (size && InternetQueryOptionW(nullptr, INTERNET_OPTION_PROXY, buffer.data(), &size)) {
            const auto* info = reinterpret_cast<const INTERNET_PROXY_INFO*>(buffer.data());
            answer = info->dwAccessType == INTERNET_OPEN_TYPE_PROXY ? 1 : 0;
        }
    }
    return answer == 1;
}

// Success is remembered; after a failure the next call tries again.
bool startSockets()
{
    static bool started = false;
    if (!started) {
        WSADATA wsa;
        started = WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
    }
    return started;
}

// The host is kept without IPv6 brackets, the port as decimal text, and the path with its query
// but without a fragment.
struct Address {
    std::string host, port, path;
};

// After the scheme, "host:8080/x?q#f" gives host "host", port "8080" and path "/x?q". On false the
// contents of the result may be half filled and must not be used.
bool splitHttpUrl(const std::string& url, Address& a)
{
    // The comparison is exact, so callers must pass the scheme in lower case. It also turns away
    // redirections to https or to a relative path.
    if (url.compare(0, 7, "http://") != 0)
        return false;
    const size_t slash = url.find_first_of("/?#", 7);
    std::string authority = url.substr(7, slash == std::string::npos ? std::string::npos : slash - 7);
    a.path = slash == std::string::npos ? "/" : url.substr(slash);
    if (a.path[0] != '/')
        a.path = "/" + a.path;
    // A fragment is for the client alone and is not part of an HTTP request.
    if (const size_t hash = a.path.find('#'); hash != std::string::npos)
        a.path.resize(hash);
    // URLs with user information are refused rather than sent without it.
    if (authority.find('@') != std::string::npos || authority.empty())
        return false;
    a.port = "80";
    // An IPv6 host has colons of its own, so the port is looked for only after the bracket:
    // "[a::b]:81" gives host "a::b" and port "81".
    if (authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos)
            return false;
        a.host = authority.substr(1, close - 1);
        if (close + 1 < authority.size() && authority[close + 1] == ':')
            a.port = authority.substr(close + 2);
    } else {
        const size_t colon = authority.find(':');
        a.host = authority.substr(0, colon);
        if (colon != std::string::npos)
            a.port = authority.substr(colon + 1);
    }
    // The request line carries the path as it came: nothing that would end the line or the header.
    for (char c : a.path)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F)
            return false;
    // The host is copied into the Host header, so only characters of names and numeric addresses
    // pass; the colon is there for IPv6.
    for (char c : a.host)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':'))
            return false;
    return !a.host.empty() && !a.port.empty() && a.port.size() <= 5 &&
           a.port.find_first_not_of("0123456789") == std::string::npos;
}

// Waits for the socket in steps, while the fetch is not ended; false at its end or deadline.
bool waitSocket(Running& r, SOCKET s, bool write)
{
    // Checks the deadline itself as well, so a socket fetch ends on time even if no watcher thread
    // could be started.
    Pool& p = pool();
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(p.lock);
            if (r.ended || GetTickCount() - r.started >= p.deadline)
                return false;
        }
        // select overwrites the sets with its results, so they are built anew for each step of
        // 100,000 microseconds, a tenth of a second.
        fd_set set;
        FD_ZERO(&set);
        FD_SET(s, &set);
        fd_set failed;
        FD_ZERO(&failed);
        FD_SET(s, &failed);
        timeval step{0, 100000};
        const int n = select(0, write ? nullptr : &set, write ? &set : nullptr, &failed, &step);
        // Winsock reports a failed non-blocking connect in the third set, not as writable; without
        // it a refused connection would wait until the deadline.
        if (n < 0 || FD_ISSET(s, &failed))
            return false;
        if (n > 0)
            return true;
    }
}

// One GET over a socket; the status, the headers' end and the body.
bool getOverSocket(Running& r, const Address& a, int& status, std::string& location, std::string& body)
{
    // Either IPv4 or IPv6 will do; the first address found is the one used.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(a.host.c_str(), a.port.c_str(), &hints, &found) != 0 || !found)
        return false;
    Pool& p = pool();
    SOCKET s = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    bool ok = s != INVALID_SOCKET;
    if (ok) {
        // The socket is registered under the lock that guards ended. Either the fetch was ended
        // before and the socket is closed here, or a later endRunning finds it in the record and
        // closes it.
        std::lock_guard<std::mutex> guard(p.lock);
        if (r.ended) {
            closesocket(s);
            ok = false;
        } else {
            r.socket = s;
        }
    }
    if (ok) {
        // In non-blocking mode connect normally returns at once with WSAEWOULDBLOCK, and the
        // socket turns writable when the connection stands. All waiting is then left to
        // waitSocket.
        u_long nonBlocking = 1;
        ioctlsocket(s, FIONBIO, &nonBlocking);
        ok = (connect(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0 ||
              WSAGetLastError() == WSAEWOULDBLOCK) &&
             waitSocket(r, s, true);
    }
    freeaddrinfo(found);
    const std::string hostHeader = a.host.find(':') != std::string::npos ? "[" + a.host + "]" : a.host;
    // HTTP/1.0 with "Connection: close" keeps reading simple: the server closes after the body, so
    // a recv of 0 marks the end of the reply.
    const std::string request = "GET " + a.path + " HTTP/1.0\r\nHost: " + hostHeader +
                                (a.port == "80" ? "" : ":" + a.port) +
                                "\r\nUser-Agent: Kestra\r\nAccept: */*\r\nConnection: close\r\n\r\n";
    // send may take only part of the request, so the loop continues from the first byte not yet
    // taken.
    size_t sent = 0;
    while (ok && sent < request.size()) {
        const int n = send(s, request.data() + sent, static_cast<int>(request.size() - sent), 0);
        if (n > 0)
            sent += static_cast<size_t>(n);
        else if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK)
            ok = waitSocket(r, s, true);
        else
            ok = false;
    }
    std::string reply;
    // The extra 64 KB leaves room for headers on top of the largest body accepted.
    while (ok && reply.size() < kMaxFetch + 65536) {
        if (!waitSocket(r, s, false)) {
            ok = false;
            break;
        }
        char buffer[16384];
        const int n = recv(s, buffer, sizeof buffer, 0);
        if (n == 0)
            break;
        // WSAEWOULDBLOCK after a successful wait is no failure: ok stays true and the loop waits
        // again. Any other error ends the loop through ok.
        if (n < 0) {
            ok = WSAGetLastError() == WSAEWOULDBLOCK;
            continue;
        }
        reply.append(buffer, static_cast<size_t>(n));
    }
    {
        // The socket may already have been closed by endRunning, which the record shows; closing
        // by the local copy could hit a handle value reused since. An ended fetch fails here even
        // if its reply had arrived in full.
        std::lock_guard<std::mutex> guard(p.lock);
        if (r.socket != INVALID_SOCKET) {
            closesocket(r.socket);
            r.socket = INVALID_SOCKET;
        }
        if (r.ended)
            ok = false;
    }
    const size_t end = reply.find("\r\n\r\n");
    if (!ok || end == std::string::npos || reply.compare(0, 5, "HTTP/") != 0)
        return false;
    const size_t space = reply.find(' ');
    // In "HTTP/1.1 200 OK" the first space is at 8, and atoi reads 200 from 9 and stops at the
    // next space.
    status = space < end ? std::atoi(reply.c_str() + space + 1) : 0;
    // Header names are matched in a lower-case copy, but the location is cut from the original at
    // the same offsets, because paths can be case-sensitive.
    std::string headers = lowerAscii(reply.substr(0, end));
    if (const size_t at = headers.find("\r\nlocation:"); at != std::string::npos) {
        const size_t from = at + 11, to = headers.find("\r\n", from);
        location = std::string(trim(std::string_view(reply).substr(from, to - from)));
    }
    body = reply.substr(end + 4);
    // Can only shorten the body, cutting bytes beyond the stated length; a missing header leaves
    // it as received.
    if (const size_t at = headers.find("\r\ncontent-length:"); at != std::string::npos) {
        const long long length = std::atoll(headers.c_str() + at + 17);
        if (length >= 0 && static_cast<unsigned long long>(length) < body.size())
            body.resize(static_cast<size_t>(length));
    }
    return true;
}

// Makes at most five requests, so four redirections are followed and a fifth gives an empty
// result. All hops share one Running, so the deadline covers the whole chain.
std::string fetchOverSocket(Running& r, std::string url)
{
    for (int hop = 0; hop < 5; ++hop) {
        Address a;
        if (!splitHttpUrl(url, a))
            return {};
        int status = 0;
        std::string location, body;
        if (!getOverSocket(r, a, status, location, body))
            return {};
        // The reading limit includes header room, so a body can arrive slightly above kMaxFetch;
        // it is dropped whole, not cut.
        if (status >= 200 && status < 300)
            return body.size() <= kMaxFetch ? body : std::string();
        if (status < 300 || status >= 400 || location.empty())
            return {};
        // A redirection stays on plain http: the page asked for it.
        if (location[0] == '/')
            url = "http://" + (a.host.find(':') != std::string::npos ? "[" + a.host + "]" : a.host) + ":" + a.port +
                  location;
        else
            url = location;
    }
    return {};
}

// Returns the body, or an empty string for failure, for an ended fetch and for an empty reply
// alike.
std::string fetch(Running& r, const std::wstring& url)
{
    // The first seven characters are replaced with a lower-case scheme, because the prefix test
    // ignores case and splitHttpUrl does not. If Winsock does not start, plain http takes the
    // WinINet route below.
    if (startsWithNoCase(url, L"http://") && !proxied() && startSockets())
        return fetchOverSocket(r, "http://" + wideToUtf8(std::wstring_view(url).substr(7)));
    Pool& p = pool();
    std::string data;
    HINTERNET session = InternetOpenW(L"Kestra", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    {
        // Once stored, the session belongs to the record and endRunning closes it; before that it
        // has to be closed here.
        std::lock_guard<std::mutex> guard(p.lock);
        if (r.ended || !session) {
            if (session)
                InternetCloseHandle(session);
            return data;
        }
        r.session = session;
    }
    DWORD timeout = 15000;
    InternetSetOptionW(session, INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, sizeof timeout);
    InternetSetOptionW(session, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
    // This call can block. The session is already registered, so the watcher can close it
    // meanwhile.
    HINTERNET request = InternetOpenUrlW(session, url.c_str(), nullptr, 0,
                                         INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_RELOAD, 0);
    {
        std::lock_guard<std::mutex> guard(p.lock);
        // endRunning has closed the session but could not know of this request, so only the
        // request is closed here.
        if (r.ended) {
            if (request)
                InternetCloseHandle(request);
            return data;
        }
        r.request = request;
    }
    if (request) {
        char buffer[16384];
        DWORD got = 0;
        // A successful read of 0 bytes is WinINet's sign for the end of the data.
        while (InternetReadFile(request, buffer, sizeof buffer, &got) && got > 0 && data.size() < kMaxFetch) {
            data.append(buffer, got);
            std::lock_guard<std::mutex> guard(p.lock);
            if (r.ended)
                break;
        }
    }
    // The flag has to be read before endRunning, which sets it on the normal way out too. Data of
    // a fetch ended from outside may be partial and is thrown away.
    std::lock_guard<std::mutex> guard(p.lock);
    const bool whole = !r.ended;
    endRunning(r);
    if (!whole)
        data.clear();
    return data;
}

DWORD WINAPI fetchThread(LPVOID)
{
    Pool& p = pool();
    for (;;) {
        // Declared inside the loop, so each job starts with empty handles and a clear ended flag.
        FetchJob job;
        Running running{};
        {
            std::lock_guard<std::mutex> guard(p.lock);
            if (p.pending.empty()) {
                --p.workers;
                return 0;
            }
            // The job moves from pending to running within one lock hold, so dropQueued and
            // dropFetches find it in one list or the other.
            job = std::move(p.pending.front());
            p.pending.pop_front();
            running.hwnd = job.hwnd;
            running.url = job.url;
            running.started = GetTickCount();
            p.running.push_back(&running);
        }
        // Runs without the lock, since it may take seconds. A window that is already gone costs no
        // transfer.
        const std::string data = IsWindow(job.hwnd) ? fetch(running, job.url) : std::string();
        {
            std::lock_guard<std::mutex> guard(p.lock);
            std::erase(p.running, &running);
        }
        // An empty result queues nothing, so the view gets no call from here for a failed fetch.
        if (!data.empty())
            queuePiece({job.hwnd, job.url, data, job.type, true});
    }
}

// Pictures decoded away from the window's thread: one thread while there is work, and a bound on the bytes that
// wait for it.
constexpr size_t kMaxDecodeBytes = 96u * 1024 * 1024;

struct DecodeJob {
    HWND hwnd;
    std::wstring url;
    std::string data;
};

struct Decoded {
    HWND hwnd;
    std::wstring url;
    std::shared_ptr<Image> image;
};

// The lock guards all the other members. Finished pictures stay in done until the window's thread
// takes them.
struct Decoder {
    std::mutex lock;
    std::deque<DecodeJob> pending;
    std::vector<Decoded> done;
    // Encoded bytes in pending plus those of the job being decoded; finished pictures do not
    // count.
    size_t bytes = 0;
    bool running = false;
};

Decoder& decoder()
{
    static Decoder instance;
    return instance;
}

DWORD WINAPI decodeThread(LPVOID)
{
    Decoder& d = decoder();
    for (;;) {
        DecodeJob job;
        {
            std::lock_guard<std::mutex> guard(d.lock);
            if (d.pending.empty()) {
                d.running = false;
                return 0;
            }
            job = std::move(d.pending.front());
            d.pending.pop_front();
        }
        // Decoding happens outside the lock, so decodeLater does not hold up its caller meanwhile.
        std::shared_ptr<Image> image =
            IsWindow(job.hwnd) ? Image::decode(reinterpret_cast<const BYTE*>(job.data.data()), job.data.size())
                               : nullptr;
        {
            std::lock_guard<std::mutex> guard(d.lock);
            // The job's data has not been moved from, so its size still matches what decodeLater
            // added.
            d.bytes -= job.data.size();
            d.done.push_back({job.hwnd, std::move(job.url), std::move(image)});
        }
        // Without a message nothing may come to collect the results, so all finished pictures of
        // that window are dropped.
        if (!PostMessageW(job.hwnd, engineMessage(), 1, 0)) {
            std::lock_guard<std::mutex> guard(d.lock);
            std::erase_if(d.done, [&](const Decoded& x) { return x.hwnd == job.hwnd; });
        }
    }
}

} // namespace

bool decodeLater(HWND hwnd, const std::wstring& url, std::string data)
{
    Decoder& d = decoder();
    std::lock_guard<std::mutex> guard(d.lock);
    if (d.bytes + data.size() > kMaxDecodeBytes)
        return false;
    d.bytes += data.size();
    d.pending.push_back({hwnd, url, std::move(data)});
    // The new thread first waits for the lock held here, so it sees both the job and the running
    // flag.
    if (!d.running) {
        if (HANDLE thread = CreateThread(nullptr, 0, decodeThread, nullptr, 0, nullptr)) {
            d.running = true;
            CloseHandle(thread);
        } else {
            // The data has been moved into the job, so its size is read back from there to undo
            // the count.
            d.bytes -= d.pending.back().data.size();
            d.pending.pop_back();
            return false;
        }
    }
    return true;
}

bool startFetch(HWND hwnd, const std::wstring& url, UINT type)
{
    Pool& p = pool();
    std::lock_guard<std::mutex> guard(p.lock);
    if (p.pending.size() >= kMaxPending)
        return false;
    p.pending.push_back({hwnd, url, type});
    // Each call adds a thread until there are four. Closing the handle does not stop the thread,
    // it only gives up the reference to it.
    if (p.workers < kFetchThreads) {
        if (HANDLE thread = CreateThread(nullptr, 0, fetchThread, nullptr, 0, nullptr)) {
            ++p.workers;
            CloseHandle(thread);
        }
    }
    if (!p.watching) {
        if (HANDLE thread = CreateThread(nullptr, 0, watchThread, nullptr, 0, nullptr)) {
            p.watching = true;
            CloseHandle(thread);
        }
    }
    // A failed thread start matters only if no worker exists; otherwise one of them will take the
    // job. The lock is still held, so the last entry is the one just added.
    if (p.workers == 0) {
        p.pending.pop_back();
        return false;
    }
    return true;
}

FetchCounts fetchCounts()
{
    // One lock hold for all three numbers, so they describe the same moment.
    Pool& p = pool();
    std::lock_guard<std::mutex> guard(p.lock);
    return {p.pending.size(), p.running.size(), static_cast<size_t>(p.workers)};
}

void setFetchDeadline(DWORD ms)
{
    Pool& p = pool();
    std::lock_guard<std::mutex> guard(p.lock);
    // The deadline is read afresh at each check, so this also affects fetches already running.
    p.deadline = ms;
}

bool queueData(HWND hwnd, const std::wstring& url, const BYTE* data, size_t size, UINT type)
{
    // Null data becomes an empty piece whatever the size says. The false marks it as the host's,
    // which sends it to dataReady and keeps it out of reach of dropFetches.
    return queuePiece({hwnd, url, std::string(reinterpret_cast<const char*>(data), data ? size : 0), type, false});
}

void deliverQueued(HWND hwnd)
{
    // Pieces are moved out first and handed over without the lock, because a view that called back
    // into this code, to drop its queue for example, would otherwise lock the same mutex twice.
    std::vector<Piece> mine;
    {
        std::lock_guard<std::mutex> guard(queueLock());
        auto& all = queue();
        for (auto it = all.begin(); it != all.end();) {
            if (it->hwnd == hwnd) {
                mine.push_back(std::move(*it));
                it = all.erase(it);
            } else {
                ++it;
            }
        }
    }
    std::vector<Decoded> pictures;
    {
        Decoder& d = decoder();
        std::lock_guard<std::mutex> guard(d.lock);
        for (auto it = d.done.begin(); it != d.done.end();) {
            if (it->hwnd == hwnd) {
                pictures.push_back(std::move(*it));
                it = d.done.erase(it);
            } else {
                ++it;
            }
        }
    }
    // With no view left, what was taken above is simply discarded.
    View* view = View::of(hwnd);
    if (!view)
        return;
    // The reference keeps the object valid even if one of the calls below destroys the window;
    // destroyed is then tested before each further call.
    view->addRef();
    for (Piece& p : mine) {
        if (view->destroyed)
            break;
        const auto* bytes = reinterpret_cast<const BYTE*>(p.data.data());
        if (p.fetched)
            view->fetchArrived(p.url, bytes, p.data.size(), p.type);
        else
            view->dataReady(p.url, bytes, p.data.size(), p.type, true);
    }
    for (Decoded& picture : pictures) {
        if (view->destroyed)
            break;
        view->pictureDecoded(picture.url, std::move(picture.image));
    }
    view->release();
}

void dropQueued(HWND hwnd)
{
    {
        std::lock_guard<std::mutex> guard(queueLock());
        std::erase_if(queue(), [&](const Piece& p) { return p.hwnd == hwnd; });
    }
    {
        Decoder& d = decoder();
        std::lock_guard<std::mutex> guard(d.lock);
        // The counts are given back before the jobs are erased. A job already being decoded is no
        // longer in pending, and its thread subtracts its own bytes.
        for (const DecodeJob& j : d.pending)
            if (j.hwnd == hwnd)
                d.bytes -= j.data.size();
        std::erase_if(d.pending, [&](const DecodeJob& j) { return j.hwnd == hwnd; });
        std::erase_if(d.done, [&](const Decoded& x) { return x.hwnd == hwnd; });
    }
    // What the window asked for and no longer needs: not started, or ended where it waits.
    Pool& p = pool();
    std::lock_guard<std::mutex> guard(p.lock);
    std::erase_if(p.pending, [&](const FetchJob& j) { return j.hwnd == hwnd; });
    // Running entries are ended but not erased: each belongs to its fetch thread, which removes it
    // once its call has returned.
    for (Running* r : p.running)
        if (r->hwnd == hwnd)
            endRunning(*r);
}

void dropFetches(HWND hwnd, const std::set<std::wstring>& urls)
{
    {
        std::lock_guard<std::mutex> guard(queueLock());
        // Only the engine's own results go; data the host supplied for the same URL stays queued.
        std::erase_if(queue(), [&](const Piece& p) { return p.hwnd == hwnd && p.fetched && urls.count(p.url); });
    }
    Pool& p = pool();
    std::lock_guard<std::mutex> guard(p.lock);
    std::erase_if(p.pending, [&](const FetchJob& j) { return j.hwnd == hwnd && urls.count(j.url); });
    for (Running* r : p.running)
        if (r->hwnd == hwnd && urls.count(r->url))
            endRunning(*r);
}

} // namespace hl
