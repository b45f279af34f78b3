// The news window: the items of one fetch, paged one at a time, opened in the browser or copied as a link. Closing
// it records every item as read. It owns itself and its list, and deletes both when its window goes.
#pragma once

#include "client/ui/dlg/htmldlg.h"
#include "client/web/news.h"

class ktNewsDlg : public ktHTMLBasedDlg {
public:
    // Takes the list, which holds at least one item.
    ktNewsDlg(ktNewsList* newsList, ktTextId captionId);
    ~ktNewsDlg() override;

    void onInitDialog() override;
    void onDestroyed() override;
    void onButtonClick(ktTextId id) override;

    // The caption for the item at `position`, as the window shows it.
    ktWString captionText() const;
    std::int32_t position() const { return m_position; }

private:
    void showItem();
    void updateButtons();
    void navigate(bool forward);
    void closeAndMarkRead(std::int32_t code);

    ktNewsList* m_newsList;
    decltype(ktNewsList::items)::iterator m_current;
    std::int32_t m_position = 1;
    ktTextId m_captionId;
};

// True for the addresses the client hands to the shell: web, mail and its own schemes.
bool isOpenableLink(const ktWString& url);

// Opens a news window for a fetched list, modeless and without owner.
ktNewsDlg* showNewsWindow(ktNewsList* newsList, bool updates);
