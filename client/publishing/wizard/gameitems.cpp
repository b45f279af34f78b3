#include <windows.h>

#include "client/publishing/wizard/gameitems.h"

#include "client/base/text/convert.h"
#include "client/base/text/format.h"
#include "client/base/text/localized.h"
#include "client/base/text/texttable.h"
#include "client/base/text/textutil.h"
#include "client/base/win/msgbox.h"
#include "client/system/settings/settings.h"
#include "client/ui/dom/dom.h"
#include "client/web/forms.h"
#include "client/web/hosts.h"
#include "client/web/readers.h"
#include "client/web/results.h"
#include "client/web/web_client.h"

#include <cstdlib>

namespace {

// The elements whose texts the dialog base localizes when the window is made.
constexpr ktTextId kGameItemsDlgIds[] = {
    "OK"_id,
    "CANCEL"_id,
    "NEXT"_id,
    "PREV"_id,
    "GAME_ITEM_ACTION_DESC"_id,
    "GAME_ITEM_NEW"_id,
    "GAME_ITEM_UPDATE"_id,
    "GAME_ITEM_DELETE"_id,
    "SELECT_ITEM_DESC"_id,
    "TITLE_DESC"_id,
    "SHORT_DESCRIPTION_DESC"_id,
    "DESCRIPTION_DESC"_id,
    "TAGS2_DESC"_id,
    "LOADING_TITLE_ID_DATA_DESC"_id,
    "SHORT_DESCRIPTION_EN_DESC"_id,
    "SHORT_DESCRIPTION_FR_DESC"_id,
    "SHORT_DESCRIPTION_IT_DESC"_id,
    "SHORT_DESCRIPTION_DE_DESC"_id,
    "SHORT_DESCRIPTION_ES_DESC"_id,
    "SHORT_DESCRIPTION_RU_DESC"_id,
    "SHORT_DESCRIPTION_PL_DESC"_id,
    "DESCRIPTION_DE_DESC"_id,
    "DESCRIPTION_EN_DESC"_id,
    "DESCRIPTION_ES_DESC"_id,
    "DESCRIPTION_FR_DESC"_id,
    "DESCRIPTION_IT_DESC"_id,
    "DESCRIPTION_RU_DESC"_id,
    "DESCRIPTION_PL_DESC"_id,
    "LANG_DESCRIPTION_DESC"_id,
};
static_assert(std::size(kGameItemsDlgIds) == 29);

constexpr std::size_t kMostShortDescriptionBytes = 255;
constexpr ktTextId kNoFocus{0};

} // namespace

ktGameItemsDlg::ktGameItemsDlg(const ktWString& titleId, const ktWString& itemFilePath)
    : ktHTMLBasedDlg(kGameItemsDlgIds, static_cast<std::int32_t>(std::size(kGameItemsDlgIds)),
                     DLG_MODAL | DLG_BRING_TO_FRONT),
      titleId(titleId), itemFilePath(itemFilePath)
{}

ktGameItemsDlg::~ktGameItemsDlg() = default;

void ktGameItemsDlg::onInitDialog()
{
    requestTitleInfo();
}

void ktGameItemsDlg::onDestroyed()
{
    cancelPendingRequests();
}

void ktGameItemsDlg::cancelPendingRequests()
{
    // Requests are destroyed only by the web client's scheduler on this thread, so a handle taken here stays valid
    // for the cancel even when its thread has just ended.
    for (std::atomic<ktHttpRequest*>* handle : {&itemListRequest, &titleInfoRequest})
        if (ktHttpRequest* request = handle->exchange(nullptr))
            ktWebClient::instance().cancelRequest(request);
}

void ktGameItemsDlg::onAppMessage(UINT message, WPARAM, LPARAM)
{
    if (message == WM_KT_GAME_ITEMS_LIST)
        onItemListLoaded();
    else if (message == WM_KT_GAME_TITLE_INFO)
        onTitleInfoLoaded();
}

