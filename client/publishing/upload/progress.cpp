#include "client/publishing/upload/progress.h"

#include "client/base/host.h"
#include "client/base/text/texttable.h"
#include "client/base/threads/mainthread.h"
#include "client/base/threads/tasks.h"
#include "client/ui/dialogs/progress.h"

#include <utility>

namespace {

// Set only while an upload step has its window open. Both live on the UI thread.
ktProgressDlg* currentWindow = nullptr;
ktWString& currentComment()
{
    static ktWString comment;
    return comment;
}
// What a worker left for the window; the UI thread takes it.
constexpr std::uint32_t kPumpMs = 50;
SRWLOCK leftLock = SRWLOCK_INIT;
ktWString& leftText()
{
    static ktWString text;
    return text;
}
std::int32_t leftPercent = 0;
bool leftNew = false;
} // namespace

ktUploadProgress::ktUploadProgress(ktTextId caption, bool makeCurrent)
{
    auto* window = new ktProgressDlg(true);
    if (window->open(mainWindowHandle(), lookupText(caption), ktWString(L"dlg_progress.htm")) == DLG_RESULT_FAILED) {
        delete window;
        return;
    }
    m_window = window;
    if (makeCurrent)
        currentWindow = window;
}

ktUploadProgress::~ktUploadProgress()
{
    clearCurrent();
    delete m_window;
}

void ktUploadProgress::set(std::int32_t percent, const ktWString& text)
{
    if (m_window)
        m_window->setProgress(percent, text);
}

void ktUploadProgress::clearCurrent()
{
    if (currentWindow == m_window)
        currentWindow = nullptr;
}

void ktUploadProgress::requestClose()
{
    if (m_window)
        m_window->requestClose();
}

void setCurrentProgressComment(const ktWString& comment)
{
    currentComment() = comment;
}

void forwardProgressText(std::int32_t percent)
{
    if (currentWindow)
        currentWindow->setProgress(percent, ktWString(currentComment()));
}

void forwardHashingProgress(const ktWString& text, std::int32_t percent)
{
    if (currentWindow)
        currentWindow->setProgress(percent, text);
}

void leaveHashingProgress(const ktWString& text, std::int32_t percent)
{
    AcquireSRWLockExclusive(&leftLock);
    leftText() = text;
    leftPercent = percent;
    leftNew = true;
    ReleaseSRWLockExclusive(&leftLock);
}

void waitForTaskShowingProgress(int slot)
{
    const auto showLeft = [] {
        AcquireSRWLockExclusive(&leftLock);
        const bool fresh = std::exchange(leftNew, false);
        const ktWString text = leftText();
        const std::int32_t percent = leftPercent;
        ReleaseSRWLockExclusive(&leftLock);
        if (fresh)
            forwardHashingProgress(text, percent);
    };
    while (!waitTask(slot, kPumpMs)) {
        runQueuedTasks();
        pumpMessagesModal();
        showLeft();
    }
    joinTask(slot);
    showLeft();
}
