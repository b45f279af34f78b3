#include <windows.h>

#include "client/base/host.h"
#include "client/base/text/texttable.h"
#include "client/base/threads/mainthread.h"
#include "client/base/web/download.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What this test needs of the folders above: a scripted web request and a progress window that records.
class ktProgressDlg {
public:
    std::mutex lock;
    std::vector<std::pair<int, std::wstring>> updates;
    bool closed = false;
};

namespace {

struct Step {
    std::uint32_t received, total;
    DWORD sleepMs;
};

std::vector<Step> g_steps;
bool g_requestSucceeds = true;
HANDLE g_requestGate = nullptr; // when set, the request waits for it first
HANDLE g_openGate = nullptr;    // when set, opening a progress window waits for it first
std::atomic<int> g_modalPasses{0};
std::atomic<int> g_opened{0};
ktTextId g_openedCaption{};
ktProgressDlg* g_ownWindow = nullptr;
std::atomic<bool> g_ownWindowDestroyed{false};

} // namespace

void pumpMessagesModal()
{
    ++g_modalPasses;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

bool sendWebRequest(const char* url, const ktByteBuffer* form, ktByteBuffer& reply, const char* boundary,
                    ktTransferProgress progress)
{
    if (g_requestGate)
        WaitForSingleObject(g_requestGate, INFINITE);
    EXPECT_STREQ(url, "https://files.example/setup.exe");
    EXPECT_EQ(boundary, nullptr);
    for (const Step& step : g_steps) {
        Sleep(step.sleepMs);
        progress(step.received, step.total);
    }
    reply.assign(4, 0x42);
    return g_requestSucceeds;
}

ktProgressDlg* openProgressWindow(ktTextId caption)
{
    ++g_opened;
    if (g_openGate)
        WaitForSingleObject(g_openGate, INFINITE);
    g_openedCaption = caption;
    g_ownWindow = new ktProgressDlg;
    return g_ownWindow;
}

void setProgressWindow(ktProgressDlg* window, std::int32_t percent, const ktWString& text)
{
    const std::lock_guard guard(window->lock);
    window->updates.emplace_back(percent, text.c_str());
}

void closeProgressWindow(ktProgressDlg* window, bool destroy)
{
    window->closed = true;
    if (destroy) {
        EXPECT_EQ(window, g_ownWindow) << "only its own window is deleted";
        delete window;
        g_ownWindowDestroyed = true;
    }
}

namespace {

class Download : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(loadTextTable(L"en_locale"));
        g_steps.clear();
        g_requestSucceeds = true;
        g_opened = 0;
        g_ownWindowDestroyed = false;
    }
};

// Runs a download on a thread that is not the UI thread, with a window of the caller's.
bool downloadOnWorker(ktProgressDlg& window, ktByteBuffer& reply)
{
    bool result = false;
    std::thread worker([&] {
        result =
            downloadWithProgress("https://files.example/setup.exe", nullptr, reply, "CAPTION_PROGRESS"_id, &window);
    });
    worker.join();
    return result;
}

} // namespace

TEST_F(Download, ShowsGrowingProgressWithSizesAndRate)
{
    g_steps = {{5, 1000, 0}, {10, 1000, 0}, {15, 1000, 0}, {500, 1000, 1100}, {1000, 1000, 0}};
    ktProgressDlg window;
    ktByteBuffer reply;
    ASSERT_TRUE(downloadOnWorker(window, reply));
    EXPECT_EQ(reply.size(), 4u);
    EXPECT_TRUE(window.closed);
    EXPECT_EQ(g_opened, 0) << "the caller's window is used";

    ASSERT_EQ(window.updates.size(), 4u) << "0.5% and the half point after 1% draw nothing";
    EXPECT_EQ(window.updates[0], std::make_pair(0, std::wstring(L"Connecting server...")));
    EXPECT_EQ(window.updates[1], std::make_pair(1, std::wstring(L"Downloaded 0.01Kb of 0.98Kb (1%); 0.01Kb/sec")));
    EXPECT_EQ(window.updates[2].first, 50);
    EXPECT_EQ(window.updates[2].second.rfind(L"Downloaded 0.49Kb of 0.98Kb (50%); ", 0), 0u);
    EXPECT_NE(window.updates[2].second, L"Downloaded 0.49Kb of 0.98Kb (50%); 0.01Kb/sec")
        << "a second later the rate is measured";
    EXPECT_EQ(window.updates[3].first, 100);
}

