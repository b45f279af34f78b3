#include "client/system/update/progress.h"

#include "client/base/host.h"
#include "client/base/threads/mainthread.h"
#include "client/base/win/msgbox.h"
#include "platform/win/handles.h"

#include <memory>

namespace {

// Owned by the queue; the waiting thread keeps the event and the result alive by holding the shared state.
struct ktOpenState {
    UniqueHandle opened{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    ktProgressDlg* window = nullptr;
    bool abandoned = false;
    SRWLOCK lock = SRWLOCK_INIT;
};

class ktOpenProgressTask final : public ktQueuedTask {
public:
    ktOpenProgressTask(ktTextId caption, std::shared_ptr<ktOpenState> state) : m_caption(caption), m_state(state) {}

    void run() override
    {
        ktProgressDlg* window = openProgressWindow(m_caption);
        AcquireSRWLockExclusive(&m_state->lock);
        const bool abandoned = m_state->abandoned;
        if (!abandoned)
            m_state->window = window;
        ReleaseSRWLockExclusive(&m_state->lock);
        if (abandoned && window)
            closeProgressWindow(window, true);
        SetEvent(m_state->opened.get());
    }

private:
    ktTextId m_caption;
    std::shared_ptr<ktOpenState> m_state;
};

class ktDeleteProgressTask final : public ktQueuedTask {
public:
    explicit ktDeleteProgressTask(ktProgressDlg* window) : m_window(window) {}
    void run() override { closeProgressWindow(m_window, true); }

private:
    ktProgressDlg* m_window;
};

class ktNotVerifiedTask final : public ktQueuedTask {
public:
    explicit ktNotVerifiedTask(ktTextId caption) : m_caption(caption) {}

    void run() override { showWarning("UPDATE_NOT_VERIFIED_TEXT"_id, m_caption, MB_OK); }

private:
    ktTextId m_caption;
};

} // namespace

ktProgressDlg* openProgressOnUiThread(ktTextId caption, HANDLE stopEvent)
{
    if (isUiThread())
        return openProgressWindow(caption);
    auto state = std::make_shared<ktOpenState>();
    if (!state->opened)
        return nullptr;
    postToMainThread(new ktOpenProgressTask(caption, state));
    const HANDLE waits[] = {state->opened.get(), stopEvent};
    WaitForMultipleObjects(stopEvent ? 2 : 1, waits, FALSE, INFINITE);
    AcquireSRWLockExclusive(&state->lock);
    state->abandoned = WaitForSingleObject(state->opened.get(), 0) != WAIT_OBJECT_0;
    ktProgressDlg* window = state->window;
    ReleaseSRWLockExclusive(&state->lock);
    return window;
}

void deleteProgressOnUiThread(ktProgressDlg* window)
{
    if (!window)
        return;
    if (isUiThread())
        closeProgressWindow(window, true);
    else
        postToMainThread(new ktDeleteProgressTask(window));
}

void tellUpdateNotVerified(ktTextId caption)
{
    postToMainThread(new ktNotVerifiedTask(caption));
}
