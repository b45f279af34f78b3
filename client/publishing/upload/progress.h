// The progress window of an upload step, and the two callbacks through which the MP3 encoder and the torrent hasher
// report into it. The window updates directly on the UI thread, which means each update also runs the messages that
// wait: a tray command or a close can arrive in the middle of a step. UI thread only.
#pragma once

#include "client/base/strings.h"
#include "client/base/text/textid.h"

#include <cstdint>

class ktProgressDlg;

// Owns one progress window over the main window for the life of a step; as the current one it receives the
// callbacks below. The current window is cleared whenever its owner goes, on every path.
class ktUploadProgress {
public:
    ktUploadProgress(ktTextId caption, bool makeCurrent);
    ~ktUploadProgress();
    ktUploadProgress(const ktUploadProgress&) = delete;
    ktUploadProgress& operator=(const ktUploadProgress&) = delete;

    void set(std::int32_t percent, const ktWString& text);
    void clearCurrent();
    void requestClose();

private:
    ktProgressDlg* m_window = nullptr;
};

// The line that names the file being encoded; kept until the next step sets it.
void setCurrentProgressComment(const ktWString& comment);

void forwardProgressText(std::int32_t percent);
void forwardHashingProgress(const ktWString& text, std::int32_t percent);

// For a step that runs on a worker task: any thread leaves its latest hashing progress here, and the UI thread, while
// it waits for the task's slot to end, answers every message and shows that progress in the current window.
void leaveHashingProgress(const ktWString& text, std::int32_t percent);
void waitForTaskShowingProgress(int slot);
