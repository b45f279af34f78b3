#include "client/publishing/wizard/items.h"

#include "client/base/text/convert.h"
#include "client/base/text/format.h"
#include "client/base/text/html.h"
#include "client/base/text/textutil.h"
#include "client/base/text/xmldepth.h"
#include "client/web/results.h"

#include <tinyxml.h>

namespace {

ktWString fromUtf8(const char* text)
{
    return text ? utf8ToWide(text) : ktWString();
}

ktWStringSet commaList(const char* text)
{
    return splitToVector(fromUtf8(text), ktWString(L","));
}

// The reply as zero-terminated text, in a copy the caller owns.
ktByteBuffer terminatedCopy(const ktByteBuffer& reply)
{
    ktByteBuffer copy = reply;
    if (copy.empty() || copy.back() != 0)
        copy.push_back(0);
    return copy;
}

} // namespace

ktWString gameItemOptionHtml(const ktWString& guid, const ktWString& title)
{
    return formatWString(L"<option value='%s'>%s</option>", escapeHtmlText(guid).c_str(),
                         escapeHtmlText(title).c_str());
}

ktWString gameItemTagButtonHtml(const ktWString& tag, bool checked)
{
    return formatWString(L"<button type='checkbox' %s>%s</button> ", checked ? L"checked" : L"",
                         escapeHtmlText(tag).c_str());
}

void readTitleInfoReply(const ktByteBuffer& reply, ktWString& titleName, ktWStringSet& titleTags, bool& updatable)
{
    const ktByteBuffer text = terminatedCopy(reply);
    const char* bytes = reinterpret_cast<const char*>(text.data());
    if (getResultCode(bytes) == RESULT_NO_WORD && xmlNestingWithin(bytes)) {
        TiXmlDocument document;
        document.Parse(bytes, nullptr, TIXML_ENCODING_UTF8);
        if (const TiXmlElement* root = document.RootElement()) {
            const TiXmlElement* title = root->FirstChildElement("title");
            const TiXmlElement* tags = root->FirstChildElement("tags");
            updatable = root->FirstChildElement("updatable") != nullptr;
            if (title && tags && title->GetText() && *title->GetText() && tags->GetText() && *tags->GetText()) {
                titleName = fromUtf8(title->GetText());
                titleTags = commaList(tags->GetText());
            }
        }
    }
}

void readItemListReply(const ktByteBuffer& reply, ktGameItems& items, std::atomic<bool>& itemsPending,
                       ktWString& itemOptionsHtml, ktWString& selectedGuid, ktWString& selectedTitle,
                       bool& noExistingItems)
{
    const ktByteBuffer text = terminatedCopy(reply);
    const char* bytes = reinterpret_cast<const char*>(text.data());
    const std::uint32_t code = getResultCode(bytes);
    if (code != RESULT_NO_WORD) {
        if (code == RESULT_EMPTY)
            itemsPending = false;
        noExistingItems = true;
        return;
    }

    noExistingItems = false;
    TiXmlDocument document;
    if (xmlNestingWithin(bytes))
        document.Parse(bytes, nullptr, TIXML_ENCODING_UTF8);
    const TiXmlElement* root = document.RootElement();
    if (!root) {
        noExistingItems = true;
        return;
    }
    itemsPending = false;
    items.clear();
    for (const TiXmlElement* element = root->FirstChildElement("item"); element;
         element = element->NextSiblingElement()) {
        ktGameItem item;
        item.title = fromUtf8(element->Attribute("title"));
        const ktWString guid = fromUtf8(element->Attribute("guid"));
        if (const char* tags = element->Attribute("tags"))
            item.tags = commaList(tags);
        if (guid.empty() || item.title.empty())
            continue;
        if (selectedGuid.empty()) {
            selectedGuid = guid;
            selectedTitle = item.title;
        }
        itemOptionsHtml += gameItemOptionHtml(guid, item.title);
        for (const TiXmlElement* language = element->FirstChildElement(); language;
             language = language->NextSiblingElement()) {
            const TiXmlElement* shortText = language->FirstChildElement("short");
            const TiXmlElement* fullText = language->FirstChildElement("full");
            if (!shortText || !fullText)
                continue;
            const char* shortValue = shortText->GetText();
            const char* fullValue = fullText->GetText();
            if (!shortValue && !fullValue)
                continue;
            auto& entry = item.descriptions[ansiToWide(language->Value())];
            if (shortValue)
                entry.first = fromUtf8(shortValue);
            if (fullValue)
                entry.second = fromUtf8(fullValue);
        }
        // A guid listed twice keeps its later item; it is built in place rather than moved over the earlier one.
        items.erase(guid);
        items.emplace(guid, std::move(item));
    }
    if (items.empty())
        noExistingItems = true;
}
