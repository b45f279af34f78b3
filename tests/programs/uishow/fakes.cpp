/*
 * Stands in for the client's core and settings store, so that the dialogs run on made-up data held
 * in memory. File-level variables keep the settings, the proxy address, the autorun flag and the
 * window places; the store's setters change them and its readers give them back, so a dialog
 * opened later in the same run sees what an earlier one saved. Core requests such as requestQuit
 * only leave a line in the log through record, which drops everything until setRecordFile has
 * opened a file. installFakeSettings has to run before a dialog asks for its settings.
 */
#include <winsock2.h>
#include <windows.h>

#include "tests/programs/uishow/fakes.h"

#include "client/base/host.h"
#include "client/base/text/convert.h"
#include "client/base/text/format.h"
#include "client/base/threads/mainthread.h"
#include "client/ui/dialogs/progress.h"

#include <psapi.h>

#include <cstdio>
#include <cwchar>
#include <thread>

namespace {

FILE* g_record = nullptr;
ktUiSettings g_settings;
// Window places by window name, filled by storeWindowPlace before the run and by the dialogs' own
// saves during it. A name without an entry makes the load calls return false.
ktMap<ktWString, POINT> g_positions;
ktMap<ktWString, SIZE> g_sizes;
bool g_autorun = false;
// The address lives apart from g_settings: setProxy replaces it and buildProxyUrl returns it,
// while the login and password go into g_settings.
ktWString g_proxy = L"10.0.0.5:3128";

// A user map over a plain row list. Lookups scan from the front, so of two rows with one id the
// earlier wins.
class FakeUserMap : public ktUserMapView {
public:
    explicit FakeUserMap(ktUserRows rows) : m_rows(std::move(rows)) {}
    ktUserRows copyRows() const override { return m_rows; }
    // Fills row only on a match; on false the caller's row keeps what it held.
    bool findUser(std::int64_t id, ktUserRow& row) const override
    {
        for (const ktUserRow& candidate : m_rows) {
            if (candidate.id == id) {
                row = candidate;
                return true;
            }
        }
        return false;
    }

    void add(const ktUserRow& row) { m_rows.push_back(row); }

private:
    ktUserRows m_rows;
};

// Logs a number or a flag as a decimal int: true becomes 1 and false 0, as in send_status=1.
template <typename T>
void recordSetting(const wchar_t* name, T value)
{
    record(name, formatWString(L"%d", static_cast<int>(value)));
}

} // namespace

void setRecordFile(const wchar_t* path)
{
    // The mode empties a file left by a former run, and being binary it keeps line feeds as they
    // are instead of turning them into CR LF.
    g_record = _wfopen(path, L"wb");
}

void record(const wchar_t* key, const ktWString& value)
{
    if (!g_record)
        return;
    // Converted before writing, so the log is UTF-8 even for nicks such as Мария, and size()
    // counts the bytes that fwrite needs.
    const ktString line = wideToUtf8((ktWString(key) + L"=" + value + L"\n").c_str());
    std::fwrite(line.data(), 1, line.size(), g_record);
    std::fflush(g_record);
}

FakeUserMap& friendsMap()
{
    // Built on the first call and kept until exit, so the map that startManageFriendByNick adds to
    // is the one that fakeFriends shows the dialogs.
    static FakeUserMap map(ktUserRows{
        {11, L"<b>x", true},
        {12, L"adam", false},
        {13, L"zed", true},
        {14, L"Мария", false},
        {15, L"Łucja", true},
    });
    return map;
}

const ktUserMapView& fakeFriends()
{
    return friendsMap();
}

const ktUserMapView& fakeBlacklist()
{
    static FakeUserMap map(ktUserRows{{21, L"spammer", false}});
    return map;
}

ktWString& fakeNewsHtml()
{
    static ktWString html;
    return html;
}

ktWString& fakeAvatarUrl()
{
    static ktWString url(L"http://127.0.0.1:9/avatars/1.png");
    return url;
}

ktWString fakeCrashReport()
{
    return L"Kestra client 0.7.16\r\nWindows 6.1 (7601) Service Pack 1\r\nInternet Explorer 8.0\r\n\r\n"
           L"Exception 0xC0000005 at 0x0040A1B2\r\nCall stack:\r\n 0x0040A1B2\r\n 0x00401F00\r\n 0x7C817077\r\n";
}