void ktGameItemsDlg::onButtonClick(ktTextId id)
{
    onGameItemsButton(id);
}

void ktGameItemsDlg::onGameItemsButton(ktTextId id)
{
    if (id == "CANCEL"_id) {
        endDialog(DLG_RESULT_CANCEL);
    } else if (id == "NEXT"_id) {
        if (currentStep < 2) {
            showWizardStep(+1);
        } else if (isDeleteSelected()) {
            if (deleteGameItem())
                endDialog(DLG_RESULT_OK);
        } else if (validateItemPage() && uploadGameItem()) {
            endDialog(DLG_RESULT_OK);
        }
    } else if (id == "PREV"_id) {
        showWizardStep(-1);
    }
}

bool ktGameItemsDlg::isDeleteSelected()
{
    return isElementChecked(window(), "GAME_ITEM_DELETE"_id);
}

bool ktGameItemsDlg::isUpdateSelected()
{
    return isElementChecked(window(), "GAME_ITEM_UPDATE"_id);
}

ktTextId ktGameItemsDlg::languageFieldId(const wchar_t* prefix, const ktWString& language)
{
    return computeTextId((ktWString(prefix) + toUpperText(language)).c_str());
}

ktTextId ktGameItemsDlg::shortDescriptionFieldId(const ktWString& language)
{
    return languageFieldId(L"SHORT_DESCRIPTION_", language);
}

ktTextId ktGameItemsDlg::descriptionFieldId(const ktWString& language)
{
    return languageFieldId(L"DESCRIPTION_", language);
}

