// The game-items wizard: at a game's request the logged-in user publishes a file as an item of the game's title, or
// updates or deletes one of their items of that title. Page 0 waits for the title's data, page 1 asks for the action,
// page 2 holds the title, descriptions in up to seven languages and the tags. The window lives on the UI thread; the
// two asynchronous replies are read on their requests' threads, which fill the fields named beside the messages and
// post the message last.
#pragma once

#include <windows.h>

#include "client/base/strings.h"
#include "client/publishing/wizard/items.h"
#include "client/ui/dlg/htmldlg.h"
#include "client/web/http_request.h"

#include <atomic>
#include <cstdint>

// Posted by the reply readers to the dialog's own window, both parameters 0.
inline constexpr UINT WM_KT_GAME_ITEMS_LIST =
    0x800C; // items, itemOptionsHtml, selectedGuid, selectedTitle, noExistingItems
inline constexpr UINT WM_KT_GAME_TITLE_INFO = 0x800D; // titleName, titleTags, updatable

// The description languages, in the order of the page's tabs.
inline constexpr const wchar_t* kGameItemLanguages[] = {L"en", L"fr", L"it", L"de", L"es", L"ru", L"pl"};

class ktGameItemsDlg final : public ktHTMLBasedDlg, public ktWebReplyListener {
public:
    ktGameItemsDlg(const ktWString& titleId, const ktWString& itemFilePath);
    ~ktGameItemsDlg() override;

    // ---- Dialog base
    void onInitDialog() override;
    void onDestroyed() override;
    void onAppMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onButtonClick(ktTextId id) override;
    void onSelectChanged(ktTextId id) override;

    // ---- Reply listener, on the request's thread
    void onStart(const ktString& url) override {}
    void onReply(const ktString& url, const ktByteBuffer& reply) override;
    void onFinish(const ktString& url) override;
    ktProgressCallback progressCallback() override { return nullptr; }

    // ---- Buttons, validation and the UI-thread ends of the replies
    void onGameItemsButton(ktTextId id);
    bool isDeleteSelected();
    bool isUpdateSelected();
    bool validateItemPage();
    // 0 the title is free, 1 one of the user's own items has it (its guid in `guid`), 2 another user's item has it,
    // 3 no usable answer.
    int checkKnownTitle(const ktWString& title, ktWString& guid);
    static ktTextId languageFieldId(const wchar_t* prefix, const ktWString& language);
    static ktTextId shortDescriptionFieldId(const ktWString& language);
    static ktTextId descriptionFieldId(const ktWString& language);
    void onTitleInfoLoaded();
    void onItemListLoaded();
    void finishItemListLoading();
    void renderExistingItems();
    void cancelPendingRequests();

    // ---- Pages and page readers
    void showWizardStep(std::int32_t delta);
    void onWizardStepShown();
    void selectItemForUpdate(const ktWString& guid);
    void showLanguageTab(const ktWString& language, bool tick);
    ktItemDescriptions collectCheckedDescriptions();
    ktWStringSet collectCheckedTags();

    // ---- Page 2
    void requestGameItems();
    void renderTagButtons(const ktWStringSet* checked);
    void clearLanguageChecks();
    void setDetailsEditable(bool editable);

    // ---- Requests
    void requestTitleInfo();
    bool uploadGameItem();
    bool deleteGameItem();
    void readTitleInfo(const ktByteBuffer& reply);
    void readItemList(const ktByteBuffer& reply);

    ktWString titleId;
    ktWString itemFilePath;
    ktWString titleName;
    ktWStringSet titleTags;
    bool updatable = false;
    std::int32_t currentStep = 1;
    ktGameItems items;
    std::atomic<bool> itemsPending{true};
    ktWString itemOptionsHtml;
    ktWString selectedGuid;
    ktWString selectedTitle;
    bool noExistingItems = false;
    // Owned by the web client's queue; the dialog only cancels them. Cleared by the request's thread when it ends.
    std::atomic<ktHttpRequest*> itemListRequest{nullptr};
    // Set before the list request starts and cleared when it ends, so that its end can never come before its start.
    std::atomic<bool> itemListRunning{false};
    std::atomic<ktHttpRequest*> titleInfoRequest{nullptr};

private:
    void showProgress(bool running);
};

// The main window's share of a game's request: runs the wizard modally and gives its result, 1 after a publish or a
// delete, 2 otherwise.
int runGameItemsDialog(HWND owner, const ktWString& titleId, const ktWString& itemFilePath);
