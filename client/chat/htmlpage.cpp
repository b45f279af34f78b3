/*
 * Carries out the chat dialog's requests on the page's HTMLayout elements. A conversation is a
 * header in the tab strip and a body among the tabs, both cloned from hidden templates and found
 * again through ids built from the target's name. Closing a tab only marks the pair as hidden, so
 * its content is there when it opens again. The window is asked from the dialog on each use, as it
 * may not exist: page changes are then dropped and queries return a default. The name of the first
 * header in view is remembered between calls, and tabsFit relies on the class that
 * scrollTabIntoView puts on the headers before it.
 */
#include "client/chat/htmlpage.h"

#include "client/base/text/convert.h"
#include "client/chat/lines.h"

#include "client/ui/dlg/htmldlg.h"
#include "client/ui/dom/dom.h"
#include "client/ui/engine/adapter.h"
#include "client/ui/engine/registry.h"

#include <cwchar>
#include <string>

namespace {

// An index beyond the number of children makes HTMLayoutInsertElement append.
constexpr UINT kAppendLast = 0x7FFFFFFF;
constexpr std::size_t kPanelPrefixLength = 5; // "CHAT_"

ktHtmlLayoutApi& api()
{
    return htmlApi();
}

bool ok(HLDOM_RESULT result)
{
    return result == HLDOM_OK;
}

// Returning TRUE stops HTMLayout's enumeration, so the first match is the one kept.
BOOL CALLBACK keepFirst(HELEMENT element, LPVOID param)
{
    *static_cast<HELEMENT*>(param) = element;
    return TRUE;
}

// FALSE lets the enumeration go on to the next match.
BOOL CALLBACK keepAll(HELEMENT element, LPVOID param)
{
    static_cast<ktElementList*>(param)->push_back(element);
    return FALSE;
}

HELEMENT firstMatch(HELEMENT root, const char* selector)
{
    HELEMENT found = nullptr;
    if (root)
        api().HTMLayoutSelectElements(root, selector, keepFirst, &found);
    return found;
}

ktElementList allMatches(HELEMENT root, const char* selector)
{
    ktElementList found;
    if (root)
        api().HTMLayoutSelectElements(root, selector, keepAll, &found);
    return found;
}

// An empty value is passed as null, which removes the attribute instead of leaving it there empty.
// A null element is ignored, so callers can pass the result of a failed search.
void setAttr(HELEMENT element, const char* name, const ktWString& value)
{
    if (element)
        api().HTMLayoutSetAttributeByName(element, name, value.empty() ? nullptr : value.c_str());
}

// Both sides are padded with spaces so that only whole words match: "hidden" is not found in "tab
// hidden_vis", because " hidden " does not occur in " tab hidden_vis ".
bool hasClassWord(HELEMENT element, const wchar_t* word)
{
    const wchar_t* classes = element ? elementAttribute(element, "class") : nullptr;
    if (!classes)
        return false;
    const ktWString text = ktWString(L" ") + classes + L" ";
    return text.find(ktWString(L" ") + word + L" ") != ktWString::npos;
}

// The panel attribute is written by createTab as "CHAT_" plus the target, and the prefix is cut
// off here: "CHAT_#abc" gives "#abc". A missing or shorter attribute gives an empty name.
ktWString targetOfHeader(HELEMENT header)
{
    const wchar_t* panel = header ? elementAttribute(header, "panel") : nullptr;
    if (!panel)
        return {};
    const ktWString text(panel);
    return text.size() >= kPanelPrefixLength ? text.substr(kPanelPrefixLength) : ktWString();
}

int widthOf(HELEMENT element, UINT areas)
{
    RECT box{};
    if (!element || !ok(api().HTMLayoutGetElementLocation(element, &box, areas)))
        return 0;
    return box.right - box.left;
}

} // namespace

HWND ktChatHtmlPage::window() const
{
    return m_dialog.window();
}

HELEMENT ktChatHtmlPage::header(const ktWString& target)
{
    return window() ? findElementByIdText(window(), (L"CHAT_TAB_" + target).c_str()) : nullptr;
}

bool ktChatHtmlPage::hasTab(const ktWString& target)
{
    return header(target) != nullptr;
}

