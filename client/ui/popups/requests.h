// The picture requests of a page that the dialog serves itself. A request's thread may finish before the UI thread
// has noted it, so the set is guarded; whatever is still running when the page goes is cancelled.
#pragma once

#include "client/base/strings.h"
#include "client/base/threads/lock.h"

class ktHttpRequest;
class ktWebReplyListener;

class ktPendingRequests {
public:
    ktPendingRequests();
    ~ktPendingRequests();
    ktPendingRequests(const ktPendingRequests&) = delete;
    ktPendingRequests& operator=(const ktPendingRequests&) = delete;

    // UI thread: queues a GET for the address with the listener; false when no request could be made.
    bool queueGet(const ktWString& url, ktWebReplyListener* listener);
    // The request's thread, from onFinish: the request of that address is no longer pending.
    void finished(const ktString& url);
    // UI thread: cancels every request still pending; no listener call follows.
    void cancelAll();
    bool empty();

private:
    struct Entry {
        ktString url;
        ktHttpRequest* request;
    };
    ktLock m_lock;
    ktVector<Entry> m_pending;
};