void ktGameItemsDlg::onTitleInfoLoaded()
{
    SendMessageW(window(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(titleName.c_str()));
    setElementDisplayed(window(), "STEP_0"_id, false);
    setElementDisplayed(window(), "SCROLL_BTNS"_id, true);
    showWizardStep(0);
}

void ktGameItemsDlg::onItemListLoaded()
{
    const HWND dialog = window();
    setElementEnabled(dialog, "EXISTING_ITEMS"_id, true);
    setDropdownHtml(dialog, "EXISTING_ITEMS"_id, itemOptionsHtml);
    finishItemListLoading();

    setElementValue(dialog, "EXISTING_ITEMS"_id, selectedGuid);
    // Loaded here rather than through a selection event of the list, which the list's own behaviour may take.
    onSelectChanged("EXISTING_ITEMS"_id);

    if (noExistingItems) {
        // Without items the wizard falls back to a new item, and page 2 must look like one.
        setElementDisplayed(dialog, "UPD_ITEM_FRAME"_id, false);
        setElementChecked(dialog, "GAME_ITEM_UPDATE"_id, false);
        setElementChecked(dialog, "GAME_ITEM_DELETE"_id, false);
        setElementChecked(dialog, "GAME_ITEM_NEW"_id, true);
        setDetailsEditable(true);
        setElementText(dialog, "NEXT"_id, lookupText("PUBLISH"_id));
    } else {
        setElementDisplayed(dialog, "UPD_ITEM_FRAME"_id, true);
    }
}

void ktGameItemsDlg::finishItemListLoading()
{
    renderExistingItems();
    setElementDisplayed(window(), "PROGRESS"_id, false);
    refreshElement(window(), "UPD_ITEM_FRAME"_id);
    setElementEnabled(window(), "STEP_2"_id, true);
}

void ktGameItemsDlg::renderExistingItems()
{
    // Of several items with one title the one with the greatest guid stays.
    ktMap<ktWString, ktWString> byTitle;
    for (const auto& [guid, item] : items)
        byTitle[item.title] = guid;
    ktWString html;
    for (const auto& [title, guid] : byTitle)
        html += gameItemOptionHtml(guid, title);
    setDropdownHtml(window(), "EXISTING_ITEMS"_id, html);
}

int ktGameItemsDlg::checkKnownTitle(const ktWString& title, ktWString& guid)
{
    ktByteBuffer form;
    addFormString(form, "title", title, true);
    addFormString(form, "lang", ktWString(L"games_data"), false);
    addFormInt(form, "ext", 1, false);
    ktByteBuffer reply;
    if (!ktWebClient::instance().sendRequest(apiUrl("known_title.php").c_str(), &form, &reply, nullptr, nullptr) ||
        reply.empty())
        return 3;
    const char* text = terminatedBytes(reply);
    const std::uint32_t code = getResultCode(text);
    if (code == RESULT_DONE)
        return 0;
    if (code != RESULT_NO_WORD)
        return 3;
    ktNarrowWordList pieces;
    parseKnownTitles(text, pieces);
    if (pieces.size() < 2)
        return 3;
    guid = ansiToWide(pieces[0].c_str());
    const std::int64_t owner = std::strtoll(pieces[1].c_str(), nullptr, 10);
    return owner == getSettings().currentUserId() ? 1 : 2;
}

bool ktGameItemsDlg::validateItemPage()
{
    ktWString title;
    getElementValue(window(), "TITLE"_id, title);
    if (title.empty()) {
        warnByIdAndFocus("BLANK_TITLE_TEXT"_id, "BLANK_TITLE_CAPTION"_id, "TITLE"_id);
        return false;
    }

    ktWString knownGuid;
    switch (checkKnownTitle(title, knownGuid)) {
    case 1:
        if (!isUpdateSelected()) {
            const ktWString question = formatLocalizedText("TITLE_ALREADY_KNOWN_TEXT2"_id, title);
            if (askQuestionCustom(question, "TITLE_ALREADY_KNOWN_CAPTION"_id, "REWRITE"_id, std::nullopt, std::nullopt,
                                  MB_OKCANCEL) != IDOK)
                return false;
            selectItemForUpdate(knownGuid);
        }
        break;
    case 2:
        warnAndFocus(formatLocalizedText("TITLE_ALREADY_KNOWN_TEXT3"_id, title), "TITLE_ALREADY_KNOWN_CAPTION"_id,
                     "TITLE"_id);
        return false;
    case 3:
        return false;
    default:
        break;
    }

    const ktItemDescriptions descriptions = collectCheckedDescriptions();
    if (descriptions.empty()) {
        warnByIdAndFocus("NO_DESC_CHECKS_TEXT"_id, "NO_DESC_CHECKS_CAPTION"_id, kNoFocus);
        return false;
    }
    for (const auto& [language, texts] : descriptions) {
        const ktTextId shortField = shortDescriptionFieldId(language);
        if (texts.first.empty()) {
            showLanguageTab(language, false);
            warnByIdAndFocus("BLANK_SHORT_DESC_TEXT"_id, "BLANK_SHORT_DESC_CAPTION"_id, shortField);
            return false;
        }
        if (wideToUtf8(texts.first).size() > kMostShortDescriptionBytes) {
            showLanguageTab(language, false);
            warnByIdAndFocus("SHORT_DESC_TOO_LONG_TEXT"_id, "SHORT_DESC_TOO_LONG_CAPTION"_id, shortField);
            return false;
        }
        if (texts.second.empty()) {
            showLanguageTab(language, false);
            warnByIdAndFocus("BLANK_CONTENT_DESC_TEXT"_id, "BLANK_CONTENT_DESC_CAPTION"_id,
                             descriptionFieldId(language));
            return false;
        }
    }
    return true;
}

int runGameItemsDialog(HWND owner, const ktWString& titleId, const ktWString& itemFilePath)
{
    ktGameItemsDlg dialog(titleId, itemFilePath);
    const std::int32_t result = dialog.open(owner, ktWString(), ktWString(L"dlg_game_item.htm"));
    return result == DLG_RESULT_OK ? DLG_RESULT_OK : DLG_RESULT_CANCEL;
}
