// The two entries of the game channels on the UI thread: the pipe requests that the income pipe task posts, and the
// registered window message that games send.
#pragma once

#include <windows.h>

#include "client/base/strings.h"

// WM_KT_PIPE_REQUEST: takes over the heap buffer and frees it on every path. Requests are handled in the order they
// came, in slices of the UI thread's time; what a slice leaves waits until the window's other messages are served.
void dispatchPipeRequest(ktByteBuffer* message);
// At the exit: every request still held, and every later one, is answered 18 at once.
void refuseHeldRequests();
// The registered message while the client accepts game requests; every unknown code answers 0.
LRESULT dispatchCrossProcessRequest(WPARAM code, LPARAM argument);
