#include "client/ui/dialogs/news.h"

#include "client/base/win/clipboard.h"
#include "client/base/win/msgbox.h"
#include "client/ui/dom/dom.h"
#include "client/ui/host.h"
#include "client/ui/text/counts.h"
#include "client/web/links.h"

#include <shellapi.h>

#include <cwchar>

namespace {

constexpr ktTextId kNewsTexts[] = {"CLOSE"_id, "GO_BACK"_id, "GO_FORVARD"_id, "OPEN_IN_CAT"_id, "COPY_LINK"_id};

} // namespace

bool isOpenableLink(const ktWString& url)
{
    static const wchar_t* const kSchemes[] = {L"http://", L"https://", L"mailto:", L"kestra:", L"ktchat:"};
    for (const wchar_t* scheme : kSchemes) {
        const std::size_t length = std::wcslen(scheme);
        if (url.size() > length && _wcsnicmp(url.c_str(), scheme, length) == 0)
            return true;
    }
    return false;
}

ktNewsDlg::ktNewsDlg(ktNewsList* newsList, ktTextId captionId)
    : ktHTMLBasedDlg(kNewsTexts, static_cast<std::int32_t>(std::size(kNewsTexts)), DLG_BRING_TO_FRONT),
      m_newsList(newsList), m_current(newsList->items.begin()), m_captionId(captionId)
{}

ktNewsDlg::~ktNewsDlg()
{
    delete m_newsList;
}

ktWString ktNewsDlg::captionText() const
{
    return formatLocaleText2(m_captionId, m_position, static_cast<std::int32_t>(m_newsList->items.size()));
}

void ktNewsDlg::showItem()
{
    // The item's HTML comes from the service and is shown as the service made it.
    setElementHtml(window(), "BROWSER"_id, m_current->html);
    setElementScrollPos(window(), "BROWSER"_id);
}

void ktNewsDlg::updateButtons()
{
    setElementEnabled(window(), "GO_BACK"_id, m_current != m_newsList->items.begin());
    setElementEnabled(window(), "GO_FORVARD"_id, std::next(m_current) != m_newsList->items.end());
}

void ktNewsDlg::onInitDialog()
{
    showItem();
    updateButtons();
    // The keyboard starts on the paging, not on a link of the item.
    focusElement(window(), std::next(m_current) != m_newsList->items.end() ? "GO_FORVARD"_id : "CLOSE"_id);
}

void ktNewsDlg::navigate(bool forward)
{
    if (forward && std::next(m_current) != m_newsList->items.end()) {
        ++m_current;
        ++m_position;
    } else if (!forward && m_current != m_newsList->items.begin()) {
        --m_current;
        --m_position;
    } else {
        return;
    }
    showItem();
    updateButtons();
    setElementText(window(), "DLG_CAPTION"_id, captionText());
}

void ktNewsDlg::onButtonClick(ktTextId id)
{
    if (id == "GO_BACK"_id) {
        navigate(false);
    } else if (id == "GO_FORVARD"_id) {
        navigate(true);
    } else if (id == "OPEN_IN_CAT"_id) {
        // The address comes from the service: only a web or mail link goes to the shell.
        if (isOpenableLink(m_current->url))
            openUrlWithShell(nullptr, m_current->url.c_str(), nullptr, SW_SHOW);
        if (m_newsList->items.size() == 1)
            closeAndMarkRead(DLG_RESULT_OK);
    } else if (id == "COPY_LINK"_id) {
        copyTextToClipboard(m_current->url.c_str(), static_cast<int>(m_current->url.size()));
        showInfo("LINK_COPIED_TEXT"_id, "LINK_COPIED_CAPTION"_id, 0);
    } else if (id == "CLOSE"_id) {
        closeAndMarkRead(DLG_RESULT_CANCEL);
    }
}

void ktNewsDlg::closeAndMarkRead(std::int32_t code)
{
    ktWStringList ids;
    for (const ktNewsItem& item : m_newsList->items)
        ids.push_back(item.id);
    uiSettings().markNewsRead(ids);
    // The window goes here, and the dialog with it: nothing of it is used afterwards.
    endDialog(code);
}

void ktNewsDlg::onDestroyed()
{
    delete this;
}

ktNewsDlg* showNewsWindow(ktNewsList* newsList, bool updates)
{
    if (!newsList || newsList->items.empty()) {
        delete newsList;
        return nullptr;
    }
    auto* dialog = new ktNewsDlg(newsList, updates ? "CAPTION_UPDATES"_id : "CAPTION_NEWS"_id);
    if (dialog->open(nullptr, dialog->captionText(), ktWString(L"dlg_news.htm")) == DLG_RESULT_FAILED &&
        !dialog->window()) {
        delete dialog;
        return nullptr;
    }
    return dialog;
}
