// One exchange with a web server over WinINet: a URL, an optional body, a listener and a thread of its own.
// The creator fills the request before its thread starts; afterwards the thread reads it and only the cancel flag,
// the WinINet handles (under their lock) and the finished event are shared.
#pragma once

#include <windows.h>

#include "client/base/strings.h"
#include "platform/win/handles.h"

#include <atomic>
#include <cstdint>

// (bytes received so far, announced content length); runs on the request's thread.
using ktProgressCallback = void (*)(std::uint32_t received, std::uint32_t contentLength);

// How a request reaches its server. Snapshotted when the request is built.
struct ktProxySettings {
    bool configured = false; // false: the system's own settings; true: the fields below decide
    ktString proxy;          // WinINet's proxy list; empty means a direct connection
    ktString bypass;
    ktString login;
    ktString password;
};

// Every call comes on the request's thread; none comes after onFinish, and the request may be deleted after it.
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
    bool isCancelled() const { return m_cancelled.load(); }

    // Stops the transfer: aborts its connection, gives the thread 1500 ms and then terminates it. A cancelled
    // request never starts again.
    void cancel();

    const ktString& url() const { return m_url; }

    static unsigned __stdcall threadProc(void* request);

private:
    void transfer();
    // The transfer's own part after its handles are open; the caller closes them.
    bool exchange(void* request, ktByteBuffer& reply);
    bool keepHandles(void* session, void* connection, void* request);
    void closeHandles();

    ktWebReplyListener* m_listener;
    ktString m_url;
    ktString m_headers;
    ktByteBuffer m_body;
    ktProgressCallback m_progress;
    ktProxySettings m_proxy;
    std::atomic<bool> m_cancelled{false};
    UniqueHandle m_finished; // manual reset; set by the thread's last step
    UniqueHandle m_thread;

    // The open WinINet handles, so that a cancel from another thread can abort a blocking call.
    SRWLOCK m_handleLock = SRWLOCK_INIT;
    void* m_session = nullptr;
    void* m_connection = nullptr;
    void* m_request = nullptr;
};
