// What the game channels, the updaters and the fatal report need of the core: the session, the service and the core's
// own actions, as their host headers declare them.

#include "client/base/text/convert.h"
#include "client/base/text/metainfo.h"
#include "client/base/threads/tasks.h"
#include "client/core/application.h"
#include "client/core/presence.h"
#include "client/core/session.h"
#include "client/gameapi/host.h"
#include "client/publishing/bencode/codec.h"
#include "client/system/settings/protected_values.h"
#include "client/system/settings/settings.h"
#include "client/system/update/host.h"
#include "client/web/account.h"
#include "client/web/hosts.h"
#include "client/web/items.h"
#include "client/web/news.h"
#include "client/web/web_client.h"

#include <algorithm>
#include <memory>

namespace {

constexpr ktTaskId kItemNewsTask = 0x2000F;

ktString hostUrl(const ktWString& host, const char* path)
{
    ktString url = wideToUtf8(host);
    url += path;
    return url;
}

} // namespace

bool isUserLoggedIn()
{
    return getSettings().loggedIn;
}

ktWString currentLogin()
{
    return getSettings().credentials().login;
}

ktWString currentPassword()
{
    ktWString copy;
    holdSecret(copy, getSettings().credentials().password);
    return copy;
}

std::int64_t currentUserId()
{
    return getSettings().currentUserId();
}

ktWString currentNick()
{
    return getSettings().user_nick;
}

ktWString currentLanguage()
{
    return getSettings().currentLanguage();
}

bool statusSendingEnabled()
{
    return getSettings().send_status;
}

bool acceptsGameRequests()
{
    const ktApplication* application = getApplication();
    return application && application->acceptingGameRequests;
}

ktWString clientProgramFolder()
{
    return exeFolder();
}

ktWString signaturePublisher()
{
    return kestraHosts().publisher;
}

HANDLE applicationStopEvent()
{
    const ktApplication* application = getApplication();
    return application ? application->stopEvent.handle : nullptr;
}

std::uint32_t registerAccount(const wchar_t* login, ktWString& password)
{
    // A game's registration asks the service beside the UI thread, as its login does.
    return registerAnswering(login ? ktWString(login) : ktWString(), password);
}

ktString serviceUrl(ktServer server, const char* path)
{
    const ktHosts& hosts = kestraHosts();
    switch (server) {
    case ktServer::Stats:
        return hostUrl(hosts.stats, path);
    case ktServer::Update:
        return hostUrl(hosts.update, path);
    case ktServer::Files:
        return hostUrl(hosts.files, path);
    case ktServer::Api:
    default:
        return apiUrl(path);
    }
}

bool postToService(const ktString& url, const ktByteBuffer* body, ktByteBuffer& reply, const char* boundary)
{
    return ktWebClient::instance().sendRequest(url.c_str(), body, &reply, boundary, nullptr);
}

std::uint32_t loginWithCredentials(const ktWString& login, const ktWString& password, bool remember)
{
    // Not inside another change of the session, nor during the exit: the game may ask again.
    if (sessionChangeRunning())
        return RESULT_ERROR;
    const ktSessionChange change;
    ktSettings& settings = getSettings();
    if (!settings.loggedIn)
        return attemptLogin(login, password, remember, false);
    // A running session is replaced only by a login that the service accepted, and the one check decides: the games
    // hear the old session end, then the new one start.
    std::uint32_t code = RESULT_ERROR;
    if (!checkLoginAnswering(login, password, code) || code != RESULT_DONE)
        return code;
    endRunningSession(false);
    startAcceptedLogin(login, password, remember);
    return code;
}

bool startItemNews(const ktWString& guid, const ktWString& version)
{
    auto request = std::make_unique<ktItemNewsRequest>();
    request->guid = guid;
    request->version = version;
    if (!startTask(kItemNewsTask, fetchItemNewsTask, request.get()))
        return false;
    // The task owns the request from here on.
    static_cast<void>(request.release());
    return true;
}

void fileGameStatus(HANDLE process, std::uint32_t processId, const ktVector<ktWString>& keys,
                    const ktVector<ktWString>& values, const ktWStringSet& clearKeys)
{
    ktApplication* application = getApplication();
    if (!application) {
        CloseHandle(process);
        return;
    }
    ktPresenceRegistry& registry = application->presence;
    // One entry per running process: an ended one whose id came round again is left to the sweep.
    const auto isThatGame = [processId](const auto& entry) {
        const HANDLE handle = reinterpret_cast<HANDLE>(entry.first);
        return entry.first != 0 && GetProcessId(handle) == processId && WaitForSingleObject(handle, 0) == WAIT_TIMEOUT;
    };
    const auto entry = std::find_if(registry.records.begin(), registry.records.end(), isThatGame);
    std::uintptr_t key = reinterpret_cast<std::uintptr_t>(process);
    if (entry != registry.records.end()) {
        CloseHandle(process);
        key = entry->first;
    }
    ktPresenceRecord& record = registry.records[key];
    // The values last filed replace the earlier ones; a key filed before and not now leaves the service too.
    ktWStringSet dropped(record.keys.begin(), record.keys.end());
    for (const ktWString& kept : keys)
        dropped.erase(kept);
    record.keys = keys;
    record.values = values;
    record.clearKeys = clearKeys;
    record.clearKeys.insert(dropped.begin(), dropped.end());
    application->statusSendTimer.rearmTimer();
    sweepSessionRegistry();
}

std::uint32_t fetchItemOwnerFlags(const ktWString& login, const ktWString& password, const ktWString& guid,
                                  bool purchaseOnly, std::uint32_t& flags)
{
    ktItemInfoTargets targets;
    targets.flags = &flags;
    return purchaseOnly ? fetchItemPurchaseInfo(login.c_str(), password.c_str(), guid.c_str(), targets, 0)
                        : fetchItemInfoFull(login.c_str(), password.c_str(), guid.c_str(), targets, 0);
}

ktVector<ktMetainfoEntry> listMetainfoFiles(const ktByteBuffer& metainfo)
{
    ktVector<ktMetainfoEntry> entries;
    ktBencodeRef root;
    if (!parseBencode(root, metainfo))
        return entries;
    const ktBencodeRef& files = bencodeFindKey(bencodeFindKey(root, kMetainfoInfo), kMetainfoFiles);
    for (const ktBencodeRef& file : files.items()) {
        ktMetainfoEntry& entry = entries.emplace_back();
        const ktBencodeRef& path = bencodeFindKey(file, kMetainfoPath);
        entry.pathItems = static_cast<std::uint32_t>(path.items().size());
        for (const ktBencodeRef& component : path.items()) {
            if (component.isString())
                entry.components.push_back(component.getWideText());
        }
        entry.length = bencodeFindKey(file, kMetainfoLength).getInteger();
    }
    return entries;
}

// The updaters and the fatal report.

ktString updatePageUrl()
{
    return hostUrl(kestraHosts().update, "/kestra/update.php");
}

ktString filesServerUrl(const char* path)
{
    return hostUrl(kestraHosts().files, path);
}

ktString apiServerUrl(const char* path)
{
    return apiUrl(path);
}

ktWString programPublisher()
{
    return kestraHosts().publisher;
}

ktWString clientFolder()
{
    return exeFolder();
}

ktWString storedLogin()
{
    return getSettings().credentials().login;
}

bool userLoggedIn()
{
    return getSettings().loggedIn;
}