TEST_F(Download, ASecondDownloadStartsAgainAndFastRatesDoNotOverflow)
{
    g_steps = {{100, 1000, 0}};
    ktProgressDlg first;
    ktByteBuffer reply;
    ASSERT_TRUE(downloadOnWorker(first, reply));

    g_steps = {{40000000, 4000000000u, 0}, {3000000000u, 4000000000u, 1050}};
    ktProgressDlg second;
    ASSERT_TRUE(downloadOnWorker(second, reply));
    ASSERT_EQ(second.updates.size(), 3u);
    EXPECT_EQ(second.updates[1].first, 1) << "the shown percentage starts from 0 again";
    EXPECT_NE(second.updates[1].second.find(L"of 3.73Gb"), std::wstring::npos) << second.updates[1].second;
    EXPECT_NE(second.updates[2].second.find(L"Gb/sec"), std::wstring::npos) << second.updates[2].second;
}

TEST_F(Download, OnTheUiThreadItOpensItsOwnWindowAndKeepsPumping)
{
    const HWND mainWindow = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    setMainWindowHandle(mainWindow);
    ASSERT_TRUE(isUiThread());
    g_steps = {{500, 1000, 400}};
    const int passes = g_modalPasses;
    ktByteBuffer reply;
    EXPECT_TRUE(downloadWithProgress("https://files.example/setup.exe", nullptr, reply,
                                     "CAPTION_RECEIVING_DOWNLOADER"_id, nullptr));
    EXPECT_EQ(g_opened, 1);
    EXPECT_EQ(g_openedCaption, "CAPTION_RECEIVING_DOWNLOADER"_id);
    EXPECT_TRUE(g_ownWindowDestroyed);
    EXPECT_GE(g_modalPasses - passes, 4) << "the UI stayed alive while it waited";
    setMainWindowHandle(nullptr);
    DestroyWindow(mainWindow);
}

TEST_F(Download, RefusesASecondDownloadAndReportsAFailedRequest)
{
    g_requestGate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ktProgressDlg window;
    ktByteBuffer reply;
    bool firstResult = false;
    std::thread first([&] {
        firstResult =
            downloadWithProgress("https://files.example/setup.exe", nullptr, reply, "CAPTION_PROGRESS"_id, &window);
    });
    Sleep(200);
    ktProgressDlg other;
    ktByteBuffer otherReply;
    EXPECT_FALSE(
        downloadWithProgress("https://files.example/setup.exe", nullptr, otherReply, "CAPTION_PROGRESS"_id, &other));
    EXPECT_TRUE(other.updates.empty()) << "a refused download touches nothing";
    SetEvent(g_requestGate);
    first.join();
    EXPECT_TRUE(firstResult);
    CloseHandle(g_requestGate);
    g_requestGate = nullptr;

    g_requestSucceeds = false;
    ktProgressDlg failed;
    EXPECT_FALSE(downloadOnWorker(failed, reply));
    EXPECT_TRUE(failed.closed);
}

TEST_F(Download, TheSecondCallerIsRefusedEvenBeforeTheFirstStartedItsTask)
{
    g_openGate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ktByteBuffer reply;
    bool firstResult = false;
    std::thread first([&] {
        firstResult =
            downloadWithProgress("https://files.example/setup.exe", nullptr, reply, "CAPTION_PROGRESS"_id, nullptr);
    });
    // The first caller has found the download free and opens its window; its task has not started.
    while (g_opened == 0)
        Sleep(5);
    ktProgressDlg other;
    ktByteBuffer otherReply;
    EXPECT_FALSE(
        downloadWithProgress("https://files.example/setup.exe", nullptr, otherReply, "CAPTION_PROGRESS"_id, &other));
    EXPECT_TRUE(other.updates.empty() && !other.closed) << "a refused download touches nothing";
    SetEvent(g_openGate);
    first.join();
    EXPECT_TRUE(firstResult);
    EXPECT_TRUE(g_ownWindowDestroyed);
    CloseHandle(g_openGate);
    g_openGate = nullptr;
}
