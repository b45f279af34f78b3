#include "client/web/news.h"

#include <tinyxml.h>

#include "client/base/text/convert.h"
#include "client/base/threads/mainthread.h"
#include "client/system/settings/integration.h"
#include "client/system/settings/settings.h"
#include "client/web/hosts.h"
#include "client/web/messages.h"
#include "client/web/results.h"
#include "client/web/web_client.h"

#include <memory>

namespace {

const char* childText(const TiXmlElement& entry, const char* name)
{
    const TiXmlElement* child = entry.FirstChildElement(name);
    const char* text = child ? child->GetText() : nullptr;
    return text && *text ? text : nullptr;
}

} // namespace

ktNewsList* parseNewsReply(const char* reply)
{
    if (!reply)
        return nullptr;
    TiXmlDocument document;
    document.Parse(reply, nullptr, TIXML_ENCODING_UNKNOWN);
    if (document.Error())
        return nullptr;
    const TiXmlElement* root = document.RootElement();
    if (!root)
        return nullptr;
    std::unique_ptr<ktNewsList> list;
    for (const TiXmlElement* entry = root->FirstChildElement(); entry; entry = entry->NextSiblingElement()) {
        const char* id = childText(*entry, "id");
        const char* html = childText(*entry, "html");
        const char* url = childText(*entry, "url");
        if (!id || !html || !url)
            continue;
        if (!list)
            list = std::make_unique<ktNewsList>();
        list->items.push_back(ktNewsItem{utf8ToWide(id), utf8ToWide(html), utf8ToWide(url)});
    }
    return list.release();
}

void fetchNews(const ktFormParams& form, bool isUpdates)
{
    ktByteBuffer reply;
    if (!ktWebClient::instance().sendRequest(apiUrl("/get_news.php").c_str(), &form, &reply, nullptr, nullptr))
        return;
    const char* text = terminatedBytes(reply);
    if (getResultCode(text) != RESULT_NO_WORD)
        return;
    std::unique_ptr<ktNewsList> list(parseNewsReply(text));
    if (!list)
        return;
    const HWND window = mainWindowHandle();
    // A posted list belongs to the main window.
    if (window && PostMessageW(window, WM_KT_SHOW_NEWS, isUpdates ? 1 : 0, reinterpret_cast<LPARAM>(list.get())))
        static_cast<void>(list.release());
}

std::uint32_t fetchNewsTask(void*)
{
    const ktCredentials credentials = getSettings().credentials();
    ktFormParams form;
    addFormCredentials(form, credentials.login.c_str(), credentials.password.c_str());
    for (const ktWString& id : loadReadNews())
        addFormString(form, "ignore[]", id, false);
    addFormInt(form, "interface", 2, false);
    fetchNews(form, false);
    return 0;
}

std::uint32_t fetchItemNewsTask(void* argument)
{
    std::unique_ptr<ktItemNewsRequest> request(static_cast<ktItemNewsRequest*>(argument));
    if (!request)
        return 0;
    const ktCredentials credentials = getSettings().credentials();
    ktFormParams form;
    addFormCredentials(form, credentials.login.c_str(), credentials.password.c_str());
    addFormString(form, "guid", ktWString(request->guid.c_str()), false);
    const ktWString version(request->version.c_str());
    addFormString(form, "version", version.empty() ? ktWString(L"-") : version, false);
    request.reset();
    addFormInt(form, "interface", 2, false);
    fetchNews(form, true);
    return 0;
}
