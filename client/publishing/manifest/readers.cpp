#include "client/publishing/manifest/readers.h"

#include "client/base/text/convert.h"
#include "client/web/hosts.h"
#include "client/web/proxy_options.h"

#include <tinyxml.h>

#include <cstring>

namespace {

bool isLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

// The review site is the site's own "review" section.
const wchar_t* const kReviewSection = L"/review/";

} // namespace

void keepXmlTextAsWritten()
{
    TiXmlBase::SetCondenseWhiteSpace(false);
}

bool getChildText(const TiXmlElement* parent, const char* name, bool utf8, ktWString& out, bool required)
{
    const TiXmlElement* child = parent ? parent->FirstChildElement(name) : nullptr;
    const char* text = child ? child->GetText() : nullptr;
    if (!text || !*text)
        return !required;
    const char* end = text + std::strlen(text);
    while (text < end && isLineBreak(*text))
        ++text;
    while (end > text && isLineBreak(end[-1]))
        --end;
    const ktString trimmed(text, static_cast<std::size_t>(end - text));
    out = utf8 ? utf8ToWide(trimmed) : ansiToWide(trimmed.c_str());
    return true;
}

bool readLocalizedChildTexts(const TiXmlElement* parent, const char* name, bool utf8, const ktWString& defaultLanguage,
                             ktLanguageTexts& texts)
{
    texts.clear();
    const TiXmlElement* element = parent ? parent->FirstChildElement(name) : nullptr;
    if (!element)
        return false;
    const TiXmlElement* language = element->FirstChildElement();
    if (!language) {
        ktWString text;
        if (getChildText(parent, name, utf8, text, true))
            texts[wideToAnsi(defaultLanguage.c_str())] = text;
        return !texts.empty();
    }
    for (; language; language = language->NextSiblingElement()) {
        ktWString text;
        // A second child of the same name reads the first one's text again, as the lookup is by name.
        if (getChildText(element, language->Value(), utf8, text, true))
            texts[ktString(language->Value())] = text;
    }
    return !texts.empty();
}

ktString reviewPageUrl(const ktWString& reviewId)
{
    ktWString address = kestraHosts().site;
    while (!address.empty() && address.back() == L'/')
        address.pop_back();
    address += kReviewSection;
    address += reviewId.c_str() + (!reviewId.empty() && reviewId[0] == L'/' ? 1 : 0);
    return wideToAnsi(address.c_str());
}

bool checkMetacriticLink(const ktWString& reviewId)
{
    // An absent id needs no page; asking the site anyway would refuse every item while the site is away.
    if (reviewId.empty())
        return true;
    return openUrlStatus(reviewPageUrl(reviewId).c_str());
}
