// The wizard's page switching and the readers and writers of page 2's controls.
#include <windows.h>

#include "client/base/text/format.h"
#include "client/base/text/texttable.h"
#include "client/base/text/textutil.h"
#include "client/publishing/wizard/gameitems.h"
#include "client/system/settings/settings.h"
#include "client/ui/dom/dom.h"
#include "client/ui/engine/adapter.h"
#include "client/ui/engine/binding.h"
#include "client/web/forms.h"
#include "client/web/hosts.h"
#include "client/web/web_client.h"

namespace {

constexpr std::size_t kCheckPrefixLength = 6; // "CHECK_"

ktWString innerTextOf(HELEMENT element)
{
    LPWSTR text = nullptr;
    if (htmlApi().HTMLayoutGetElementInnerText16(element, &text) != HLDOM_OK || !text)
        return {};
    return text;
}

ktWString attributeOf(HELEMENT element, const char* name)
{
    LPCWSTR value = nullptr;
    if (htmlApi().HTMLayoutGetAttributeByName(element, name, &value) != HLDOM_OK || !value)
        return {};
    return value;
}

} // namespace

void ktGameItemsDlg::showWizardStep(std::int32_t delta)
{
    std::int32_t step = currentStep + delta;
    step = step > 2 ? 2 : (step < 1 ? 1 : step);
    currentStep = step;
    ktTextId shown{};
    for (std::int32_t n = 1; n <= 2; ++n) {
        const ktTextId page = computeTextId(formatWString(L"STEP_%d", n).c_str());
        setElementDisplayed(window(), page, false);
        if (n == step)
            shown = page;
    }
    onWizardStepShown();
    setElementDisplayed(window(), shown, true);
    setElementEnabled(window(), "PREV"_id, step != 1);
    focusFirstControlIn(window(), shown);
}

void ktGameItemsDlg::onWizardStepShown()
{
    if (currentStep == 1) {
        setElementText(window(), "NEXT"_id, lookupText("NEXT"_id));
        if (!updatable) {
            setElementDisplayed(window(), "GAME_ITEM_UPDATE"_id, false);
            setElementDisplayed(window(), "GAME_ITEM_DELETE"_id, false);
        }
    } else {
        requestGameItems();
    }
}

void ktGameItemsDlg::selectItemForUpdate(const ktWString& guid)
{
    const HWND dialog = window();
    if (isUpdateSelected() && items.find(guid) != items.end()) {
        setElementValue(dialog, "EXISTING_ITEMS"_id, guid);
        return;
    }
    setDropdownHtml(dialog, "EXISTING_ITEMS"_id, gameItemOptionHtml(guid, guid));
    setElementChecked(dialog, "GAME_ITEM_UPDATE"_id, true);
    setElementChecked(dialog, "GAME_ITEM_NEW"_id, false);
    // The page now updates that item: its list shows it, and a disabled list would not take the value.
    setElementDisplayed(dialog, "UPD_ITEM_FRAME"_id, true);
    setElementEnabled(dialog, "EXISTING_ITEMS"_id, true);
    setElementValue(dialog, "EXISTING_ITEMS"_id, guid);
}

void ktGameItemsDlg::showLanguageTab(const ktWString& language, bool tick)
{
    const HWND dialog = window();
    const ktHeldElement tabs(getElement(dialog, "DESCRIPTIONS"_id));
    const ktHeldElement head(getElement(dialog, languageFieldId(L"DESC_", language)));
    if (tabs) {
        BOOL handled = FALSE;
        htmlApi().HTMLayoutSendEvent(tabs.get(), HL_ACTIVATE_CHILD, head ? head.get() : tabs.get(), 0, &handled);
    }
    if (tick)
        setElementChecked(dialog, languageFieldId(L"CHECK_", getSettings().language), true);
}

ktItemDescriptions ktGameItemsDlg::collectCheckedDescriptions()
{
    ktItemDescriptions descriptions;
    const HWND dialog = window();
    const ktHeldElement tabs(getElement(dialog, "DESCRIPTIONS"_id));
    if (!tabs)
        return descriptions;
    for (HELEMENT box : selectElements(dialog, "input[type=checkbox]:checked", tabs.get())) {
        const ktWString id = attributeOf(box, "id");
        if (id.size() <= kCheckPrefixLength)
            continue;
        const ktWString language = toLowerText(id.substr(kCheckPrefixLength));
        ktWString shortText;
        ktWString fullText;
        getElementValue(dialog, shortDescriptionFieldId(language), shortText);
        getElementValue(dialog, descriptionFieldId(language), fullText);
        descriptions[language] = {shortText, fullText};
    }
    return descriptions;
}

