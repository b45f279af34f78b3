// The client above the readers, as the fuzz driver plays it: a logged-in session whose every call to the service
// fails at once, and a core that opens nothing. The readers then take their outside bytes and stop there.
#include <windows.h>

#include "client/base/host.h"
#include "client/gameapi/host.h"
#include "client/system/update/host.h"
#include "client/ui/host.h"
#include "client/web/host.h"

bool isUserLoggedIn()
{
    return true;
}
ktWString currentLogin()
{
    // Login, password, id and nick are constants, so a kept input meets the same session when it
    // is replayed.
    return L"alice@example.com";
}
ktWString currentPassword()
{
    return L"secret";
}
std::int64_t currentUserId()
{
    return 1001;
}
ktWString currentNick()
{
    return L"alice";
}
ktWString currentLanguage()
{
    return L"en";
}
bool statusSendingEnabled()
{
    return true;
}
bool acceptsGameRequests()
{
    return true;
}
ktWString clientProgramFolder()
{
    return L"C:\\Kestra";
}
ktWString clientFolder()
{
    return L"C:\\Kestra";
}
ktWString signaturePublisher()
{
    return {};
}
ktWString programPublisher()
{
    return {};
}
HANDLE applicationStopEvent()
{
    // Created once, on the first call, and shared by later callers, who must not close it. It is a
    // manual-reset event that starts unsignalled, and nothing here sets it.
    static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

ktString serviceUrl(ktServer, const char* path)
{
    // The server argument is ignored: whichever one is asked for, the address is on the local
    // machine, so a request made to it does not leave the machine.
    return ktString("http://127.0.0.1:1") + path;
}
ktString updatePageUrl()
{
    return "http://127.0.0.1:1/update.php";
}
ktString filesServerUrl(const char* path)
{
    return ktString("http://127.0.0.1:1") + path;
}
bool postToService(const ktString&, const ktByteBuffer*, ktByteBuffer&, const char*)
{
    // The reply buffer is left as the caller passed it.
    return false;
}

void showLoginDialog(bool, bool) {}
void logOutAndClose() {}
bool sessionChangeRunning()
{
    return false;
}
std::uint32_t loginWithCredentials(const ktWString&, const ktWString&, bool)
{
    return 1;
}
std::uint32_t registerAccount(const wchar_t*, ktWString&)
{
    // The text parameter is not written, so the caller keeps what it held before.
    return 1;
}
void queueAchievementPopup(const ktWString&, const ktWString&) {}
void fileGameStatus(HANDLE process, std::uint32_t, const ktVector<ktWString>&, const ktVector<ktWString>&,
                    const ktWStringSet&)
{
    // The handle passes to this function, which must close it, or a run of many inputs would pile
    // up open handles. A null handle is skipped.
    if (process)
        CloseHandle(process);
}
std::uint32_t fetchItemOwnerFlags(const ktWString&, const ktWString&, const ktWString&, bool, std::uint32_t& flags)
{
    // Set even though the call reports 1, so a caller that reads the flags anyway finds 0 and not
    // an unset value.
    flags = 0;
    return 1;
}
ktVector<ktMetainfoEntry> listMetainfoFiles(const ktByteBuffer&)
{
    return {};
}

void showUserOnlinePopup(const ktFriend&, const ktNameSetMap&) {}
void startFriendsRefresh() {}
void onProfileStored(bool) {}
bool isClientClosing()
{
    return false;
}

HICON iconById(std::int32_t)
{
    return nullptr;
}
const wchar_t* getClientVersionText()
{
    return L"1.0.0";
}
void requestQuit() {}
// Returns without taking a message from the queue.
void pumpMessagesModal() {}
