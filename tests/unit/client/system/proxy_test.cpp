#include "client/base/files/files.h"
#include "client/system/settings/proxy.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What detection handed to the web layer.
struct Handed {
    bool urlmonProxy = false;
    ktWString urlmonList;
    ktWString webList;
    ktWString webLogin;
    ktWString webPassword;
};
Handed g_handed;

class TempFolder {
public:
    TempFolder()
    {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        path = ktWString(base) + L"kestra_proxy_" + ktWString(std::to_wstring(GetTickCount()).c_str()) +
               ktWString(std::to_wstring(++s_count).c_str());
        CreateDirectoryW(path.c_str(), nullptr);
        // The shell's list of files to delete ends in two zeros; made here so that the destructor allocates nothing.
        m_removeList = path;
        m_removeList.push_back(L'\0');
    }
    ~TempFolder()
    {
        SHFILEOPSTRUCTW operation{};
        operation.wFunc = FO_DELETE;
        operation.pFrom = m_removeList.c_str();
        operation.fFlags = FOF_NO_UI;
        SHFileOperationW(&operation);
    }
    void write(const wchar_t* relative, const std::string& text)
    {
        const ktWString file = path + L"\\" + relative;
        for (size_t at = file.find(L'\\', path.size() + 1); at != ktWString::npos; at = file.find(L'\\', at + 1))
            CreateDirectoryW(file.substr(0, at).c_str(), nullptr);
        writeWholeFile(file, text.data(), static_cast<std::uint32_t>(text.size()));
    }
    ktWString path;

private:
    ktWString m_removeList;
    static inline int s_count = 0;
};

ktProxyProtocolEntry row(const wchar_t* prefix, const wchar_t* target)
{
    return ktProxyProtocolEntry{nullptr, nullptr, prefix, target};
}

} // namespace

bool setUrlmonProxy(bool useProxy, const ktWString& proxyList, const ktWString&)
{
    g_handed.urlmonProxy = useProxy;
    g_handed.urlmonList = proxyList;
    return true;
}

bool queryInternetProxy(bool& useProxy, ktWString& proxyList, ktWString& bypassList)
{
    useProxy = true;
    proxyList = L"sys:3128";
    bypassList = L"<local>";
    return true;
}

void setWebClientProxy(const ktWString& proxyList, const ktWString&, const ktWString& login, const ktWString& password)
{
    g_handed.webList = proxyList;
    g_handed.webLogin = login;
    g_handed.webPassword = password;
}

TEST(ProxyList, SingleFormOrOnePairPerProtocol)
{
    const struct {
        const wchar_t* targets[5];
        const wchar_t* joined;
    } cases[] = {
        {{L"p:3128", L"", L"", L"", L""}, L"p:3128"},
        {{L"", L"s:443", L"", L"", L""}, L""},
        {{L"p:3128", L"p:3128", L"p:3128", L"p:3128", L"p:3128"}, L"p:3128"},
        {{L"p:3128", L"p:3128", L"", L"", L""}, L"http=p:3128 https=p:3128 ftp= gopher= socks="},
        {{L"h:8080", L"h:8080", L"", L"", L"s:1080"}, L"http=h:8080 https=h:8080 ftp= gopher= socks=s:1080"},
    };
    for (const auto& c : cases) {
        const ktProxyProtocolEntry table[5] = {row(L"http", c.targets[0]), row(L" https", c.targets[1]),
                                               row(L" ftp", c.targets[2]), row(L" gopher", c.targets[3]),
                                               row(L" socks", c.targets[4])};
        ktWString joined;
        buildProxyList(joined, table);
        EXPECT_EQ(joined, c.joined);
    }
}

TEST(ProxyList, TheDialogShowsTheHttpAddress)
{
    ktConnectionSettings settings;
    const struct {
        const wchar_t* address;
        const wchar_t* shown;
    } cases[] = {{L"proxy:80", L"proxy:80"}, {L"http=a:1 https=b:2", L"a:1"}, {L"https=b:2 socks=c:3", L""}};
    for (const auto& c : cases) {
        settings.proxyAddress = c.address;
        EXPECT_EQ(buildProxyUrl(settings), c.shown);
    }
}