ktWStringSet ktGameItemsDlg::collectCheckedTags()
{
    ktWStringSet tags;
    const HWND dialog = window();
    const ktHeldElement list(getElement(dialog, "TAGS_LIST"_id));
    if (!list)
        return tags;
    for (HELEMENT button : selectElements(dialog, "button[type=checkbox]:checked", list.get())) {
        ktWString text = innerTextOf(button);
        if (!text.empty())
            tags.insert(std::move(text));
    }
    return tags;
}

void ktGameItemsDlg::renderTagButtons(const ktWStringSet* checked)
{
    ktWString html;
    for (const ktWString& tag : titleTags)
        html += gameItemTagButtonHtml(tag, checked && checked->find(tag) != checked->end());
    setElementDisplayed(window(), "TAGS"_id, true);
    setElementHtml(window(), "TAGS_LIST"_id, html);
}

void ktGameItemsDlg::clearLanguageChecks()
{
    for (const wchar_t* language : kGameItemLanguages)
        setElementChecked(window(), languageFieldId(L"CHECK_", language), false);
}

void ktGameItemsDlg::setDetailsEditable(bool editable)
{
    const HWND dialog = window();
    setElementEnabled(dialog, "TITLE"_id, editable);
    for (const wchar_t* language : kGameItemLanguages) {
        setElementEnabled(dialog, languageFieldId(L"CHECK_", language), editable);
        setElementEnabled(dialog, shortDescriptionFieldId(language), editable);
        setElementEnabled(dialog, descriptionFieldId(language), editable);
    }
    setElementEnabled(dialog, "TAGS_LIST"_id, editable);
}

void ktGameItemsDlg::requestGameItems()
{
    const HWND dialog = window();
    const bool update = isUpdateSelected();
    const bool remove = isDeleteSelected();
    setElementDisplayed(dialog, "UPD_ITEM_FRAME"_id, update || remove);
    setElementEnabled(dialog, "EXISTING_ITEMS"_id, false);
    if (!titleTags.empty())
        renderTagButtons(nullptr);
    else
        setElementDisplayed(dialog, "TAGS"_id, false);
    setElementText(dialog, "NEXT"_id, lookupText(remove ? "DO_DELETE"_id : "PUBLISH"_id));
    clearLanguageChecks();
    showLanguageTab(getSettings().language, true);
    setDetailsEditable(!remove);
    if (!update && !remove)
        return;

    if (!itemsPending) {
        onItemListLoaded();
        return;
    }
    setElementDisplayed(dialog, "PROGRESS"_id, true);
    setElementEnabled(dialog, "STEP_2"_id, false);
    // One list request at a time: a second one would lose the first one's handle and let two readers fill `items`.
    if (itemListRunning.exchange(true))
        return;
    const ktCredentials credentials = getSettings().credentials();
    ktByteBuffer form;
    addFormCredentials(form, credentials.login.c_str(), credentials.password.c_str());
    addFormString(form, "title_id", titleId, false);
    ktHttpRequest* request = ktWebClient::instance().enqueueRequestEx(apiUrl("game_items_get.php").c_str(), form, this);
    itemListRequest = request;
    // The request may have ended on its thread before its handle was kept: an ended request leaves none.
    if (!itemListRunning)
        itemListRequest.compare_exchange_strong(request, nullptr);
}

void ktGameItemsDlg::onSelectChanged(ktTextId id)
{
    if (id != "EXISTING_ITEMS"_id)
        return;
    const HWND dialog = window();
    ktWString guid;
    if (!getElementValue(dialog, "EXISTING_ITEMS"_id, guid))
        return;
    const ktGameItem& item = items[guid];
    setElementValue(dialog, "TITLE"_id, item.title);
    clearLanguageChecks();
    ktWString first;
    for (const auto& [language, texts] : item.descriptions) {
        if (first.empty())
            first = language;
        setElementChecked(dialog, languageFieldId(L"CHECK_", language), true);
        setElementValue(dialog, shortDescriptionFieldId(language), texts.first);
        setElementValue(dialog, descriptionFieldId(language), texts.second);
    }
    renderTagButtons(&item.tags);
    if (!first.empty())
        showLanguageTab(first, false);
}
