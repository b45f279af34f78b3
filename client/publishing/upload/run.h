// The one publishing command that may run at a time. Progress windows run the waiting messages, so a second tray
// command can arrive while the first still runs; it is refused rather than nested inside it. UI thread.
#pragma once

// True while a publishing command runs; a second one is refused rather than nested inside the first.
bool isPublishingRunning();
class ktPublishingRun {
public:
    ktPublishingRun();
    ~ktPublishingRun();
    ktPublishingRun(const ktPublishingRun&) = delete;
    ktPublishingRun& operator=(const ktPublishingRun&) = delete;
    bool started() const { return m_started; }

private:
    bool m_started;
};
