#include "client/publishing/upload/progress.h"

#include "client/base/text/texttable.h"
#include "client/base/threads/mainthread.h"
#include "client/ui/dialogs/progress.h"

namespace {

// Set only while an upload step has its window open. Both live on the UI thread.
ktProgressDlg* currentWindow = nullptr;
ktWString& currentComment()
{
    static ktWString comment;
    return comment;
}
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
