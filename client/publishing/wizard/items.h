// What the game-items wizard learns from the service: the title's name, tags and whether items may be changed, and
// the user's own items of the title. The readers run on a request's thread and touch no window; a reply nested
// deeper than the outside limit (xmldepth.h) is read as no reply.
#pragma once

#include "client/base/strings.h"

#include <atomic>
#include <utility>

// Lower-case language code to (short description, full description).
using ktItemDescriptions = ktMap<ktWString, std::pair<ktWString, ktWString>>;

// One of the user's items of the title, kept under its guid.
struct ktGameItem {
    ktWString title;
    ktWStringSet tags;
    ktItemDescriptions descriptions;
};

using ktGameItems = ktMap<ktWString, ktGameItem>;

// An XML title information: the name and the tags are taken together or not at all; `updatable` always.
void readTitleInfoReply(const ktByteBuffer& reply, ktWString& titleName, ktWStringSet& titleTags, bool& updatable);

// An item list, or the word EMPTY for none. `itemsPending` is cleared once the list is known, so that it is not asked
// again; the options are appended in the reply's order, and the first item read is kept as the one to select.
void readItemListReply(const ktByteBuffer& reply, ktGameItems& items, std::atomic<bool>& itemsPending,
                       ktWString& itemOptionsHtml, ktWString& selectedGuid, ktWString& selectedTitle,
                       bool& noExistingItems);

// The markup of one drop-down option and of one tag button; the texts come from other users and are escaped.
ktWString gameItemOptionHtml(const ktWString& guid, const ktWString& title);
ktWString gameItemTagButtonHtml(const ktWString& tag, bool checked);