// Does not check for an existing tab: a second call with the same target would add a second pair
// with the same ids, so hasTab has to be asked first. If any of the four page elements is missing,
// nothing is created.
void ktChatHtmlPage::createTab(const ktWString& target, const ktWString& closeButtonId)
{
    const HWND w = window();
    if (!w)
        return;
    HELEMENT templateTab = getElement(w, "CHAT_HIDDEN_TAB"_id);
    HELEMENT templateBody = getElement(w, "CHAT_HIDDEN_BODY"_id);
    HELEMENT strip = getElement(w, "CHAT_CHANNELS"_id);
    HELEMENT tabs = getElement(w, "CHAT_TABS"_id);
    if (!templateTab || !templateBody || !strip || !tabs)
        return;
    HELEMENT tab = nullptr;
    HELEMENT body = nullptr;
    if (!ok(api().HTMLayoutCloneElement(templateTab, &tab)) || !tab)
        return;
    // A clone comes with a reference that the caller must release, so the header is given back
    // when the body cannot be cloned.
    if (!ok(api().HTMLayoutCloneElement(templateBody, &body)) || !body) {
        api().HTMLayout_UnuseElement(tab);
        return;
    }
    // The clones still carry the templates' ids, so these are replaced before the insertion. The
    // header's panel and the body's name get the same text, which pairs the two.
    setAttr(tab, "panel", L"CHAT_" + target);
    setAttr(tab, "id", L"CHAT_TAB_" + target);
    setAttr(body, "name", L"CHAT_" + target);
    setAttr(body, "id", L"CHAT_BODY_" + target);
    if (HELEMENT caption = firstMatch(tab, ".chat_caption")) {
        setAttr(caption, "id", L"CHAN_NAME_" + target);
        api().HTMLayoutSetElementInnerText16(caption, target.c_str(), static_cast<UINT>(target.size()));
    }
    setAttr(firstMatch(tab, "button"), "id", closeButtonId);
    setAttr(firstMatch(body, "widget[type=htmlarea]"), "id", L"CHAT_AREA_" + target);
    api().HTMLayoutInsertElement(tab, strip, kAppendLast);
    api().HTMLayoutInsertElement(body, tabs, kAppendLast);
    // Once inserted, the elements are held by the document, and the references from cloning are
    // released.
    api().HTMLayout_UnuseElement(tab);
    api().HTMLayout_UnuseElement(body);
}

void ktChatHtmlPage::setTabOpen(const ktWString& target, bool open)
{
    HELEMENT tab = header(target);
    HELEMENT body = window() ? findElementByIdText(window(), (L"CHAT_BODY_" + target).c_str()) : nullptr;
    if (!tab)
        return;
    // A closing header skips the skin's transition; an opening one gets it back.
    api().HTMLayoutSetStyleAttribute(tab, "transition", open ? nullptr : L"none");
    if (open) {
        removeClass(tab, L"hidden");
        removeClass(body, L"hidden");
    } else {
        addClass(tab, L"hidden");
        addClass(body, L"hidden");
    }
}

// Differs from hasTab: a closed tab still has its header, marked with the class that setTabOpen
// adds.
bool ktChatHtmlPage::isTabOpen(const ktWString& target)
{
    HELEMENT tab = header(target);
    return tab && !hasClassWord(tab, L"hidden");
}

void ktChatHtmlPage::activateTab(const ktWString& target)
{
    const HWND w = window();
    HELEMENT tabs = w ? getElement(w, "CHAT_TABS"_id) : nullptr;
    if (!tabs)
        return;
    HELEMENT source = header(target);
    BOOL handled = FALSE;
    // The event goes to the container of the bodies with the header as its source. Without a
    // header for the target, the container itself is named as the source.
    api().HTMLayoutSendEvent(tabs, HL_ACTIVATE_CHILD, source ? source : tabs, 0, &handled);
}

void ktChatHtmlPage::markTabSelected(const ktWString& target)
{
    setAttr(header(target), "selected", L"1");
}