TEST(Prefs, ValuesAfterTheQuotedName)
{
    const char* text = "user_pref(\"network.proxy.http\", \"h\");\nuser_pref(\"network.proxy.http_port\", 8080);\n"
                       "user_pref(\"network.proxy.ssl\", \"\");\nuser_pref(\"open\", \"x";
    EXPECT_EQ(readPrefValue(findPrefValue(text, "\"network.proxy.http\"")), L"h");
    EXPECT_EQ(readPrefValue(findPrefValue(text, "\"network.proxy.http_port\"")), L"8080");
    EXPECT_EQ(readPrefValue(findPrefValue(text, "\"network.proxy.ssl\"")), L"");
    EXPECT_EQ(readPrefValue(findPrefValue(text, "\"open\"")), L"");
    EXPECT_EQ(findPrefValue(text, "\"network.proxy.ftp\""), nullptr);
}

TEST(BrowserProxies, TheDefaultFirefoxProfileAndOpera)
{
    TempFolder folder;
    folder.write(L"Mozilla\\Firefox\\profiles.ini",
                 "[General]\r\nStartWithLastProfile=1\r\n[Profile0]\r\nName=work\r\nIsRelative=1\r\nPath=Profiles/w\r\n"
                 "[Profile1]\r\nName=Default\r\nIsRelative=1\r\nPath=Profiles\\d\r\n");
    folder.write(L"Mozilla\\Firefox\\Profiles\\d\\prefs.js",
                 "user_pref(\"network.proxy.http\", \"h\");\nuser_pref(\"network.proxy.http_port\", 8080);\n"
                 "user_pref(\"network.proxy.ssl\", \"h\");\nuser_pref(\"network.proxy.ssl_port\", 8080);\n");
    ktConnectionSettings firefox;
    readFirefoxProxyFrom(firefox, folder.path);
    EXPECT_EQ(firefox.proxyAddress, L"http=h:8080 https=h:8080 ftp= gopher= socks=");
    EXPECT_EQ(firefox.proxyBypass, L"h:8080");

    folder.write(L"Opera\\Opera\\profile\\opera6.ini",
                 "[Proxy]\r\nUse HTTP=1\r\nHTTP server=p:3128\r\nUse HTTPS=0\r\nHTTPS server=q:1\r\n");
    ktConnectionSettings opera;
    readOperaProxyFrom(opera, folder.path);
    EXPECT_EQ(opera.proxyAddress, L"p:3128");
    EXPECT_EQ(opera.proxyBypass, L"p:3128");
}

TEST(DetectProxy, TheModeDecidesWhatTheWebLayerGets)
{
    ktConnectionSettings settings;
    settings.proxy_mode = PROXY_CUSTOM;
    settings.proxyAddress = L"h:8080";
    settings.proxy_login = L"u";
    settings.proxy_pass = L"p";
    detectProxy(settings);
    EXPECT_TRUE(settings.proxyInUse);
    EXPECT_EQ(settings.proxyBypass, L"h:8080");
    EXPECT_EQ(g_handed.webList, L"h:8080");
    EXPECT_EQ(g_handed.webLogin, L"u");
    EXPECT_EQ(g_handed.webPassword, L"p");

    settings.proxyAddress.clear();
    detectProxy(settings);
    EXPECT_FALSE(settings.proxyInUse);
    EXPECT_EQ(g_handed.webLogin, L"");

    settings.proxy_mode = PROXY_SYSTEM;
    detectProxy(settings);
    EXPECT_EQ(settings.proxyAddress, L"sys:3128");
    EXPECT_TRUE(g_handed.urlmonProxy);

    settings.proxy_mode = 7;
    settings.proxyAddress = L"left:1";
    detectProxy(settings);
    EXPECT_EQ(settings.proxyAddress, L"");
    EXPECT_FALSE(settings.proxyInUse);
    EXPECT_FALSE(g_handed.urlmonProxy);
    EXPECT_EQ(g_handed.webList, L"");
}
