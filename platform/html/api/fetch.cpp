#include "platform/html/api/fetch.h"

#include "platform/html/api/view.h"

#include <wininet.h>

#include <mutex>
#include <vector>

namespace hl {

namespace {

struct Piece {
    HWND hwnd;
    std::wstring url;
    std::string data;
    UINT type;
};

std::mutex& queueLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<Piece>& queue()
{
    static std::vector<Piece> pieces;
    return pieces;
}

constexpr DWORD kMaxFetch = 16u * 1024 * 1024;

struct FetchJob {
    HWND hwnd;
    std::wstring url;
    UINT type;
};

DWORD WINAPI fetchThread(LPVOID param)
{
    FetchJob* job = static_cast<FetchJob*>(param);
    std::string data;
    HINTERNET session = InternetOpenW(L"Kestra", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (session) {
        DWORD timeout = 15000;
        InternetSetOptionW(session, INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, sizeof timeout);
        InternetSetOptionW(session, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
        HINTERNET request =
            InternetOpenUrlW(session, job->url.c_str(), nullptr, 0, INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_COOKIES, 0);
        if (request) {
            char buffer[16384];
            DWORD got = 0;
            while (InternetReadFile(request, buffer, sizeof buffer, &got) && got > 0 && data.size() < kMaxFetch)
                data.append(buffer, got);
            InternetCloseHandle(request);
        }
        InternetCloseHandle(session);
    }
    if (!data.empty())
        queueData(job->hwnd, job->url, reinterpret_cast<const BYTE*>(data.data()), data.size(), job->type);
    delete job;
    return 0;
}

} // namespace

void startFetch(HWND hwnd, const std::wstring& url, UINT type)
{
    auto* job = new FetchJob{hwnd, url, type};
    HANDLE thread = CreateThread(nullptr, 0, fetchThread, job, 0, nullptr);
    if (thread)
        CloseHandle(thread);
    else
        delete job;
}

bool queueData(HWND hwnd, const std::wstring& url, const BYTE* data, size_t size, UINT type)
{
    if (!hwnd || !IsWindow(hwnd))
        return false;
    {
        std::lock_guard<std::mutex> guard(queueLock());
        queue().push_back({hwnd, url, std::string(reinterpret_cast<const char*>(data), data ? size : 0), type});
    }
    if (!PostMessageW(hwnd, engineMessage(), 1, 0)) {
        dropQueued(hwnd);
        return false;
    }
    return true;
}

void deliverQueued(HWND hwnd)
{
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
    View* view = View::of(hwnd);
    if (!view)
        return;
    view->addRef();
    for (Piece& p : mine) {
        if (view->destroyed)
            break;
        view->dataReady(p.url, reinterpret_cast<const BYTE*>(p.data.data()), p.data.size(), p.type, true);
    }
    view->release();
}

void dropQueued(HWND hwnd)
{
    std::lock_guard<std::mutex> guard(queueLock());
    std::erase_if(queue(), [&](const Piece& p) { return p.hwnd == hwnd; });
}

} // namespace hl
