#include "client/ui/popups/requests.h"

#include "client/base/text/convert.h"
#include "client/web/web_client.h"

ktPendingRequests::ktPendingRequests()
{
    m_lock.initLock();
}

ktPendingRequests::~ktPendingRequests()
{
    m_lock.deleteLock();
}

bool ktPendingRequests::queueGet(const ktWString& url, ktWebReplyListener* listener)
{
    const ktString narrow = wideToAnsi(url.c_str());
    // Held across the start, so that a request that finishes at once finds its entry.
    ktLockGuard guard(m_lock);
    ktHttpRequest* request = ktWebClient::instance().enqueueRequest(narrow.c_str(), listener);
    if (!request)
        return false;
    m_pending.push_back(Entry{narrow, request});
    return true;
}

void ktPendingRequests::finished(const ktString& url)
{
    ktLockGuard guard(m_lock);
    for (auto entry = m_pending.begin(); entry != m_pending.end(); ++entry) {
        if (entry->url == url) {
            m_pending.erase(entry);
            return;
        }
    }
}

void ktPendingRequests::cancelAll()
{
    ktVector<Entry> pending;
    {
        ktLockGuard guard(m_lock);
        pending.swap(m_pending);
    }
    // The web client frees requests on this thread only, so each one is still there to be cancelled, finished or not.
    for (const Entry& entry : pending)
        ktWebClient::instance().cancelRequest(entry.request);
}

bool ktPendingRequests::empty()
{
    ktLockGuard guard(m_lock);
    return m_pending.empty();
}
