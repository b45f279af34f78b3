// What the chat window does to its page "dlg_chat.htm": the tab strip, the chat areas, the lists, the input and
// the status line. The real page works through the HTML engine; the unit tests keep a model of it. A target's
// elements carry ids made of a fixed prefix and the target ("CHAT_TAB_" + target and so on), which go only into
// attribute values and texts, never into a selector. UI thread.
#pragma once

#include <windows.h>

#include "client/base/strings.h"
#include "client/base/text/textid.h"
#include "platform/html/include/htmlayout.h"

#include <cstdint>

// The panel name of the template tab, which is current until the first tab is activated.
inline constexpr const wchar_t* kTemplateTabTarget = L"HIDDEN";

class ktChatPage {
public:
    virtual ~ktChatPage() = default;

    // ---- Tabs: one header in the strip and one body per target, in the order of creation.
    virtual bool hasTab(const ktWString& target) = 0;
    // Clones the template header and body for the target and appends them; the new tab is still closed. Its close
    // button gets the id given.
    virtual void createTab(const ktWString& target, const ktWString& closeButtonId) = 0;
    // Open or closed ("hidden" on the header and the body; a closing header loses its transition).
    virtual void setTabOpen(const ktWString& target, bool open) = 0;
    virtual bool isTabOpen(const ktWString& target) = 0;
    // Makes the target's header current, which the tabs behaviour reports as an expanded panel. An unknown target
    // sends the switch with the container as its source.
    virtual void activateTab(const ktWString& target) = 0;
    // Gives the header the attribute "selected", with which the tabs behaviour starts on it.
    virtual void markTabSelected(const ktWString& target) = 0;
    // The target of the current header (kTemplateTabTarget for the template); empty when none is current.
    virtual ktWString currentTab() = 0;
    // The targets of all headers except the template, in strip order.
    virtual ktWStringList tabTargets() = 0;
    virtual void setTabUnread(const ktWString& target, bool unread) = 0;
    // True when the strip has room left over after the scroll box and every shown header.
    virtual bool tabsFit() = 0;
    virtual void setTabScroll(bool shown, bool leftEnabled, bool rightEnabled) = 0;
    // Scrolls the strip sideways so that the target's header shows whole beside the scroll buttons.
    virtual void scrollTabIntoView(const ktWString& target) = 0;

    // ---- Chat areas: appends a line to "CHAT_AREA_" + target, keeping at most `limit` lines.
    virtual bool appendLine(const ktWString& target, const ktWString& html, std::uint32_t limit) = 0;
    // Takes the two buttons of the invitation out of its line.
    virtual void removeInvitationButtons(std::uint32_t invitation) = 0;

    // ---- Lists: the rows of a list element, changed one at a time.
    virtual std::size_t rowCount(ktTextId list) = 0;
    // Puts the row's markup before the row at the index, or after the last when the index is the count.
    virtual void insertRow(ktTextId list, std::size_t index, const ktWString& html) = 0;
    virtual void replaceRow(ktTextId list, std::size_t index, const ktWString& html) = 0;
    virtual void removeRow(ktTextId list, std::size_t index) = 0;

    // ---- Elements by the id of their id text.
    virtual void setEnabled(ktTextId id, bool enabled) = 0;
    virtual void setHtml(ktTextId id, const ktWString& html) = 0;
    virtual void clearText(ktTextId id) = 0;
    virtual ktWString value(ktTextId id) = 0;
    virtual void setValue(ktTextId id, const ktWString& value) = 0;
    virtual void setAttribute(ktTextId id, const char* name, const ktWString& value) = 0;
    virtual void focus(ktTextId id) = 0;
    virtual bool focusIsButton() = 0;
    // The text of an element that an event named, such as a line's "NICK".
    virtual ktWString elementText(HELEMENT element) = 0;
    // Whether the element's id is exactly that text: an event names the element by the ktTextId of its id, which an
    // id made of outside text could share.
    virtual bool elementHasId(HELEMENT element, const wchar_t* id) = 0;

    // ---- The input field "CHAT_TEXT".
    virtual ktWString inputText() = 0;
    virtual void setInputText(const ktWString& text) = 0;
    // The smaller end of the input's selection; -1 when it cannot be read.
    virtual std::int32_t inputCaret() = 0;

    // ---- The window.
    // The title bar's text, the window's own and the page's.
    virtual void setCaption(const ktWString& caption) = 0;
    virtual void setText(ktTextId id, const ktWString& text) = 0;
    virtual bool isWindowVisible() = 0;
    virtual void hideWindow() = 0;
};
