#include "client/web/news.h"

#include <tinyxml.h>

#include "client/base/text/convert.h"
#include "client/base/text/xmldepth.h"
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
    if (!reply || !xmlNestingWithin(reply))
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
    if (postRecordTo(window, WM_KT_SHOW_NEWS, isUpdates ? 1 : 0, list.get()))
        static_cast<void>(list.release());
}

std::uint32_t fetchNewsTask(void*)
{
    ktCredentials credentials = getSettings().credentials();
    ktFormParams form;
    const ktWipeWhenDone wipe(credentials.password, form);
    addFormCredentials(form, credentials.login.c_str(), credentials.password.c_str());
    for (const ktWString& id : loadReadNews())
        addFormString(form, "ignore[]", id, false);
    addFormInt(form, "interface", 2, false);
    fetchNews(form, false);
    return 0;
}

ktFormParams buildItemNewsForm(const wchar_t* login, const wchar_t* password, const ktItemNewsRequest& request)
{
    ktFormParams form;
    addFormCredentials(form, login, password);
    // An empty text is sent as "-", for the guid as for the version.
    const auto orDash = [](const ktWString& text) { return text.empty() ? ktWString(L"-") : text; };
    addFormString(form, "guid", orDash(request.guid), false);
    addFormString(form, "version", orDash(request.version), false);
    addFormInt(form, "interface", 2, false);
    return form;
}

std::uint32_t fetchItemNewsTask(void* argument)
{
    std::unique_ptr<ktItemNewsRequest> request(static_cast<ktItemNewsRequest*>(argument));
    if (!request)
        return 0;
    ktCredentials credentials = getSettings().credentials();
    ktFormParams form = buildItemNewsForm(credentials.login.c_str(), credentials.password.c_str(), *request);
    const ktWipeWhenDone wipe(credentials.password, form);
    request.reset();
    fetchNews(form, true);
    return 0;
}
