// One exchange with a web server over WinINet: a URL, an optional body, a listener and a thread of its own.
// What the thread uses lives in a state that the request and its thread own together, so a thread that a cancel
// gave up on ends later by itself without touching the request or its listener. The creator fills the state before
// the thread starts; afterwards only the cancel flag, the WinINet handles and the listener (each under its lock) and
// the finished event are shared.
#pragma once

#include <windows.h>

#include "client/base/strings.h"
#include "platform/win/handles.h"

#include <cstdint>
#include <memory>

// Connect, send and every receive give up after this long without an answer.
inline constexpr DWORD kHttpTimeoutMs = 15000;
// Past the time-outs, the owner's stall watch cancels a request that WinINet still holds.
inline constexpr DWORD kWatchGraceMs = 2000;

// (bytes received so far, announced content length); runs on the request's thread.
using ktProgressCallback = void (*)(std::uint32_t received, std::uint32_t contentLength);

// How a request reaches its server. Snapshotted when the request is built.
struct ktProxySettings {
    bool configured = false; // false: the system's own settings; true: the fields below decide
    ktString proxy;          // WinINet's proxy list; empty means a direct connection
    ktString bypass;
    ktString login;
    // Zero-terminated bytes, never a string's inline buffer, which a short password would stay in; the request
    // wipes its copy when it ends.
    ktByteBuffer password;
};

// Every call comes on the request's thread; none comes after onFinish, and the request may be deleted after it.
// A call must not wait for the thread that may cancel the request (post to it instead): a cancel that gives up on
// the request's thread waits for a call under way to return.
class ktWebReplyListener {
public:
    virtual void onStart(const ktString& url) = 0;
    // The whole reply; valid only during the call.
    virtual void onReply(const ktString& url, const ktByteBuffer& reply) = 0;
    virtual void onFinish(const ktString& url) = 0;
    virtual ktProgressCallback progressCallback() = 0;

protected:
    ~ktWebReplyListener() = default;
};

class ktHttpRequest {
public:
    // A non-empty body makes a POST, multipart with the boundary when one is given, else url-encoded.
    ktHttpRequest(ktWebReplyListener* listener, const char* url, const ktByteBuffer* body, const char* boundary,
                  const ktProxySettings& proxy);
    // A request whose thread still runs is cancelled first.
    ~ktHttpRequest();
    ktHttpRequest(const ktHttpRequest&) = delete;
    ktHttpRequest& operator=(const ktHttpRequest&) = delete;

    static void destroy(ktHttpRequest* request) { delete request; }

    // Starts the thread; false when it could not be started or the request was cancelled.
    bool start();
    bool hasThread() const { return static_cast<bool>(m_thread); }
    HANDLE threadHandle() const { return m_thread.get(); }
    // True once the thread has ended, by completion or by a crash.
    bool isFinished() const;
    bool isCancelled() const;
    // True while the thread runs but the peer has given no sign for longer than the time-outs allow (while a body
    // goes out, longer by what the slowest line needs for it): the owner then cancels the request.
    bool isStalled() const;

    // Stops the transfer: closes its WinINet handles, which lets a call blocked in them end, and gives the thread
    // 1500 ms to end. A thread still inside WinINet after that is let go, never terminated (that could leave the
    // library's own lock held for every later request): it ends on its own and makes no listener call once cancel
    // has returned. A cancelled request never starts again.
    void cancel();

    const ktString& url() const;

    // The thread's argument is a heap reference to the state, which the thread releases as its last act.
    static unsigned __stdcall threadProc(void* state);

private:
    struct State;

    std::shared_ptr<State> m_state;
    UniqueHandle m_thread;
};
