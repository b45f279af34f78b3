// The small readers that every manifest shares: a named child's text decoded to UTF-16, a per-language element read
// into a map, and the test that a review id names a page of the review site. UI thread; no state.
#pragma once

#include "client/base/strings.h"

class TiXmlElement;

// Language code (bytes as written, compared byte by byte) to text.
using ktLanguageTexts = ktMap<ktString, ktWString>;

// TinyXML's white-space switch holds for the whole process, so the client sets it once, at its start: texts stay
// as written. The manifests rely on it (a description keeps its inner blanks and line breaks, which the service
// stores and games show again); the service's replies to games read the same either way where it matters, as an
// element of blanks has no text under both settings.
void keepXmlTextAsWritten();

// The text of the first child element of exactly that name, without the line breaks at its ends, decoded from UTF-8
// or from the ANSI code page. A missing child or one without text leaves `out` alone and gives !required.
bool getChildText(const TiXmlElement* parent, const char* name, bool utf8, ktWString& out, bool required);

// An element that holds only a text gives that text under the default language; one with child elements gives each
// child's text under the child's name. True when the map is not empty afterwards.
bool readLocalizedChildTexts(const TiXmlElement* parent, const char* name, bool utf8, const ktWString& defaultLanguage,
                             ktLanguageTexts& texts);

// The review site's address of a review id, and whether that page answers. An empty id is not looked up at all.
ktString reviewPageUrl(const ktWString& reviewId);
bool checkMetacriticLink(const ktWString& reviewId);
