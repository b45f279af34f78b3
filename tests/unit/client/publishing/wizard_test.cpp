// The game-items wizard on the real engine and its own page: the replies are handed to it as its request threads
// would, and each step is checked on the page. The steps run inside the dialog's modal loop, from a timer.
#include <winsock2.h>
#include <windows.h>

#include "boxwatch.h"

#include "client/base/text/texttable.h"
#include "client/publishing/wizard/gameitems.h"
#include "client/system/settings/settings.h"
#include "client/ui/dom/dom.h"
#include "client/ui/engine/adapter.h"
#include "client/ui/engine/binding.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

std::wstring wide(const ktWString& text)
{
    return std::wstring(text.c_str());
}

ktByteBuffer bytesOf(const std::string& text)
{
    return ktByteBuffer(text.begin(), text.end());
}

// The wizard, opened modally; `steps` run one per timer tick inside its loop, then it is closed.
class WizardRun {
public:
    explicit WizardRun(std::vector<std::function<void(ktGameItemsDlg&)>> steps) : m_steps(std::move(steps)) {}

    void run(ktGameItemsDlg& dialog)
    {
        s_run = this;
        m_dialog = &dialog;
        const UINT_PTR timer = SetTimer(nullptr, 0, 30, &WizardRun::tick);
        dialog.open(nullptr, ktWString(L"wizard"), ktWString(L"dlg_game_item.htm"));
        KillTimer(nullptr, timer);
        s_run = nullptr;
    }

private:
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD)
    {
        WizardRun* run = s_run;
        if (!run || !run->m_dialog->window() || run->m_busy)
            return;
        run->m_busy = true;
        if (run->m_next < run->m_steps.size())
            run->m_steps[run->m_next++](*run->m_dialog);
        else
            run->m_dialog->endDialog(DLG_RESULT_CANCEL);
        run->m_busy = false;
    }

    static inline WizardRun* s_run = nullptr;
    std::vector<std::function<void(ktGameItemsDlg&)>> m_steps;
    std::size_t m_next = 0;
    ktGameItemsDlg* m_dialog = nullptr;
    bool m_busy = false;
};

bool shown(ktGameItemsDlg& dialog, ktTextId id)
{
    return isElementVisible(dialog.window(), id);
}

ktWString valueOf(ktGameItemsDlg& dialog, ktTextId id)
{
    ktWString value;
    getElementValue(dialog.window(), id, value);
    return value;
}

ktWString textOf(ktGameItemsDlg& dialog, ktTextId id)
{
    LPWSTR text = nullptr;
    const ktHeldElement element(getElement(dialog.window(), id));
    if (!element || htmlApi().HTMLayoutGetElementInnerText16(element.get(), &text) != HLDOM_OK || !text)
        return {};
    return text;
}

bool enabled(ktGameItemsDlg& dialog, ktTextId id)
{
    const ktHeldElement element(getElement(dialog.window(), id));
    UINT state = 0;
    htmlApi().HTMLayoutGetElementState(element.get(), &state);
    return element && !(state & HL_STATE_DISABLED);
}

ktWString styleOf(ktGameItemsDlg& dialog, ktTextId id, const char* name)
{
    const ktHeldElement element(getElement(dialog.window(), id));
    LPCWSTR value = nullptr;
    if (!element || htmlApi().HTMLayoutGetStyleAttribute(element.get(), name, &value) != HLDOM_OK || !value)
        return {};
    return value;
}

// The first page's choice of deleting an item, and Next.
void chooseDelete(ktGameItemsDlg& dialog)
{
    setElementChecked(dialog.window(), "GAME_ITEM_NEW"_id, false);
    setElementChecked(dialog.window(), "GAME_ITEM_DELETE"_id, true);
    dialog.onGameItemsButton("NEXT"_id);
}

// The title information as the reply thread would have stored it, then its message.
void titleInfoArrives(ktGameItemsDlg& dialog, const char* xml)
{
    dialog.readTitleInfo(bytesOf(xml));
}

const char* const kTitleInfo =
    "<title_info><title>Harrow</title><tags>maps,&lt;b&gt;&amp;'x</tags><updatable/></title_info>";

const char* const kItemList =
    "<items><item guid='G-2' title='Marsh &lt;roads&gt;' tags='maps'><de><short>Kurz</short><full>Lang</full></de>"
    "<en><short>Short</short><full>Long</full></en></item>"
    "<item guid='G-1' title=\"Tom's ferry\"><ru><short>S</short><full>F</full></ru></item></items>";

class WizardTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(loadHtmlEngine());
        loadTextTable(L"en_locale");
        getSettings().setInterfaceLanguage(L"en");
    }
};

} // namespace