ktWString ktChatHtmlPage::currentTab()
{
    const HWND w = window();
    HELEMENT strip = w ? getElement(w, "CHAT_CHANNELS"_id) : nullptr;
    for (HELEMENT tab : allMatches(strip, "[panel]")) {
        UINT state = 0;
        // The current tab is read from the engine's state bit and not from a member, so it also
        // follows switches that did not come through activateTab.
        if (ok(api().HTMLayoutGetElementState(tab, &state)) && (state & HL_STATE_CURRENT))
            return targetOfHeader(tab);
    }
    return {};
}

// Closed tabs are included, since they stay in the strip; only the template is left out.
ktWStringList ktChatHtmlPage::tabTargets()
{
    ktWStringList targets;
    const HWND w = window();
    HELEMENT strip = w ? getElement(w, "CHAT_CHANNELS"_id) : nullptr;
    HELEMENT templateTab = w ? getElement(w, "CHAT_HIDDEN_TAB"_id) : nullptr;
    for (HELEMENT tab : allMatches(strip, "[panel]"))
        if (tab != templateTab)
            targets.push_back(targetOfHeader(tab));
    return targets;
}

void ktChatHtmlPage::setTabUnread(const ktWString& target, bool unread)
{
    HELEMENT tab = header(target);
    if (!tab)
        return;
    if (unread)
        addClass(tab, L"chat_channel_unread");
    else
        removeClass(tab, L"chat_channel_unread");
}

// Tells whether all headers have room beside the scroll buttons. With a strip of 600, buttons of
// 40 and three headers of 180, 20 is left and they fit; with nothing left over, the answer is no.
// Invisible headers, such as those of closed tabs, count for nothing.
bool ktChatHtmlPage::tabsFit()
{
    const HWND w = window();
    if (!w)
        return true;
    HELEMENT strip = getElement(w, "CHAT_CHANNELS"_id);
    const int scroll = widthOf(getElement(w, "CHAT_SCROLL"_id), HL_ROOT_RELATIVE | HL_CONTENT_BOX);
    int headers = 0;
    for (HELEMENT tab : allMatches(strip, "[panel]")) {
        // A header out of the strip is out because the strip had no room for it.
        if (hasClassWord(tab, L"chat_tab_out") && !hasClassWord(tab, L"hidden"))
            return false;
        BOOL shown = FALSE;
        if (ok(api().HTMLayoutIsElementVisible(tab, &shown)) && shown)
            headers += widthOf(tab, HL_ROOT_RELATIVE | HL_MARGIN_BOX);
    }
    return widthOf(strip, HL_ROOT_RELATIVE | HL_CONTENT_BOX) - scroll - headers > 0;
}

void ktChatHtmlPage::setTabScroll(bool shown, bool leftEnabled, bool rightEnabled)
{
    const HWND w = window();
    if (!w)
        return;
    if (shown)
        removeElementClass(w, "CHAT_SCROLL"_id, L"hidden_vis");
    else
        addElementClass(w, "CHAT_SCROLL"_id, L"hidden_vis");
    setElementEnabled(w, "CHAT_SCROLL_LEFT"_id, leftEnabled);
    setElementEnabled(w, "CHAT_SCROLL_RIGHT"_id, rightEnabled);
}

// The strip does not scroll: the headers before the first one in view are taken out of it. The first in view stays
// where it was as long as the current header fits after it; otherwise it moves just far enough.
void ktChatHtmlPage::scrollTabIntoView(const ktWString& target)
{
    const HWND w = window();
    HELEMENT strip = w ? getElement(w, "CHAT_CHANNELS"_id) : nullptr;
    HELEMENT templateTab = w ? getElement(w, "CHAT_HIDDEN_TAB"_id) : nullptr;
    if (!strip || !header(target))
        return;
    ktVector<HELEMENT> open;
    for (HELEMENT tab : allMatches(strip, "[panel]")) {
        if (tab == templateTab || hasClassWord(tab, L"hidden"))
            continue;
        // Headers taken out earlier come back first, so that every open one is measured in the
        // strip.
        removeClass(tab, L"chat_tab_out");
        open.push_back(tab);
    }
    ktVector<int> widths;
    std::size_t current = open.size();
    std::size_t first = 0;
    for (std::size_t i = 0; i < open.size(); ++i) {
        widths.push_back(widthOf(open[i], HL_ROOT_RELATIVE | HL_MARGIN_BOX));
        const ktWString name = targetOfHeader(open[i]);
        if (name == target)
            current = i;
        // The first header in view is remembered by name, because indexes shift as tabs open and
        // close. If that tab is no longer open, the view starts at index 0 again.
        if (name == m_firstTabInView)
            first = i;
    }
    // The target has a header but is not among the open ones. The open headers are then all back
    // in the strip and m_firstTabInView keeps its value.
    if (current == open.size())
        return;
    const int room = widthOf(strip, HL_ROOT_RELATIVE | HL_CONTENT_BOX);
    if (current < first)
        first = current;
    auto span = [&] {
        int sum = 0;
        for (std::size_t i = first; i <= current; ++i)
            sum += widths[i];
        return sum;
    };
    // With widths 100, 120, 80 and 150, room 300 and the last one current, the sum goes 450, 350,
    // 230, so the first two are taken out. The loop ends at the current header at the latest,
    // which therefore stays in the strip even when it is wider than the room.
    while (first < current && span() > room)
        ++first;
    for (std::size_t i = 0; i < first; ++i)
        addClass(open[i], L"chat_tab_out");
    m_firstTabInView = targetOfHeader(open[first]);
}