// With hold the last report is 60: the next value, 65, passes the test and the thread returns
// before it posts WM_CLOSE. Otherwise 21 reports, 0 to 100 in steps of 5, take about 1.3 seconds,
// and the close follows 400 ms later.
void runFakeProgress(ktProgressDlg& dialog, bool hold)
{
    std::thread([&dialog, hold] {
        for (int value = 0; value <= 100; value += 5) {
            if (hold && value > 60)
                return;
            dialog.setProgress(value, formatWString(L"%d %%", value));
            Sleep(60);
        }
        Sleep(400);
        // Posted, not carried out here: a window can be destroyed only by the thread that created
        // it, so the close has to go through that thread's message loop.
        PostMessageW(dialog.window(), WM_CLOSE, 0, 0);
    }).detach();
}

unsigned long handleCount()
{
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0)
        return count;
    // Where the system does not count them, the open handles are found one by one.
    DWORD flags = 0;
    // Handle values are multiples of 4, so this probes 16383 candidates, 4 to 0xFFFC;
    // GetHandleInformation succeeds only for an open one.
    for (UINT_PTR value = 4; value < 0x10000; value += 4) {
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags))
            ++count;
    }
    return count;
}

unsigned long privateBytes()
{
    // Zeroed first, so a field that the system leaves unset reads as 0. The result then falls back
    // from PrivateUsage to PagefileUsage and last to WorkingSetSize.
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof(counters));
    if (counters.PrivateUsage)
        return static_cast<unsigned long>(counters.PrivateUsage);
    return static_cast<unsigned long>(counters.PagefileUsage ? counters.PagefileUsage : counters.WorkingSetSize);
}

// ---- The application (core)

HICON iconById(std::int32_t)
{
    return LoadIconW(GetModuleHandleW(nullptr), L"APPLICATION_ICON");
}

const wchar_t* getClientVersionText()
{
    return L"0.7.16";
}

void requestQuit()
{
    record(L"quit", L"1");
}

void openChatWithFriend(std::int64_t userId)
{
    record(L"open_chat", formatWString(L"%I64i", userId));
}

void refreshFriendsNow()
{
    record(L"refresh_friends", L"1");
}

void startRemoveFriendById(std::int64_t userId)
{
    record(L"remove_friend", formatWString(L"%I64i", userId));
}

void startManageFriendByNick(const ktWString& nick, bool toBlacklist)
{
    record(toBlacklist ? L"add_black" : L"add_friend", nick);
    // The service accepts at once, and the refreshed lists arrive as the application's message.
    if (!toBlacklist) {
        // The row goes in before the message is posted, so a handler that reads the friends again
        // already finds it. A nick for the blacklist is only logged and adds no row.
        friendsMap().add(ktUserRow{99, nick, false});
        PostMessageW(mainWindowHandle(), 0x8007, 0, 0);
    }
}

void removeFriendByNick(const ktWString& nick)
{
    record(L"remove_user", nick);
}

// Handles the messages already waiting and returns once the queue is empty, since PeekMessageW
// does not block. Queued tasks run only after a dispatched message, so an empty queue runs none.
void pumpMessagesModal()
{
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // PeekMessageW has taken WM_QUIT off the queue, so it is posted again with its exit
            // code; otherwise the outer GetMessageW loop would not see it and would go on waiting.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
        runQueuedTasks();
    }
}

namespace {

// ---- The settings record, in memory; every write is logged.

class FakeStore final : public ktUiSettingsStore {
public:
    ktUiSettings read() override { return g_settings; }