TEST_F(WizardTest, TitleInformationOpensTheFirstPage)
{
    ktGameItemsDlg dialog(L"HRW", L"C:\\items\\map.zip");
    WizardRun({
                  [](ktGameItemsDlg& d) {
                      EXPECT_TRUE(shown(d, "STEP_0"_id));
                      EXPECT_FALSE(shown(d, "STEP_1"_id));
                      titleInfoArrives(d, "<title_info><title>Harrow</title><tags>a</tags></title_info>");
                  },
                  [](ktGameItemsDlg& d) {
                      wchar_t caption[64] = {};
                      GetWindowTextW(d.window(), caption, 64);
                      EXPECT_EQ(std::wstring(caption), L"Harrow");
                      EXPECT_FALSE(shown(d, "STEP_0"_id));
                      EXPECT_TRUE(shown(d, "STEP_1"_id));
                      EXPECT_TRUE(shown(d, "SCROLL_BTNS"_id));
                      EXPECT_FALSE(enabled(d, "PREV"_id));
                      EXPECT_FALSE(shown(d, "GAME_ITEM_UPDATE"_id)) << "not updatable: only a new item";
                      EXPECT_FALSE(shown(d, "GAME_ITEM_DELETE"_id));
                      d.showWizardStep(-1);
                      EXPECT_EQ(d.currentStep, 1);
                  },
              })
        .run(dialog);
}

TEST_F(WizardTest, NewItemPageWithEscapedTagsAndTheInterfaceLanguage)
{
    ktGameItemsDlg dialog(L"HRW", L"C:\\items\\map.zip");
    WizardRun({
                  [](ktGameItemsDlg& d) { titleInfoArrives(d, kTitleInfo); },
                  [](ktGameItemsDlg& d) { d.onGameItemsButton("NEXT"_id); },
                  [](ktGameItemsDlg& d) {
                      EXPECT_EQ(d.currentStep, 2);
                      EXPECT_TRUE(shown(d, "STEP_2"_id));
                      EXPECT_FALSE(shown(d, "UPD_ITEM_FRAME"_id));
                      EXPECT_EQ(wide(textOf(d, "NEXT"_id)), L"Publish");
                      EXPECT_TRUE(isElementChecked(d.window(), "CHECK_EN"_id));
                      EXPECT_EQ(d.itemListRequest.load(), nullptr) << "a new item needs no list";
                      const ktWString tags = textOf(d, "TAGS_LIST"_id);
                      EXPECT_NE(wide(tags).find(L"<b>&'x"), std::wstring::npos) << "shown as text, not markup";
                      const ktWStringSet none = d.collectCheckedTags();
                      EXPECT_TRUE(none.empty());
                      d.onGameItemsButton("PREV"_id);
                  },
                  [](ktGameItemsDlg& d) {
                      EXPECT_EQ(d.currentStep, 1);
                      EXPECT_EQ(wide(textOf(d, "NEXT"_id)), L"Next >>");
                  },
              })
        .run(dialog);
}

TEST_F(WizardTest, ItemListFillsThePageOnceAndEscapesTitles)
{
    ktGameItemsDlg dialog(L"HRW", L"C:\\items\\map.zip");
    WizardRun({
                  [](ktGameItemsDlg& d) { titleInfoArrives(d, kTitleInfo); },
                  [](ktGameItemsDlg& d) {
                      setElementChecked(d.window(), "GAME_ITEM_NEW"_id, false);
                      setElementChecked(d.window(), "GAME_ITEM_UPDATE"_id, true);
                      d.onGameItemsButton("NEXT"_id);
                  },
                  [](ktGameItemsDlg& d) {
                      EXPECT_TRUE(shown(d, "PROGRESS"_id));
                      EXPECT_FALSE(enabled(d, "STEP_2"_id));
                      // The test has no service, so the request fails on its own thread; once it has ended, the
                      // page is told that one runs, and Back and Next must send no second one.
                      const DWORD until = GetTickCount() + 60000;
                      while (d.itemListRunning && GetTickCount() < until)
                          Sleep(20);
                      ASSERT_FALSE(d.itemListRunning) << "the list request never ended";
                      d.itemListRunning = true;
                      d.onGameItemsButton("PREV"_id);
                      d.onGameItemsButton("NEXT"_id);
                      EXPECT_EQ(d.itemListRequest.load(), nullptr) << "no second request while one runs";
                      d.itemListRunning = false;
                      d.readItemList(bytesOf(kItemList));
                  },
                  [](ktGameItemsDlg& d) {
                      EXPECT_TRUE(enabled(d, "STEP_2"_id));
                      EXPECT_TRUE(shown(d, "UPD_ITEM_FRAME"_id));
                      EXPECT_FALSE(shown(d, "PROGRESS"_id));
                      EXPECT_EQ(wide(valueOf(d, "EXISTING_ITEMS"_id)), L"G-2");
                      EXPECT_EQ(wide(valueOf(d, "TITLE"_id)), L"Marsh <roads>");
                      EXPECT_TRUE(isElementChecked(d.window(), "CHECK_DE"_id));
                      EXPECT_TRUE(isElementChecked(d.window(), "CHECK_EN"_id));
                      EXPECT_FALSE(isElementChecked(d.window(), "CHECK_RU"_id));
                      EXPECT_EQ(wide(valueOf(d, "SHORT_DESCRIPTION_DE"_id)), L"Kurz");
                      const ktItemDescriptions descriptions = d.collectCheckedDescriptions();
                      ASSERT_EQ(descriptions.size(), 2u);
                      EXPECT_EQ(wide(descriptions.begin()->first), L"de");
                      const ktWStringSet tags = d.collectCheckedTags();
                      ASSERT_EQ(tags.size(), 1u);
                      EXPECT_EQ(wide(*tags.begin()), L"maps");

                      setElementValue(d.window(), "EXISTING_ITEMS"_id, L"G-1");
                      d.onSelectChanged("EXISTING_ITEMS"_id);
                      EXPECT_EQ(wide(valueOf(d, "TITLE"_id)), L"Tom's ferry");
                      EXPECT_TRUE(isElementChecked(d.window(), "CHECK_RU"_id));
                      EXPECT_FALSE(isElementChecked(d.window(), "CHECK_DE"_id));
                  },
              })
        .run(dialog);
}

