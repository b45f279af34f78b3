// The client's one way to the web. The synchronous path runs a request on a thread of its own while its caller waits;
// the queued path belongs to the UI thread, runs at most three requests at a time and reports through listeners.
#pragma once

#include <windows.h>

#include "client/web/http_request.h"

#include <deque>

class ktWebClient {
public:
    static ktWebClient& instance();

    ~ktWebClient();
    ktWebClient(const ktWebClient&) = delete;
    ktWebClient& operator=(const ktWebClient&) = delete;

    // Any thread. True when the whole reply was read; `reply` then holds exactly its bytes. False when the transfer
    // failed, the server refused it, or `abort` (or the shut-down) ended the wait; `reply` is then unchanged.
    bool sendRequest(const char* url, const ktByteBuffer* body, ktByteBuffer* reply, const char* boundary,
                     ktProgressCallback progress, HANDLE abort = nullptr);

    // UI thread. The listener must outlive the request; null when the request could not be made.
    ktHttpRequest* enqueueRequest(const char* url, ktWebReplyListener* listener);
    ktHttpRequest* enqueueRequestEx(const char* url, const ktByteBuffer& body, ktWebReplyListener* listener);
    void schedule();
    void tick() { schedule(); }
    void cancelRequest(ktHttpRequest* request);
    void cancelAll();
    size_t queuedCount() const { return m_queue.size(); }

    // The proxy that every later request uses, with its credentials; two empty lists mean a direct connection.
    // Until the first call the system's own settings apply.
    void setProxy(const ktWString& proxyList, const ktWString& bypassList, const ktWString& login,
                  const ktWString& password);
    ktProxySettings proxySettings() const;

    // The shut-down: synchronous requests still running give up, and later ones fail at once.
    void abortSynchronousRequests();
    bool isShuttingDown() const;

private:
    ktWebClient();

    mutable SRWLOCK m_proxyLock = SRWLOCK_INIT;
    ktProxySettings m_proxy;
    std::deque<ktHttpRequest*, ktAllocator<ktHttpRequest*>> m_queue;
    UniqueHandle m_shutdown; // manual reset
};

// The process-wide proxy hand-over that the settings code calls; the same as setProxy on the instance.
void setWebClientProxy(const ktWString& proxyList, const ktWString& bypassList, const ktWString& login,
                       const ktWString& password);
