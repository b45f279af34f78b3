#include <windows.h>

#include "client/publishing/publisher.h"

#include "client/base/files/files.h"
#include "client/base/text/convert.h"
#include "client/base/text/format.h"
#include "client/base/text/localized.h"
#include "client/base/text/texttable.h"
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

bool openManifestFile(ktWString& path, TiXmlDocument& document, ktString& text)
{
    path = showOpenFileDialog(mainWindowHandle(), "SELECT_FILE_CAPTION"_id, "OPEN_BATCH_MASK"_id, L"xml");
    return !path.empty() && loadManifestFile(path, document, text);
}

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

    std::FILE* file = _wfsopen(path.c_str(), L"rb", _SH_DENYNO);
    if (!file)
        return false;
    document.LoadFile(file, TIXML_DEFAULT_ENCODING);
    std::fclose(file);
    if (document.Error()) {
        showErrorText(manifestErrorMessage(document), "XML_ERROR_CAPTION"_id, MB_OK);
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

    if (!guid.empty())
        return publishItemUpdate(guid, item) ? ktWString() : ktWString(L"-");

    ktWString newGuid;
    if (!publishNewItem(item, newGuid))
        return L"-";
    if (isGuidText(newGuid)) {
        commentOutManifestPath(childIndex, newGuid, text, modified);
        recorded.push_back({item.title, newGuid});
    }
    return {};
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
