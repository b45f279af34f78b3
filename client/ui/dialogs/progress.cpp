#include "client/ui/dialogs/progress.h"

#include "client/base/host.h"
#include "client/base/text/texttable.h"
#include "client/base/threads/mainthread.h"
#include "client/ui/dom/dom.h"
#include "client/ui/engine/binding.h"

namespace {

// One update of a progress window, run on the UI thread. It knows the window, not the dialog.
class ktProgressUpdateTask : public ktQueuedTask {
public:
    ktProgressUpdateTask(HWND window, std::int32_t value, const ktWString& comment)
        : m_window(window), m_value(value), m_comment(comment)
    {}
    void run() override { renderProgress(m_window, "PROGRESS"_id, "PROGRESS_COMMENT"_id, m_value, m_comment); }

private:
    HWND m_window;
    std::int32_t m_value;
    ktWString m_comment;
};

} // namespace

ktProgressDlg::ktProgressDlg(bool direct) : ktHTMLBasedDlg(nullptr, 0, DLG_BRING_TO_FRONT), m_direct(direct) {}

void ktProgressDlg::setProgress(std::int32_t value, const ktWString& comment)
{
    if (m_direct) {
        renderProgress(window(), "PROGRESS"_id, "PROGRESS_COMMENT"_id, value, comment);
        pumpMessagesModal();
        return;
    }
    // The hand-over wakes the UI thread, which draws the update at its next drain.
    postToMainThread(new ktProgressUpdateTask(window(), value, comment));
}

void renderProgress(HWND window, ktTextId barId, ktTextId textId, std::int32_t value, const ktWString& comment)
{
    setElementIntValue(window, barId, value);
    setElementText(window, textId, comment);
    HELEMENT root = nullptr;
    if (htmlApi().HTMLayoutGetRootElement(window, &root) == HLDOM_OK && root)
        htmlApi().HTMLayoutUpdateElement(root, TRUE);
}

// The foundation's download with progress opens and drives its window through these.
ktProgressDlg* openProgressWindow(ktTextId caption)
{
    auto* dialog = new ktProgressDlg(false);
    if (dialog->open(mainWindowHandle(), lookupText(caption), ktWString(L"dlg_progress.htm")) == DLG_RESULT_FAILED) {
        delete dialog;
        return nullptr;
    }
    return dialog;
}

void setProgressWindow(ktProgressDlg* window, std::int32_t percent, const ktWString& text)
{
    if (window)
        window->setProgress(percent, text);
}

void closeProgressWindow(ktProgressDlg* window, bool destroy)
{
    if (!window)
        return;
    window->endDialog(DLG_RESULT_CANCEL);
    if (destroy)
        delete window;
}
