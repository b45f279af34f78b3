// What the foundation needs from the folders above it. Each is defined there (the core, the web client, the UI);
// a unit test that reaches one defines its own. Two needs are met at run time instead: the crash report writer
// installs its filter with setCrashFilter (threads/crashguard.h), and the core stores the main window with
// setMainWindowHandle (threads/mainthread.h).
#pragma once

#include <windows.h>

#include "client/base/strings.h"
#include "client/base/text/textid.h"

#include <cstdint>

// The core's modal message pump: one pass over the waiting messages, answering sent ones and draining the
// main-thread queue after each message it dispatches. UI thread only.
void pumpMessagesModal();

// The web client's synchronous request: a GET when `form` is null, else a POST of the URL-encoded form (or of a
// multipart body when `boundary` is given). `progress` gets the bytes received and the announced length on the
// request's own thread, only while that length is known and not 0. True when the body was received.
using ktTransferProgress = void (*)(std::uint32_t received, std::uint32_t total);
bool sendWebRequest(const char* url, const ktByteBuffer* form, ktByteBuffer& reply, const char* boundary,
                    ktTransferProgress progress);

// The UI's progress window.
class ktProgressDlg;
// A new window in queued mode, opened on the UI thread with the main window as owner and the caption's text as
// title; null when it cannot be made.
ktProgressDlg* openProgressWindow(ktTextId caption);
// Any thread: a window in queued mode draws the values on the UI thread.
void setProgressWindow(ktProgressDlg* window, std::int32_t percent, const ktWString& text);
// Asks the window to close; `destroy` also deletes it (only for a window that openProgressWindow made).
void closeProgressWindow(ktProgressDlg* window, bool destroy);

// The HTML layer's edit operations on a window's focused element; each does nothing without one.
void cutFocusedText(HWND window);
void copyFocusedText(HWND window);
void pasteIntoFocused(HWND window);
void deleteFocusedText(HWND window);
void selectAllFocused(HWND window);
