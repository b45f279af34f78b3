// The updaters' progress windows belong to the UI thread: a worker has one opened there and deleted there. So do the
// boxes that tell the user how an update ended.
#pragma once

#include <windows.h>

#include "client/base/text/textid.h"

class ktProgressDlg;

// Any thread. On the UI thread it opens the window at once; elsewhere it hands the opening over and waits for it,
// giving up (null) when `stopEvent` is set first.
ktProgressDlg* openProgressOnUiThread(ktTextId caption, HANDLE stopEvent);
// Any thread: closes and deletes the window on the UI thread.
void deleteProgressOnUiThread(ktProgressDlg* window);
// Any thread: tells the user, on the UI thread, that a downloaded program failed its signature check and was deleted.
void tellUpdateNotVerified(ktTextId caption);
