#include <windows.h>

#include "client/base/web/download.h"

#include "client/base/host.h"
#include "client/base/text/format.h"
#include "client/base/text/texttable.h"
#include "client/base/threads/mainthread.h"
#include "client/base/threads/tasks.h"

#include <atomic>

namespace {

constexpr ktTaskId kDownloadTask = 0x2000b;

// Written by the caller before the worker starts and read again only after it ended; the progress fields belong to
// the request's transfer thread meanwhile.
struct ktDownloadState {
    const char* url = nullptr;
    const ktByteBuffer* form = nullptr;
    ktByteBuffer* reply = nullptr;
    ktProgressDlg* window = nullptr;
    float shownPercent = 0;
    bool firstUpdateDone = false;
    ktWString totalText, receivedText, rateText;
    DWORD rateMarkTick = 0;
    std::uint32_t rateMarkBytes = 0;
};

ktDownloadState& downloadState()
{
    static auto* const state = new ktDownloadState;
    return *state;
}

void onDownloadProgress(std::uint32_t received, std::uint32_t total)
{
    ktDownloadState& state = downloadState();
    const float percent = static_cast<float>(received * 100.0 / total);
    if (percent - state.shownPercent < 1.0f)
        return;
    const DWORD now = GetTickCount();
    if (!state.firstUpdateDone) {
        state.totalText = formatByteSize(total);
        state.rateMarkTick = now;
        state.rateMarkBytes = 0;
        state.rateText = formatByteSize(0);
        state.firstUpdateDone = true;
    }
    if (const DWORD elapsed = now - state.rateMarkTick; elapsed >= 1000) {
        const std::uint64_t rate = (static_cast<std::uint64_t>(received) - state.rateMarkBytes) * 1000 / elapsed;
        state.rateText = formatByteSize(rate);
        state.rateMarkTick = now;
        state.rateMarkBytes = received;
    }
    state.receivedText = formatByteSize(received);
    const ktWString text = formatProgressText("DOWNLOADING_DESC"_id, state.receivedText, state.totalText,
                                              static_cast<std::int32_t>(percent), state.rateText);
    setProgressWindow(state.window, static_cast<std::int32_t>(percent), text);
    state.shownPercent = percent;
}

std::uint32_t downloadThreadMain(void*)
{
    const ktDownloadState& state = downloadState();
    return sendWebRequest(state.url, state.form, *state.reply, nullptr, onDownloadProgress) ? 1 : 0;
}

} // namespace

bool downloadWithProgress(const char* url, const ktByteBuffer* form, ktByteBuffer& reply, ktTextId caption,
                          ktProgressDlg* window)
{
    // The download is taken in the same step that finds it free: a second caller between the two would share the
    // state and close the first one's window.
    static std::atomic<bool> taken{false};
    if (taken.exchange(true))
        return false;
    struct Release {
        ~Release() { taken.store(false); }
    } release;
    if (isTaskRunning(kDownloadTask))
        return false;
    ktDownloadState& state = downloadState();
    state.url = url;
    state.form = form;
    state.reply = &reply;
    state.shownPercent = 0;
    state.firstUpdateDone = false;
    const bool ownWindow = window == nullptr;
    state.window = ownWindow ? openProgressWindow(caption) : window;
    setProgressWindow(state.window, 0, lookupText("CONNECTING_DESC"_id));

    std::uint32_t exitCode = 0;
    if (startTask(kDownloadTask, downloadThreadMain, nullptr)) {
        if (isUiThread())
            joinTaskPumping(taskSlot(kDownloadTask), &exitCode);
        else
            joinTask(taskSlot(kDownloadTask), &exitCode);
    }
    closeProgressWindow(state.window, ownWindow);
    state.window = nullptr;
    return exitCode != 0;
}
