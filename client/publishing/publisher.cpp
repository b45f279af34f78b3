#include <windows.h>

#include "client/publishing/publisher.h"

#include "client/base/files/files.h"
#include "client/base/text/convert.h"
#include "client/base/text/format.h"
#include "client/base/text/localized.h"
#include "client/base/text/texttable.h"
#include "client/base/text/textutil.h"
#include "client/base/text/xmldepth.h"
#include "client/base/threads/mainthread.h"
#include "client/base/win/clipboard.h"
#include "client/base/win/msgbox.h"
#include "client/publishing/manifest/item.h"
#include "client/publishing/manifest/rewrite.h"
#include "client/publishing/upload/newitem.h"
#include "client/publishing/upload/run.h"
#include "client/publishing/upload/update.h"
#include "client/web/forms.h"
#include "client/web/host.h"
#include "client/web/hosts.h"
#include "client/web/paths.h"
#include "client/web/results.h"
#include "client/web/web_client.h"

#include <share.h>

#include <cstdio>
#include <cstring>

namespace {

const ktItemServices kServices{&checkRootOnService, &checkMetacriticLink};
// The outcome of an item that was published only in part, after its own message: the run stops, without success.
const wchar_t* const kToldAlready = L"!";
// The line breaks that recording one guid adds to the manifest.
constexpr int kGuidLines = 2;

std::uint32_t childIndexOf(const TiXmlElement* root, const TiXmlElement* element)
{
    std::uint32_t index = 0;
    for (const TiXmlElement* child = root->FirstChildElement(); child && child != element;
         child = child->NextSiblingElement())
        ++index;
    return index;
}

void reportFailedItem(const TiXmlElement* element, bool utf8, const ktWString& outcome)
{
    if (outcome == kToldAlready)
        return;
    if (outcome == L"-") {
        ktWString title;
        getChildText(element, "title", utf8, title, false);
        showErrorText(formatLocalizedText("ADD_CONTENT_ERROR_TEXT"_id, title), "ADD_CONTENT_ERROR_CAPTION"_id, MB_OK);
    } else {
        showErrorText(outcome, "XML_ERROR_CAPTION"_id, MB_OK);
    }
}

ktWString recordedList(const ktRecordedItems& recorded)
{
    ktWString list;
    for (const ktRecordedItem& item : recorded)
        list += formatWString(L"%s: %s\n", item.title.c_str(), item.guid.c_str());
    return list;
}

} // namespace

ktWString manifestErrorMessage(const TiXmlDocument& document)
{
    // TinyXML counts its rows and columns from 1 already.
    return lookupText("XML_ERROR_TEXT"_id) +
           formatWString(L"\n\nLine %i, column %i\n%S", document.ErrorRow(), document.ErrorCol(), document.ErrorDesc());
}

namespace {

void refuseManifest(const ktWString& detail)
{
    showErrorText(lookupText("XML_ERROR_TEXT"_id) + L"\n\n" + detail, "XML_ERROR_CAPTION"_id, MB_OK);
}

// The first node that the parser could not make out (a "<" before something that starts no name, a "<!" that is
// no comment): the record keeping and the parser could disagree about where elements lie around it.
const TiXmlNode* firstUnknownNode(const TiXmlNode* node)
{
    for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling()) {
        if (child->ToUnknown())
            return child;
        if (const TiXmlNode* inside = firstUnknownNode(child))
            return inside;
    }
    return nullptr;
}

} // namespace

bool loadManifestFile(const ktWString& path, TiXmlDocument& document, ktString& text)
{
    ktWString folder;
    ktWString name;
    splitFolderAndName(path, folder, name);
    setCurrentFolder(folder.c_str());

    ktByteBuffer bytes;
    if (!readWholeFile(path, bytes)) {
        showError("XML_ERROR_TEXT"_id, "XML_ERROR_CAPTION"_id, MB_OK);
        return false;
    }
    const auto* first = reinterpret_cast<const char*>(bytes.data());
    text.assign(first, bytes.empty() ? 0 : strnlen(first, bytes.size()));
    // The new guids are written into these bytes: everything after a zero byte would be lost.
    if (text.size() != bytes.size()) {
        refuseManifest(formatWString(L"Line %i\nThe file holds a zero byte.", manifestLineOf(text, text.size())));
        return false;
    }
    if (!xmlNestingWithin(std::string_view(text.data(), text.size()))) {
        refuseManifest(formatWString(L"Elements are nested deeper than %i levels.", kOutsideXmlDepthLimit));
        return false;
    }

    std::FILE* file = _wfsopen(path.c_str(), L"rb", _SH_DENYNO);
    if (!file)
        return false;
    document.LoadFile(file, TIXML_DEFAULT_ENCODING);
    std::fclose(file);
    if (document.Error()) {
        showErrorText(manifestErrorMessage(document), "XML_ERROR_CAPTION"_id, MB_OK);
        return false;
    }
    if (const TiXmlNode* unknown = firstUnknownNode(&document)) {
        refuseManifest(formatWString(L"Line %i, column %i\nUnknown markup: <%S>", unknown->Row(), unknown->Column(),
                                     unknown->Value()));
        return false;
    }
    return true;
}

