#include "client/web/links.h"

#include <shellapi.h>

#include "client/base/text/convert.h"
#include "client/base/text/format.h"
#include "client/system/settings/settings.h"
#include "client/web/forms.h"
#include "client/web/hosts.h"
#include "client/web/results.h"
#include "client/web/web_client.h"

#include <cwchar>

namespace {

constexpr wchar_t kTokenLogin[] = L"/kestra/token_login.php?token=%s&ret=";
constexpr const wchar_t* kOpenableSchemes[] = {L"http", L"https", L"mailto", L"kestra", L"ktchat"};

void openInBrowser(const ktWString& url)
{
    openUrlWithShell(nullptr, url.c_str(), L"open", SW_SHOWNORMAL);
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

bool isOpenableUrl(const wchar_t* url)
{
    if (!url)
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
    const ktCredentials credentials = getSettings().credentials();
    ktFormParams form;
    addFormCredentials(form, credentials.login.c_str(), credentials.password.c_str());
    ktByteBuffer reply;
    if (!ktWebClient::instance().sendRequest(apiUrl("/get_login_token.php").c_str(), &form, &reply, nullptr, nullptr) ||
        reply.empty())
        return {};
    const char* text = terminatedBytes(reply);
    if (getResultCode(text) != RESULT_NO_WORD)
        return {};
    return ansiToWide(text);
}

ktWString buildTokenLink(const wchar_t* pathFormat, const ktWString& token, std::int64_t userId)
{
    const ktWString format = buildSiteUrl(pathFormat);
    return formatWString(format.c_str(), token.c_str(), static_cast<long long>(userId));
}

void openSiteWithToken(const wchar_t* pathFormat)
{
    const ktWString token = fetchLoginToken();
    openInBrowser(buildTokenLink(pathFormat, token, getSettings().currentUserId()));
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
        openInBrowser(buildSiteUrl(L"/"));
        return;
    }
    openTokenPath(L"/");
}

void openItemPage(const ktWString& guid)
{
    if (!getSettings().loggedIn) {
        openInBrowser(buildSiteUrl(L"/kestra/show_item.php?guid=") + guid);
        return;
    }
    // The guid goes behind the formatted link, so that none of its characters is read as a placeholder.
    const ktWString link = buildTokenLink((ktWString(kTokenLogin) + L"/kestra/show_item.php?guid=").c_str(),
                                          fetchLoginToken(), getSettings().currentUserId());
    openInBrowser(link + guid);
}
