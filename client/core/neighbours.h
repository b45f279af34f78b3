// What the core uses of the folders that are built apart: the HTML interface and its dialogs, the chat window, the
// game channels, the self-updaters, the fatal report and the publishing tools. UI thread unless a line says otherwise.
#pragma once

#include <windows.h>

#include "client/base/strings.h"
#include "client/base/text/namemaps.h"
#include "client/chat/chatdialog.h"
#include "client/gameapi/dispatch.h"
#include "client/gameapi/overlay/overlay.h"
#include "client/gameapi/pipes.h"
#include "client/gameapi/records.h"
#include "client/publishing/publisher.h"
#include "client/publishing/wizard/gameitems.h"
#include "client/system/report/report.h"
#include "client/system/update/client.h"
#include "client/system/update/downloader.h"
#include "client/ui/entry.h"
#include "client/web/friends.h"
#include "client/web/news.h"

#include <cstdint>

class ktApplication;