bool ktChatHtmlPage::appendLine(const ktWString& target, const ktWString& html, std::uint32_t limit)
{
    return window() && appendHtmlLine(window(), L"CHAT_AREA_" + target, html.c_str(), limit);
}

// Missing elements are skipped, so a repeated call for the same invitation changes nothing.
void ktChatHtmlPage::removeInvitationButtons(std::uint32_t invitation)
{
    const HWND w = window();
    if (!w)
        return;
    HELEMENT span = findElementByIdText(w, inviteSpanId(invitation).c_str());
    for (const ktWString& id : {inviteAcceptId(invitation), inviteDeclineId(invitation)})
        if (HELEMENT button = findElementByIdText(w, id.c_str()))
            api().HTMLayoutSetStyleAttribute(button, "transition", L"none");
    if (span)
        api().HTMLayoutDeleteElement(span);
}

HELEMENT ktChatHtmlPage::row(ktTextId list, std::size_t index)
{
    HELEMENT element = window() ? getElement(window(), list) : nullptr;
    HELEMENT child = nullptr;
    if (!element || !ok(api().HTMLayoutGetNthChild(element, static_cast<UINT>(index), &child)))
        return nullptr;
    return child;
}

// Where the markup goes relative to the given element depends on the last argument. A null
// element, as row returns for an index out of range, makes the call do nothing.
void ktChatHtmlPage::placeHtml(HELEMENT list, HELEMENT at, const ktWString& html, UINT where)
{
    if (!list || !at)
        return;
    ktByteBuffer bytes;
    wideToUtf8Bytes(html.c_str(), static_cast<int>(html.size()), bytes);
    // HTMLayout gets the length in bytes, so zero bytes at the end would count as part of the
    // markup.
    while (!bytes.empty() && bytes.back() == 0)
        bytes.pop_back();
    api().HTMLayoutSetElementHtml(at, bytes.data(), static_cast<DWORD>(bytes.size()), where);
    // The list is updated and not the element, because HL_SOH_REPLACE has just taken that element
    // out of the document.
    api().HTMLayoutUpdateElement(list, TRUE);
}

std::size_t ktChatHtmlPage::rowCount(ktTextId list)
{
    HELEMENT element = window() ? getElement(window(), list) : nullptr;
    UINT count = 0;
    if (!element || !ok(api().HTMLayoutGetChildrenCount(element, &count)))
        return 0;
    return count;
}

// An index at or beyond the row count appends: with three rows, index 1 inserts before the second
// and index 3 adds a fourth. An empty list takes the append path as well.
void ktChatHtmlPage::insertRow(ktTextId list, std::size_t index, const ktWString& html)
{
    HELEMENT element = window() ? getElement(window(), list) : nullptr;
    if (HELEMENT before = index < rowCount(list) ? row(list, index) : nullptr)
        placeHtml(element, before, html, HL_SOH_INSERT_BEFORE);
    else
        placeHtml(element, element, html, HL_SIH_APPEND_AFTER_LAST);
}

void ktChatHtmlPage::replaceRow(ktTextId list, std::size_t index, const ktWString& html)
{
    HELEMENT element = window() ? getElement(window(), list) : nullptr;
    placeHtml(element, row(list, index), html, HL_SOH_REPLACE);
}