TEST_F(WizardTest, DeleteWithoutItemsFallsBackToAnEditableNewItem)
{
    ktGameItemsDlg dialog(L"HRW", L"C:\\items\\map.zip");
    WizardRun({
                  [](ktGameItemsDlg& d) { titleInfoArrives(d, kTitleInfo); },
                  chooseDelete,
                  [](ktGameItemsDlg& d) {
                      EXPECT_EQ(wide(textOf(d, "NEXT"_id)), L"Delete");
                      EXPECT_FALSE(enabled(d, "TITLE"_id));
                      d.readItemList(bytesOf("EMPTY"));
                  },
                  [](ktGameItemsDlg& d) {
                      EXPECT_TRUE(isElementChecked(d.window(), "GAME_ITEM_NEW"_id));
                      EXPECT_FALSE(d.isDeleteSelected());
                      EXPECT_FALSE(shown(d, "UPD_ITEM_FRAME"_id));
                      EXPECT_TRUE(enabled(d, "TITLE"_id));
                      EXPECT_TRUE(enabled(d, "SHORT_DESCRIPTION_EN"_id));
                      EXPECT_EQ(wide(textOf(d, "NEXT"_id)), L"Publish");
                      EXPECT_FALSE(d.itemsPending) << "EMPTY is an answer: the list is not asked again";
                  },
              })
        .run(dialog);
}

// An item shown for deletion cannot be changed, but its language boxes still show which descriptions it has.
TEST_F(WizardTest, DeletePageTicksTheItemsLanguagesOnDisabledBoxes)
{
    ktGameItemsDlg dialog(L"HRW", L"C:\\items\\map.zip");
    WizardRun({
                  [](ktGameItemsDlg& d) { titleInfoArrives(d, kTitleInfo); },
                  chooseDelete,
                  [](ktGameItemsDlg& d) { d.readItemList(bytesOf(kItemList)); },
                  [](ktGameItemsDlg& d) {
                      EXPECT_EQ(wide(valueOf(d, "EXISTING_ITEMS"_id)), L"G-2");
                      for (const auto& [id, ticked] : {std::pair{"CHECK_EN"_id, true}, std::pair{"CHECK_DE"_id, true},
                                                       std::pair{"CHECK_RU"_id, false}}) {
                          EXPECT_FALSE(enabled(d, id));
                          EXPECT_EQ(isElementChecked(d.window(), id), ticked);
                          const std::wstring image = wide(styleOf(d, id, "background-image"));
                          EXPECT_EQ(image.find(L"checkbox01") != std::wstring::npos, ticked) << image;
                      }
                  },
              })
        .run(dialog);
}

TEST_F(WizardTest, PageChecksNameTheFieldAtFault)
{
    ktGameItemsDlg dialog(L"HRW", L"C:\\items\\map.zip");
    ktBoxWatcher watcher;
    WizardRun({
                  [](ktGameItemsDlg& d) { titleInfoArrives(d, kTitleInfo); },
                  [](ktGameItemsDlg& d) { d.onGameItemsButton("NEXT"_id); },
                  [](ktGameItemsDlg& d) {
                      EXPECT_FALSE(d.validateItemPage());
                      d.selectItemForUpdate(L"G-9");
                      EXPECT_TRUE(d.isUpdateSelected());
                      EXPECT_EQ(wide(valueOf(d, "EXISTING_ITEMS"_id)), L"G-9");
                  },
              })
        .run(dialog);
    const auto boxes = watcher.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, wide(lookupText("BLANK_TITLE_TEXT"_id)));
    EXPECT_EQ(boxes[0].caption, wide(lookupText("BLANK_TITLE_CAPTION"_id)));
}
