/*
 * Turns one manifest element into a checked record: readManifestItem reads the child elements in a
 * fixed order, checks them as it goes and stops at the first failure, whose message it returns.
 * Later steps rest on earlier ones: the language prefix keys the plain descriptions, the guid goes
 * to the root check, and the program path is tested against the root folder. The helpers above it
 * build the messages for missing or wrong tags and compare texts, languages and lists. The file
 * checks take relative paths against the current folder, so that must be set before the call.
 */
#include "client/publishing/manifest/item.h"

#include "client/base/files/files.h"
#include "client/base/files/images.h"
#include "client/base/text/convert.h"
#include "client/base/text/format.h"
#include "client/base/text/localized.h"
#include "client/base/text/texttable.h"
#include "client/base/text/textutil.h"
#include "client/publishing/manifest/filechecks.h"

#include <tinyxml.h>

namespace {

// Counted in UTF-8 bytes, not characters: 512 Latin letters just fit, while 300 Cyrillic ones take
// 600 bytes and are refused.
constexpr std::size_t kMostKeywordBytes = 512;

const wchar_t* const kItemClasses[] = {L"main",  L"addon", L"patch",        L"tool", L"ost",
                                       L"video", L"demo",  L"subscription", L"album"};
const wchar_t* const kPreorderKinds[] = {L"none", L"once", L"always"};

ktWString lostTag(const char* name)
{
    return formatLocalizedText("XML_TAG_LOST_TEXT"_id, ansiToWide(name));
}

ktWString wrongTag(const char* name)
{
    return formatLocalizedText("XML_WRONG_TAG_TEXT"_id, ansiToWide(name));
}

bool hasChild(const TiXmlElement* element, const char* name)
{
    return element->FirstChildElement(name) != nullptr;
}

template <std::size_t Count>
bool isOneOfNoCase(const ktWString& text, const wchar_t* const (&values)[Count])
{
    for (const wchar_t* value : values)
        if (equalsNoCase(text.c_str(), value))
            return true;
    return false;
}

// Compares the keys only, never the texts. The size test comes first because the loop watches just
// the left iterator; with equal sizes the right one cannot run past its end. A description in en
// and ru beside a short one in en alone fails.
bool sameLanguages(const ktLanguageTexts& a, const ktLanguageTexts& b)
{
    if (a.size() != b.size())
        return false;
    for (auto left = a.begin(), right = b.begin(); left != a.end(); ++left, ++right)
        if (left->first != right->first)
            return false;
    return true;
}

// Takes the text by value, so the caller's string keeps its signs. The pieces go in list order:
// with "$", " " and "%", the text "$ 10 %" becomes " 10 %", then "10%", then "10".
ktWString withoutAll(ktWString text, std::initializer_list<const wchar_t*> pieces)
{
    for (const wchar_t* piece : pieces)
        replaceAll(text, piece, L"");
    return text;
}

} // namespace

