// What the publishing tools take from the folders around them, for the unit tests: no progress window (only a record
// of what the steps did with theirs), no item downloader, and a client that never closes.
#include "fake_progress.h"

#include "client/base/threads/tasks.h"
#include "client/publishing/host.h"
#include "client/publishing/upload/progress.h"

ktProgressLog& progressLog()
{
    static ktProgressLog log;
    return log;
}

namespace {

ktUploadProgress* current = nullptr;

} // namespace

ktUploadProgress::ktUploadProgress(ktTextId caption, bool makeCurrent)
{
    progressLog().opened.push_back(toNumber(caption));
    ++progressLog().open;
    if (makeCurrent)
        current = this;
}

ktUploadProgress::~ktUploadProgress()
{
    clearCurrent();
    --progressLog().open;
}

void ktUploadProgress::set(std::int32_t percent, const ktWString& text)
{
    progressLog().lines.push_back({percent, std::wstring(text.c_str())});
}

void ktUploadProgress::clearCurrent()
{
    if (current == this)
        current = nullptr;
}

void ktUploadProgress::requestClose() {}

void setCurrentProgressComment(const ktWString&) {}

void forwardProgressText(std::int32_t percent)
{
    if (current)
        current->set(percent, ktWString(L"encoding"));
}

void forwardHashingProgress(const ktWString& text, std::int32_t percent)
{
    if (current)
        current->set(percent, text);
}

void leaveHashingProgress(const ktWString& text, std::int32_t percent)
{
    forwardHashingProgress(text, percent);
}

void waitForTaskShowingProgress(int slot)
{
    joinTask(slot);
}

bool hasCurrentProgressWindow()
{
    return current != nullptr;
}

std::uint32_t runItemDownloader(const ktWString& guid, const ktWString& targetFolder)
{
    progressLog().downloads.push_back(std::wstring(guid.c_str()) + L"|" + targetFolder.c_str());
    return 0;
}

bool isClientClosing()
{
    return false;
}
