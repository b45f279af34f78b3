// The engine's own loading of http:// and https:// data that a host left to it, and the hand-over of data from any
// thread to a window's thread.
#pragma once

#include <windows.h>

#include <string>

namespace hl {

// Fetches the URL on a thread of its own and delivers it to the window with queueData.
void startFetch(HWND hwnd, const std::wstring& url, UINT type);
// Any thread: copies the data and wakes the window's thread; false when the window is gone.
bool queueData(HWND hwnd, const std::wstring& url, const BYTE* data, size_t size, UINT type);
// The window's thread: hands every queued piece for the window to its view.
void deliverQueued(HWND hwnd);
// Drops what is queued for a window that goes.
void dropQueued(HWND hwnd);

} // namespace hl
