// The wizard's exchanges with the service: the title information and the item list, read on their requests'
// threads, and the upload and the deletion, which wait for their replies on the UI thread.
#include <windows.h>

#include "client/base/files/files.h"
#include "client/base/text/convert.h"
#include "client/base/text/format.h"
#include "client/base/text/localized.h"
#include "client/base/text/textutil.h"
#include "client/base/web/multipart.h"
#include "client/base/win/msgbox.h"
#include "client/publishing/upload/addresses.h"
#include "client/publishing/wizard/gameitems.h"
#include "client/publishing/wizard/items.h"
#include "client/system/settings/settings.h"
#include "client/ui/dom/dom.h"
#include "client/web/forms.h"
#include "client/web/hosts.h"
#include "client/web/results.h"
#include "client/web/web_client.h"

namespace {

// Far above any item a game makes; the upload holds the file in memory whole.
constexpr std::uint64_t kGameItemByteLimit = 64u << 20;

const char* const kTitleInfoPath = "game_items_title_info.php";
const char* const kItemListPath = "game_items_get.php";

} // namespace

void ktGameItemsDlg::requestTitleInfo()
{
    ktByteBuffer form;
    addFormString(form, "title_id", titleId, true);
    addFormString(form, "lang", getSettings().currentLanguage(), false);
    addFormInt(form, "user_id", getSettings().currentUserId(), false);
    titleInfoRequest = ktWebClient::instance().enqueueRequestEx(apiUrl(kTitleInfoPath).c_str(), form, this);
}

void ktGameItemsDlg::onReply(const ktString& url, const ktByteBuffer& reply)
{
    if (url == apiUrl(kItemListPath))
        readItemList(reply);
    else if (url == apiUrl(kTitleInfoPath))
        readTitleInfo(reply);
}

void ktGameItemsDlg::onFinish(const ktString& url)
{
    if (url == apiUrl(kTitleInfoPath))
        titleInfoRequest = nullptr;
    else if (url == apiUrl(kItemListPath)) {
        itemListRequest = nullptr;
        itemListRunning = false;
    }
}

void ktGameItemsDlg::readTitleInfo(const ktByteBuffer& reply)
{
    readTitleInfoReply(reply, titleName, titleTags, updatable);
    PostMessageW(window(), WM_KT_GAME_TITLE_INFO, 0, 0);
}

void ktGameItemsDlg::readItemList(const ktByteBuffer& reply)
{
    readItemListReply(reply, items, itemsPending, itemOptionsHtml, selectedGuid, selectedTitle, noExistingItems);
    PostMessageW(window(), WM_KT_GAME_ITEMS_LIST, 0, 0);
}

void ktGameItemsDlg::showProgress(bool running)
{
    setElementDisplayed(window(), "PROGRESS2"_id, running);
    setElementEnabled(window(), "STEP_2"_id, !running);
}

bool ktGameItemsDlg::uploadGameItem()
{
    showProgress(true);
    const ktItemDescriptions descriptions = collectCheckedDescriptions();
    const ktWStringSet tags = collectCheckedTags();
    ktWString guid;
    if (isUpdateSelected())
        getElementValue(window(), "EXISTING_ITEMS"_id, guid);
    ktWString title;
    getElementValue(window(), "TITLE"_id, title);

    bool accepted = false;
    ktByteBuffer content;
    // The file goes into the request whole: one larger than the service takes is refused before it is read.
    if (fileSize(itemFilePath) > kGameItemByteLimit) {
        showProgress(false);
        showWarningText(formatLocalizedText("GAME_ITEM_TOO_BIG_TEXT"_id, itemFilePath), "COULDNT_READ_FILE_CAPTION"_id,
                        MB_OK);
        return false;
    }
    if (readWholeFile(itemFilePath, content)) {
        ktByteBuffer body;
        const ktString boundary = startTitleForm(body, getSettings().credentials(), titleId);
        const char* b = boundary.c_str();
        if (!guid.empty())
            appendFormInt(body, "update", 1, b);
        else
            guid = newGuidText();
        appendFormWString(body, "guid", guid, b);
        appendFormWString(body, "title", title, b);
        for (const auto& [language, texts] : descriptions) {
            const ktString code = wideToUtf8(language);
            appendFormWString(body, formatString("desc[%s][short]", code.c_str()), texts.first, b);
            appendFormWString(body, formatString("desc[%s][full]", code.c_str()), texts.second, b);
        }
        // The service expects "tags" in every upload, empty when no tag is ticked.
        const ktString tagText = wideToUtf8(joinList(tags, ktWString(L",")));
        appendFormPart(body, "tags", tagText.data(), static_cast<std::uint32_t>(tagText.size()), nullptr, b);
        appendFormFile(body, "file", content, wideToUtf8(itemFilePath).c_str(), b);
        closeFormBody(body, b);

        ktByteBuffer reply;
        accepted =
            ktWebClient::instance().sendRequest(apiUrl("game_item_add.php").c_str(), &body, &reply, b, nullptr) &&
            !reply.empty() && getResultCode(terminatedBytes(reply)) == RESULT_DONE;
    }
    showProgress(false);
    return accepted;
}

bool ktGameItemsDlg::deleteGameItem()
{
    showProgress(true);
    ktWString guid;
    getElementValue(window(), "EXISTING_ITEMS"_id, guid);
    const ktCredentials credentials = getSettings().credentials();
    ktByteBuffer form;
    addFormCredentials(form, credentials.login.c_str(), credentials.password.c_str());
    addFormString(form, "guid", guid, false);
    ktByteBuffer reply;
    const bool removed =
        ktWebClient::instance().sendRequest(apiUrl("game_item_del.php").c_str(), &form, &reply, nullptr, nullptr) &&
        !reply.empty() && getResultCode(terminatedBytes(reply)) == RESULT_DONE;
    showProgress(false);
    return removed;
}