ktWString readManifestItem(const TiXmlElement* element, bool utf8, const ktItemServices& services, ktWString& guid,
                           ktManifestItem& record)
{
    // Everything is gathered in a local record, so a failed check leaves the caller's `record` as
    // it was. `guid` is the exception: it is already overwritten by then.
    ktManifestItem item;
    const auto optional = [&](const char* name, ktWString& out) { getChildText(element, name, utf8, out, false); };
    // The extra test for empty matters: a child holding nothing but line breaks is found and
    // trimmed to an empty text, which getChildText still reports as success.
    const auto required = [&](const char* name, ktWString& out) {
        return getChildText(element, name, utf8, out, true) && !out.empty();
    };

    // Cleared first because getChildText leaves its output alone when the child is missing; a guid
    // from an earlier item would otherwise survive.
    guid.clear();
    optional("guid", guid);
    if (!required("title", item.title))
        return lostTag("title");
    if (!required("lang", item.lang))
        return lostTag("lang");
    // At most the first two characters of `lang`: "en-US" gives "en". It becomes the key for a
    // description written as plain text without language children.
    const ktWString defaultLanguage(item.lang, 0, item.lang.size() < 2 ? item.lang.size() : 2);

    if (!readLocalizedChildTexts(element, "description", utf8, defaultLanguage, item.descriptions))
        return lostTag("description");
    if (!readLocalizedChildTexts(element, "short_description", utf8, defaultLanguage, item.shortDescriptions))
        return lostTag("short_description");
    // Both maps must hold the same set of languages, whether the keys came from child names or
    // from the default language.
    if (!sameLanguages(item.descriptions, item.shortDescriptions))
        return lookupText("XML_WRONG_LANGS_TEXT"_id);

    optional("tags", item.tags);
    optional("areas", item.areas);
    optional("restrict_areas", item.restrictAreas);
    if (!required("category", item.category))
        return lostTag("category");
    optional("chat_nick", item.chatNick);
    optional("purchase_type", item.purchaseType);
    optional("additional", item.additional);

    // The comparison is exact, case included, and a value outside these four passes without a
    // further check. For "mobile" each read makes a new GUID, so reading the same item twice gives
    // two different ones.
    if (item.additional == L"mobile") {
        item.addGuid = newGuidText();
    } else if (item.additional == L"archive") {
        if (!required("archive_password", item.archivePassword))
            return lostTag("archive_password");
    } else if (item.additional == L"trial") {
        if (!required("trial_installer_guid", item.addGuid))
            return lostTag("trial_installer_guid");
    } else if (item.additional == L"subscription") {
        if (!required("subscription_days", item.subscriptionDays))
            return lostTag("subscription_days");
    }

    optional("icon", item.icon);
    if (!item.icon.empty()) {
        const ktImageCheck icon = checkImage120x75(item.icon.c_str());
        if (icon == IMAGE_TOO_MANY_BYTES)
            return formatLocalizedText("PICTURE_TOO_BIG_TEXT"_id, item.icon);
        if (icon != IMAGE_OK)
            return lookupText("XML_WRONG_ICON_ERROR_TEXT"_id);
    }

    optional("price", item.price);
    // Only a copy loses its "$" for the test: "$4.99" is checked as "4.99" and stored as written.
    // An absent price passes.
    if (!item.price.empty() && !isPositiveNumberText(withoutAll(item.price, {L"$"}).c_str()))
        return lookupText("XML_WRONG_PRICE_ERROR_TEXT"_id);

    optional("procurement", item.procurement);
    if (!item.procurement.empty() &&
        !isPositiveNumberText(withoutAll(item.procurement, {L"$", L" ", L"%", L"\u0088", L"eur"}).c_str()))
        return lookupText("XML_WRONG_PROCUREMENT_ERROR_TEXT"_id);

    optional("reporting", item.reporting);
    if (!item.reporting.empty() && item.reporting != L"common" && item.reporting != L"ignore")
        return wrongTag("reporting");

    optional("keywords", item.keywords);
    if (wideToUtf8(item.keywords).size() > kMostKeywordBytes)
        return lookupText("XML_KEYWORDS_TOO_LONG_TEXT"_id);

    // Only an element counts: a <path> inside a comment is no child element.
    if (hasChild(element, "path"))
        return lookupText("XML_PATH_TAG_TEXT"_id);

    ktWString root;
    optional("root", root);
    // For "content/game/" the path becomes "content\game" and the name "game". Slashes are
    // converted first, so that the trailing one and the last separator are found whichever way
    // they were written.
    if (!root.empty()) {
        replaceAll(root, L"/", L"\\");
        if (root.back() == L'\\')
            root.pop_back();
        item.rootPath = root;
        const std::size_t slash = root.rfind(L'\\');
        item.rootName = slash == ktWString::npos ? root : ktWString(root, slash + 1);

        // The name is checked before the folder is looked for on disk, so its outcome wins when
        // both would fail. Without a callback the name is accepted; a non-empty outcome, "-"
        // included, is passed on unchanged.
        ktWString outcome = services.checkRoot ? services.checkRoot(item.rootName, guid) : ktWString();
        if (!outcome.empty())
            return outcome;
        if (!isDirectory(item.rootPath))
            return lookupText("XML_WRONG_PATH_ERROR_TEXT"_id);
        // Read only when there is a root, so an `execute` without content is ignored. With a root
        // but no `execute`, the empty path passes the check.
        optional("execute", item.execute);
        if (!isInsideFolder(item.rootPath, item.execute))
            return lookupText("XML_WRONG_EXEC_ERROR_TEXT"_id);
    }

    // Presence alone sets these flags; the text is not read, so <hidden>0</hidden> still hides the
    // item.
    item.upload = hasChild(element, "upload");
    item.multipurchase = hasChild(element, "multipurchase");
    item.hidden = hasChild(element, "hidden");
    item.publisherCatalog = hasChild(element, "publisher_catalog");

    optional("project", item.project);
    if (item.project.empty())
        optional("project_guid", item.projectGuid);
    optional("version", item.version);

    // Matched without regard to case but stored as written, so "Patch" passes and stays "Patch";
    // code that compares it later must allow for that. The same goes for `preorder`.
    optional("class", item.itemClass);
    if (!item.itemClass.empty() && !isOneOfNoCase(item.itemClass, kItemClasses))
        return wrongTag("class");

    optional("preorder", item.preorder);
    if (item.preorder.empty())
        item.preorder = L"none";
    if (!isOneOfNoCase(item.preorder, kPreorderKinds))
        return wrongTag("preorder");

    optional("eula", item.eula);
    optional("metascore_id", item.metascoreId);
    // Unlike the root check, a missing callback refuses here: a non-empty id is accepted only when
    // the callback confirms it.
    if (!item.metascoreId.empty() && !(services.checkReviewLink && services.checkReviewLink(item.metascoreId)))
        return wrongTag("metascore_id");

    if (const TiXmlElement* screenshots = element->FirstChildElement("screenshots")) {
        // The order is that of the arguments to collectScreenshots below; the two must change
        // together.
        const char* const parts[] = {"previews_folder", "previews_mask", "screenshots_folder", "screenshots_mask"};
        ktWString texts[4];
        bool anyPart = false;
        for (int i = 0; i < 4; ++i) {
            // Tests for the element, not its text: a lone empty <previews_folder/> counts as a
            // part, so it does not ask for removal. Both folders are then empty, and
            // collectScreenshots succeeds with empty lists.
            anyPart = anyPart || hasChild(screenshots, parts[i]);
            getChildText(screenshots, parts[i], utf8, texts[i], false);
        }
        if (!anyPart) {
            item.removeScreenshots = true;
        } else if (!collectScreenshots(texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), texts[3].c_str(),
                                       item.previewFiles, item.screenshotFiles)) {
            return lookupText("XML_WRONG_SCREENSHOTS_ERROR_TEXT"_id);
        }
    }

    if (const TiXmlElement* previews = element->FirstChildElement("mp3_preview")) {
        // An `mp3_preview` without `folder` asks for the old previews to be removed, while leaving
        // out the whole element sets neither the flag nor the list.
        if (!hasChild(previews, "folder")) {
            item.removeMp3Previews = true;
        } else {
            ktWString folder;
            getChildText(previews, "folder", utf8, folder, false);
            if (!collectMp3Previews(folder.c_str(), item.mp3Files))
                return lookupText("XML_MP3_PREVIEW_ERROR_TEXT"_id);
        }
    }

    // Copied: with the strings' own allocator a move assignment may allocate, and a move must not throw.
    record = item;
    return {};
}
