// Downloads of large files (installers, a downloader program) on a worker task while the calling thread waits and a
// progress window shows the bytes, the percentage and the rate. One download at a time.
#pragma once

#include "client/base/strings.h"
#include "client/base/text/textid.h"

#include <cstdint>

class ktProgressDlg;

// Blocks until the download has ended; true when the request succeeded and `reply` holds the bytes. Without a window
// (only on the UI thread) it opens one with the caption's text and closes it again; a caller off the UI thread
// passes the window it opened. False at once while another download runs. A null form is a GET.
bool downloadWithProgress(const char* url, const ktByteBuffer* form, ktByteBuffer& reply, ktTextId caption,
                          ktProgressDlg* window);

// A byte count as 1.00Kb, 1.00Mb or 0.50Gb with the localized units.
ktWString formatByteSize(std::uint64_t count);
ktWString formatScaledValue(std::uint64_t count, ktTextId gigabytes, ktTextId megabytes, ktTextId kilobytes);
// Fills a template of the shape %s %s %d %s; a translation of any other shape is shown as it stands.
ktWString formatProgressText(ktTextId templateId, const ktWString& first, const ktWString& second, std::int32_t number,
                             const ktWString& third);