bool checkManifestEncoding(const TiXmlDocument& document)
{
    for (const TiXmlNode* node = document.FirstChild(); node; node = node->NextSibling()) {
        if (const TiXmlDeclaration* declaration = node->ToDeclaration()) {
            ktString encoding = declaration->Encoding() ? declaration->Encoding() : "";
            for (char& c : encoding)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
            return encoding == "utf-8";
        }
    }
    return false;
}

ktWString checkRootOnService(const ktWString& rootName, const ktWString& guid)
{
    ktByteBuffer form;
    addFormString(form, "root", rootName, true);
    addFormString(form, "guid", guid, false);
    ktByteBuffer reply;
    if (!ktWebClient::instance().sendRequest(apiUrl("check_root.php").c_str(), &form, &reply, nullptr, nullptr) ||
        reply.empty())
        return {};
    switch (getResultCode(terminatedBytes(reply))) {
    case RESULT_DONE:
        return {};
    case RESULT_DUPLICATED:
        return formatLocalizedText("XML_ROOT_DUPLICATED_ERROR"_id, rootName);
    case RESULT_WRONG:
        return formatLocalizedText("XML_ROOT_SYMBOLS_ERROR"_id, rootName);
    default:
        return L"-";
    }
}

ktWString publishManifestItem(const TiXmlElement* element, std::uint32_t childIndex, bool utf8, ktString& text,
                              bool& modified, ktRecordedItems& recorded)
{
    ktManifestItem item;
    ktWString guid;
    const ktWString outcome = readManifestItem(element, utf8, kServices, guid, item);
    if (!outcome.empty())
        return outcome;

    // A step that has told the user what went wrong is followed by no second message blaming the server.
    bool toldAlready = false;
    const auto outcomeOf = [&toldAlready](bool published) {
        return toldAlready ? ktWString(kToldAlready) : (published ? ktWString() : ktWString(L"-"));
    };
    if (!guid.empty())
        return outcomeOf(publishItemUpdate(guid, item, toldAlready));

    ktWString newGuid;
    if (!publishNewItem(item, newGuid, toldAlready))
        return outcomeOf(false);
    if (isGuidText(newGuid)) {
        // Found by the parser's own name and line as well as by its place, or not written at all: a guid written
        // into another element would make the next run overwrite that one with this item's data. Each guid written
        // before this one moved the element down by the two lines it took.
        const int line = element->Row() + kGuidLines * static_cast<int>(recorded.size());
        recorded.push_back({item.title, newGuid});
        if (!commentOutManifestPath(childIndex, newGuid, text, modified, element->Value(), line))
            return formatLocalizedText("XML_WRITE_ERROR_TEXT"_id, recordedList(recorded));
    }
    return outcomeOf(true);
}

bool publishManifestItems(const TiXmlElement* root, bool utf8, ktString& text, bool& modified,
                          ktRecordedItems& recorded)
{
    for (const TiXmlElement* element = root->FirstChildElement("item"); element;
         element = element->NextSiblingElement()) {
        // A close that arrived through a progress window ends the run quietly.
        if (isClientClosing())
            return false;
        const ktWString outcome =
            publishManifestItem(element, childIndexOf(root, element), utf8, text, modified, recorded);
        if (!outcome.empty()) {
            if (!isClientClosing())
                reportFailedItem(element, utf8, outcome);
            return false;
        }
    }
    return true;
}

void publishManifestFile(const ktWString& path, ktManifestWork work)
{
    TiXmlDocument document;
    ktString text;
    if (!loadManifestFile(path, document, text))
        return;
    const TiXmlElement* root = document.RootElement();
    if (!root)
        return;
    if (work(path, root, checkManifestEncoding(document), text))
        showInfo("XML_PPROCESSED_TEXT"_id, "XML_PPROCESSED_CAPTION"_id, MB_OK);
}

void runManifestCommand(ktManifestWork work)
{
    const ktPublishingRun run;
    if (!run.started())
        return;
    const ktWString path =
        showOpenFileDialog(mainWindowHandle(), "SELECT_FILE_CAPTION"_id, "OPEN_BATCH_MASK"_id, L"xml");
    if (!path.empty())
        publishManifestFile(path, work);
}

bool publishItemsOfManifest(const ktWString& path, const TiXmlElement* root, bool utf8, ktString& text)
{
    bool modified = false;
    ktRecordedItems recorded;
    const bool published = publishManifestItems(root, utf8, text, modified, recorded);
    // The new guids are saved before anything says the run went well; without them the next run would publish
    // those items again.
    if (modified && !saveManifestText(path, text)) {
        showErrorText(formatLocalizedText("XML_WRITE_ERROR_TEXT"_id, recordedList(recorded)),
                      "XML_WRITE_ERROR_CAPTION"_id, MB_OK);
        return false;
    }
    return published;
}

void publishItemsCommand(ktApplication*)
{
    runManifestCommand(&publishItemsOfManifest);
}