void ktChatHtmlPage::removeRow(ktTextId list, std::size_t index)
{
    HELEMENT element = window() ? getElement(window(), list) : nullptr;
    // An index out of range finds no row, and the list is left untouched.
    if (HELEMENT child = row(list, index)) {
        api().HTMLayoutDeleteElement(child);
        api().HTMLayoutUpdateElement(element, TRUE);
    }
}

void ktChatHtmlPage::setEnabled(ktTextId id, bool enabled)
{
    if (window())
        setElementEnabled(window(), id, enabled);
}

void ktChatHtmlPage::setHtml(ktTextId id, const ktWString& html)
{
    if (window())
        setElementHtml(window(), id, html);
}

void ktChatHtmlPage::clearText(ktTextId id)
{
    if (window())
        clearElementText(window(), id);
}

// An empty result can mean an empty value or no window; the caller cannot tell them apart.
ktWString ktChatHtmlPage::value(ktTextId id)
{
    ktWString text;
    if (window())
        getElementValue(window(), id, text);
    return text;
}

void ktChatHtmlPage::setValue(ktTextId id, const ktWString& value)
{
    if (window())
        setElementValue(window(), id, value);
}

void ktChatHtmlPage::setAttribute(ktTextId id, const char* name, const ktWString& value)
{
    if (window())
        setElementAttribute(window(), id, name, value);
}

void ktChatHtmlPage::focus(ktTextId id)
{
    if (window())
        focusElement(window(), id);
}

bool ktChatHtmlPage::focusIsButton()
{
    HELEMENT focused = window() ? getFocusedElement(window()) : nullptr;
    UINT type = 0;
    return focused && ok(api().HTMLayoutControlGetType(focused, &type)) && type == HL_CTL_BUTTON;
}

ktWString ktChatHtmlPage::elementText(HELEMENT element)
{
    LPWSTR text = nullptr;
    if (!element || !ok(api().HTMLayoutGetElementInnerText16(element, &text)) || !text)
        return {};
    // The text belongs to the engine, so it is copied before being returned.
    return ktWString(text);
}

// Compares the id attribute itself, exactly and with case, where the page functions above mostly
// take a ktTextId.
bool ktChatHtmlPage::elementHasId(HELEMENT element, const wchar_t* id)
{
    const wchar_t* own = element ? elementAttribute(element, "id") : nullptr;
    return own && std::wcscmp(own, id) == 0;
}

ktWString ktChatHtmlPage::inputText()
{
    ktWString text;
    HELEMENT field = window() ? getElement(window(), "CHAT_TEXT"_id) : nullptr;
    if (field)
        fieldGetText(field, text);
    return text;
}

void ktChatHtmlPage::setInputText(const ktWString& text)
{
    HELEMENT field = window() ? getElement(window(), "CHAT_TEXT"_id) : nullptr;
    if (!field)
        return;
    fieldSetText(field, text.c_str(), text.size());
    api().HTMLayoutUpdateElement(field, TRUE);
}

// With a selection this is its lower end, whichever way it was made: from 8 back to 3 gives 3. -1
// means the caret is unknown, and clickNick then appends to the text.
std::int32_t ktChatHtmlPage::inputCaret()
{
    HELEMENT field = window() ? getElement(window(), "CHAT_TEXT"_id) : nullptr;
    std::int32_t start = 0;
    std::int32_t end = 0;
    if (!field || !fieldGetSelection(field, start, end))
        return -1;
    return start < end ? start : end;
}

void ktChatHtmlPage::setCaption(const ktWString& caption)
{
    if (!window())
        return;
    // The caption exists twice, as the title Windows knows and as an element drawn on the page,
    // and both have to change together.
    SetWindowTextW(window(), caption.c_str());
    setElementText(window(), "DLG_CAPTION"_id, caption);
}

void ktChatHtmlPage::setText(ktTextId id, const ktWString& text)
{
    if (window())
        setElementText(window(), id, text);
}

bool ktChatHtmlPage::isWindowVisible()
{
    return m_dialog.isVisible();
}

void ktChatHtmlPage::hideWindow()
{
    m_dialog.hide();
}
