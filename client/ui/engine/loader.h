// The bridge between the engine's requests and the program's resources: "local:" URLs are served from RCDATA
// resources, a dialog may take over "http://" requests, "res:" is refused, and behaviours named in style sheets are
// attached to their elements. UI thread only.
#pragma once

#include <windows.h>

#include "client/base/strings.h"
#include "platform/html/include/htmlayout.h"

class ktHTMLBasedDlg;
class htmlEventHandler;

// The bytes of the RCDATA resource of a page name ("dlg_login.htm" is DLG_LOGIN_HTM); false when there is none.
bool loadPageResource(const ktWString& name, ktByteBuffer& data);

// Installs the notification callback on an engine window before anything is loaded into it. `dialog` receives the
// window's "http://" requests, or none.
bool bindHtmlNotifications(HWND window, ktHTMLBasedDlg* dialog);

// The callback itself.
UINT CALLBACK onHtmlLayoutNotify(UINT message, WPARAM wParam, LPARAM lParam, LPVOID context);

// Loads the page of that resource name into the window and attaches the element router to its root. False when the
// resource is missing (nothing is loaded) or the engine refused the page.
bool loadDialogDocument(HWND window, const ktWString& document);

// Attaches a handler to the root element of the window's page, for every event group.
bool attachDialogSink(HWND window, htmlEventHandler& handler);
