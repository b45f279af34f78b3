// The engine's own loading of http:// and https:// data that a host left to it, and the hand-over of data from any
// thread to a window's thread.
#pragma once

#include <windows.h>

#include <set>
#include <string>

namespace hl {

// Queues the URL for one of a few fetching threads, which delivers it to the window with queueData; false when the
// queue is full. A fetch ends at a deadline, whatever the server does.
bool startFetch(HWND hwnd, const std::wstring& url, UINT type);
struct FetchCounts {
    size_t pending, running, threads;
};
FetchCounts fetchCounts();
void setFetchDeadline(DWORD ms); // for tests: how long one fetch may take, from its start
// Any thread: copies the data and wakes the window's thread; false when the window is gone.
bool queueData(HWND hwnd, const std::wstring& url, const BYTE* data, size_t size, UINT type);
// Decodes a picture on a thread of its own and hands it to the window's view; false when too much waits already.
bool decodeLater(HWND hwnd, const std::wstring& url, std::string data);
// The window's thread: hands every queued piece and decoded picture for the window to its view.
void deliverQueued(HWND hwnd);
// Drops what is queued for a window that goes, and ends its fetches.
void dropQueued(HWND hwnd);
// Drops the window's own fetches of these URLs, queued, running or done and not yet handed over.
void dropFetches(HWND hwnd, const std::set<std::wstring>& urls);

} // namespace hl
