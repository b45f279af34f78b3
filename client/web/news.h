// The news the user has not read yet, and the update notes of one game item. Fetched on a worker task; the list
// travels to the main window in WM_KT_SHOW_NEWS, whose receiver owns it.
#pragma once

#include "client/base/strings.h"
#include "client/web/forms.h"

#include <cstdint>
#include <list>

struct ktNewsItem {
    ktWString id;
    ktWString html;
    ktWString url;
};

struct ktNewsList {
    std::list<ktNewsItem, ktAllocator<ktNewsItem>> items;
    size_t count() const { return items.size(); }
};

struct ktItemNewsRequest {
    ktWString guid;
    ktWString version; // may be empty
};

// The task of the user's news after a login; the argument is not used.
std::uint32_t fetchNewsTask(void* unused);
// The form of one item's notes: the credentials, "guid", "version" ("-" for an empty one) and "interface".
ktFormParams buildItemNewsForm(const wchar_t* login, const wchar_t* password, const ktItemNewsRequest& request);
// A game's request for one item's notes; takes a heap ktItemNewsRequest and deletes it.
std::uint32_t fetchItemNewsTask(void* request);
// Posts the form and hands any complete entries to the main window.
void fetchNews(const ktFormParams& form, bool isUpdates);

// The complete entries of a news reply (XML: any root, one child element per entry with "id", "html" and "url");
// null when there is none.
ktNewsList* parseNewsReply(const char* reply);
