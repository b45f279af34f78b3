#include "client/web/links.h"

#include <shellapi.h>

#include "client/base/text/convert.h"
#include "client/base/text/format.h"
#include "client/base/threads/mainthread.h"
#include "client/base/threads/tasks.h"
#include "client/system/settings/settings.h"
#include "client/web/forms.h"
#include "client/web/hosts.h"
#include "client/web/results.h"
#include "client/web/web_client.h"

#include <atomic>
#include <cwchar>
#include <memory>

namespace {

// Every text that goes into an address goes in percent-encoded, so that it stays one value of one parameter.
ktWString encodedForAddress(const ktWString& text)
{
    return utf8ToWide(urlEncode(wideToUtf8(text)));
}

constexpr wchar_t kTokenLogin[] = L"/kestra/token_login.php?token=%s&ret=";
constexpr const wchar_t* kOpenableSchemes[] = {L"http", L"https", L"mailto", L"kestra", L"ktchat"};
constexpr ktTaskId kTokenLinkTask = 0x20003;

std::atomic<HANDLE> g_tokenLinkStop{nullptr};

void openInBrowser(const ktWString& url)
{
    openUrlWithShell(nullptr, url.c_str(), L"open", SW_SHOWNORMAL);
}

std::atomic<ktLinkOpener> g_linkOpener{&openInBrowser};

ktWString fetchToken(const ktCredentials& account, HANDLE stop)
{
    ktCredentials credentials = account;
    ktFormParams form;
    const ktWipeWhenDone wipe(credentials.password, form);
    addFormCredentials(form, credentials.login.c_str(), credentials.password.c_str());
    ktByteBuffer reply;
    if (!ktWebClient::instance().sendRequest(apiUrl("/get_login_token.php").c_str(), &form, &reply, nullptr, nullptr,
                                             stop) ||
        reply.empty())
        return {};
    const char* text = terminatedBytes(reply);
    if (getResultCode(text) != RESULT_NO_WORD)
        return {};
    return ansiToWide(text);
}

// One link on its way: everything that the settings give is taken where the link was asked for, so that the worker
// only asks the token and fills it in.
struct TokenLink {
    ktCredentials account;
    std::int64_t userId = kNoUserId;
    ktWString format;
    ktWString tail;
    HANDLE stop = nullptr;
};

bool stopped(HANDLE stop)
{
    return stop && WaitForSingleObject(stop, 0) == WAIT_OBJECT_0;
}

// On the UI thread: the link opens unless the session it was asked in has ended meanwhile.
class OpenTokenLink final : public ktQueuedTask {
public:
    OpenTokenLink(ktWString url, std::int64_t userId) : m_url(std::move(url)), m_userId(userId) {}

    void run() override
    {
        const ktSettings& settings = getSettings();
        if (settings.loggedIn && settings.currentUserId() == m_userId && !stopped(g_tokenLinkStop.load()))
            g_linkOpener.load()(m_url);
    }

private:
    ktWString m_url;
    std::int64_t m_userId;
};

std::uint32_t tokenLinkTask(void* arg)
{
    const std::unique_ptr<TokenLink> link(static_cast<TokenLink*>(arg));
    const ktWString token = fetchToken(link->account, link->stop);
    if (stopped(link->stop))
        return 0;
    ktWString url =
        formatWString(link->format.c_str(), encodedForAddress(token).c_str(), static_cast<long long>(link->userId));
    postToMainThread(new OpenTokenLink(url + link->tail, link->userId));
    return 0;
}

// The token is asked on a worker, so that the thread that asks (the UI thread for the tray's links) goes on
// answering while the service answers; the link opens on the UI thread once the token came. A link asked while
// another is still on its way is not asked again.
void openTokenLink(const wchar_t* pathFormat, const ktWString& tail)
{
    auto link = std::make_unique<TokenLink>();
    const ktSettings& settings = getSettings();
    link->account = settings.credentials();
    link->userId = settings.currentUserId();
    link->format = buildSiteUrl(pathFormat);
    link->tail = tail;
    link->stop = g_tokenLinkStop.load();
    if (startTask(kTokenLinkTask, tokenLinkTask, link.get()))
        link.release();
}

void openTokenPath(const wchar_t* returnPath)
{
    openSiteWithToken((ktWString(kTokenLogin) + returnPath).c_str());
}

} // namespace

ktWString buildSiteUrl(const ktWString& path)
{
    const ktHosts& hosts = kestraHosts();
    const bool russian = equalsNoCase(getSettings().currentLanguage().c_str(), L"ru");
    ktWString url;
    url.reserve(128);
    url = buildQueryUrl((russian ? hosts.siteRu : hosts.site).c_str(), path.c_str());
    return url;
}

// A quote would end the address where the browser's command line quotes it, and a control character (a line
// break, a tab) would split it there: such an address is never handed on.
bool isSafeAddressText(const wchar_t* url)
{
    for (const wchar_t* at = url; *at; ++at) {
        if (*at == L'"' || *at < 0x20 || *at == 0x7F || (*at >= 0x80 && *at < 0xA0))
            return false;
    }
    return true;
}

bool isOpenableUrl(const wchar_t* url)
{
    if (!url || !isSafeAddressText(url))
        return false;
    const wchar_t* colon = wcschr(url, L':');
    if (!colon)
        return false;
    const ktWString scheme(url, colon);
    for (const wchar_t* allowed : kOpenableSchemes) {
        if (equalsNoCase(scheme.c_str(), allowed))
            return true;
    }
    return false;
}

bool openUrlWithShell(HWND owner, const wchar_t* url, const wchar_t* verb, int show)
{
    if (!isOpenableUrl(url))
        return false;
    const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(owner, verb, url, nullptr, nullptr, show));
    return result > 32;
}

ktWString fetchLoginToken()
{
    return fetchToken(getSettings().credentials(), g_tokenLinkStop.load());
}

void setTokenLinkStop(HANDLE stop)
{
    g_tokenLinkStop = stop;
}

ktLinkOpener setLinkOpener(ktLinkOpener opener)
{
    return g_linkOpener.exchange(opener ? opener : &openInBrowser);
}

ktWString buildTokenLink(const wchar_t* pathFormat, const ktWString& token, std::int64_t userId)
{
    const ktWString format = buildSiteUrl(pathFormat);
    return formatWString(format.c_str(), encodedForAddress(token).c_str(), static_cast<long long>(userId));
}

void openSiteWithToken(const wchar_t* pathFormat)
{
    openTokenLink(pathFormat, {});
}

void openPurchasesPage()
{
    openTokenPath(L"/user.php?view=purchases%%26login=%I64i");
}

void openUserPage()
{
    openTokenPath(L"/user.php?login=%I64i");
}

void openRelatedPage()
{
    openTokenPath(L"/related.php");
}

void openSiteHome()
{
    if (!getSettings().loggedIn) {
        g_linkOpener.load()(buildSiteUrl(L"/"));
        return;
    }
    openTokenPath(L"/");
}

void openItemPage(const ktWString& itemGuid)
{
    const ktWString guid = encodedForAddress(itemGuid);
    if (!getSettings().loggedIn) {
        g_linkOpener.load()(buildSiteUrl(L"/kestra/show_item.php?guid=") + guid);
        return;
    }
    // The guid goes behind the formatted link, so that none of its characters is read as a placeholder.
    openTokenLink((ktWString(kTokenLogin) + L"/kestra/show_item.php?guid=").c_str(), guid);
}