    // Like the setters below, this changes the shared state first and logs afterwards, so once a
    // line is in the log the next read already gives the new value.
    void setSendStatus(bool value) override
    {
        g_settings.sendStatus = value;
        recordSetting(L"send_status", value);
    }
    void setAlertFriendOnline(bool value) override
    {
        g_settings.alertFriendOnline = value;
        recordSetting(L"alert_friend_online", value);
    }
    void setAlertFriendOffline(bool value) override
    {
        g_settings.alertFriendOffline = value;
        recordSetting(L"alert_friend_offline", value);
    }
    void setPopupsPos(std::uint32_t value) override
    {
        g_settings.popupsPos = value;
        recordSetting(L"popups_pos", value);
    }
    void setFriendsStatusUpdTime(std::uint32_t value) override
    {
        g_settings.friendsStatusUpdTime = value;
        recordSetting(L"friends_status_upd_time", value);
    }
    void setChatChannelsUpdTime(std::uint32_t value) override
    {
        g_settings.chatChannelsUpdTime = value;
        recordSetting(L"chat_channels_upd_time", value);
    }
    void setChatStrings(std::uint32_t value) override
    {
        g_settings.chatStrings = value;
        recordSetting(L"chat_strings", value);
    }
    void setChatAutoconnect(bool value) override
    {
        g_settings.chatAutoconnect = value;
        recordSetting(L"chat_autoconnect", value);
    }
    void setChatAutojoinKestra(bool value) override
    {
        g_settings.chatAutojoinKestra = value;
        recordSetting(L"chat_autojoin_kestra", value);
    }
    void setChatShowDate(bool value) override
    {
        g_settings.chatShowDate = value;
        recordSetting(L"chat_show_date", value);
    }
    void setChatShowTime(bool value) override
    {
        g_settings.chatShowTime = value;
        recordSetting(L"chat_show_time", value);
    }
    void setChatShowJoinMsg(bool value) override
    {
        g_settings.chatShowJoinMsg = value;
        recordSetting(L"chat_show_join_msg", value);
    }
    void setChatShowLeaveMsg(bool value) override
    {
        g_settings.chatShowLeaveMsg = value;
        recordSetting(L"chat_show_leave_msg", value);
    }
    void setFriendsSort(std::uint32_t value) override
    {
        g_settings.friendsSort = value;
        recordSetting(L"friends_sort", value);
    }
    void setProxy(const ktWString& address, const ktWString& login, const ktWString& password) override
    {
        g_proxy = address;
        g_settings.proxyLogin = login;
        g_settings.proxyPass = password;
        record(L"proxy", address);
        record(L"proxy_login", login);
        record(L"proxy_pass", password);
    }
    void setProxyMode(std::uint32_t mode) override
    {
        g_settings.proxyMode = mode;
        recordSetting(L"proxy_mode", mode);
    }
    ktWString buildProxyUrl() override { return g_proxy; }
    bool isAutorunEnabled() override { return g_autorun; }
    void setAutorun(bool on) override
    {
        g_autorun = on;
        recordSetting(L"autorun", on);
    }

    // On false x and y stay as they were. The last two arguments are ignored, so a stored place
    // comes back exactly as it was saved.
    bool loadWindowPos(const ktWString& name, int& x, int& y, int, int) override
    {
        const auto found = g_positions.find(name);
        if (found == g_positions.end())
            return false;
        x = found->second.x;
        y = found->second.y;
        return true;
    }
    bool loadWindowSize(const ktWString& name, int& width, int& height, int, int) override
    {
        const auto found = g_sizes.find(name);
        if (found == g_sizes.end())
            return false;
        width = found->second.cx;
        height = found->second.cy;
        return true;
    }
    void saveWindowPos(const ktWString& name, int x, int y) override
    {
        // Replaces a place given for the same name by storeWindowPlace, so the next opening uses
        // the saved one.
        g_positions[name] = POINT{x, y};
        record(L"saved_pos", formatWString(L"%d,%d", x, y));
    }
    void saveWindowSize(const ktWString& name, int width, int height) override
    {
        g_sizes[name] = SIZE{width, height};
        record(L"saved_size", formatWString(L"%d,%d", width, height));
    }

    // Appends to the caller's list without clearing it first.
    void listAccounts(ktWStringList& accounts) override
    {
        accounts.push_back(L"anna.k");
        accounts.push_back(L"Andy.m");
        accounts.push_back(L"борис@почта.рф");
    }

    // Ids 5, 7 and 9 are logged as news_read=5,7,9; an empty list still logs the key, with nothing
    // after the equals sign.
    void markNewsRead(const ktWStringList& ids) override
    {
        ktWString joined;
        for (const ktWString& id : ids)
            joined += (joined.empty() ? L"" : L",") + id;
        record(L"news_read", joined);
    }
};

FakeStore g_store;

} // namespace

ktUiSettings& fakeSettings()
{
    return g_settings;
}

// Splits at the first equals sign: friends=100,200,640,480 stores the position 100,200 and the
// size 640,480, while friends=100,200 stores only the position.
void storeWindowPlace(const ktWString& place)
{
    const std::size_t equals = place.find(L'=');
    if (equals == ktWString::npos)
        return;
    long long values[4] = {};
    // swscanf returns how many numbers it read, so three of them still give a position but no
    // size, and fewer than two store nothing.
    const int count =
        swscanf(place.c_str() + equals + 1, L"%lld,%lld,%lld,%lld", &values[0], &values[1], &values[2], &values[3]);
    const ktWString name = place.substr(0, equals);
    if (count >= 2)
        g_positions[name] = POINT{static_cast<LONG>(values[0]), static_cast<LONG>(values[1])};
    if (count == 4)
        g_sizes[name] = SIZE{static_cast<LONG>(values[2]), static_cast<LONG>(values[3])};
}

void installFakeSettings()
{
    // g_store is a file-level object, so the pointer handed over stays valid while the program
    // runs.
    setUiSettingsStore(&g_store);
}
