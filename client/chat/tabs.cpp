// The tab strip: one tab per target, cloned from the page's template, closed by hiding and shown again with its
// lines; moving between tabs passes over closed ones.
#include "client/chat/chatdialog.h"

#include "client/chat/lines.h"

#include <algorithm>
#include <iterator>

namespace {

// Buttons compared before those the window makes; a made one must not share their ktTextIds.
constexpr ktTextId kFixedButtons[] = {"APP_MINIMIZE"_id, "CHAT_SEND"_id, "CHAT_SCROLL_LEFT"_id, "CHAT_SCROLL_RIGHT"_id};

// The nearest open tab before (or after) the target in strip order; empty when there is none.
ktWString openNeighbour(ktChatPage& page, const ktWStringList& order, const ktWString& target, bool before)
{
    const auto at = std::find(order.begin(), order.end(), target);
    if (at == order.end())
        return {};
    if (before) {
        for (auto it = std::make_reverse_iterator(at); it != order.rend(); ++it)
            if (page.isTabOpen(*it))
                return *it;
    } else {
        for (auto it = std::next(at); it != order.end(); ++it)
            if (page.isTabOpen(*it))
                return *it;
    }
    return {};
}

} // namespace

void ktChatDialog::openTab(const ktWString& target)
{
    if (!m_page->hasTab(target)) {
        // The close button's id is the window's own: the target is outside text, and two targets, or a target and
        // another button, could share a ktTextId.
        const ktWString closeId = numberedId(L"CHAN_CLOSE_", takeButtonNumber({L"CHAN_CLOSE_"}));
        m_page->createTab(target, closeId);
        m_closeButtonTargets[computeTextId(closeId.c_str())] = target;
    }
    m_page->setTabOpen(target, true);
    activateTab(target);
    updateTabScroll();
}

void ktChatDialog::activateTab(const ktWString& target)
{
    m_page->activateTab(target);
}

void ktChatDialog::hideTab(const ktWString& target)
{
    m_page->setTabOpen(target, false);
    activateNeighbourTab(target);
}

void ktChatDialog::activateNeighbourTab(const ktWString& target)
{
    const ktWStringList order = m_page->tabTargets();
    ktWString chosen = openNeighbour(*m_page, order, target, false);
    if (chosen.empty())
        chosen = openNeighbour(*m_page, order, target, true);
    if (chosen.empty())
        return;
    m_page->markTabSelected(chosen);
    m_page->activateTab(chosen);
}

void ktChatDialog::scrollTabs(bool toPrevious)
{
    const ktWString next = openNeighbour(*m_page, m_page->tabTargets(), currentTarget(), toPrevious);
    if (!next.empty())
        activateTab(next);
}

void ktChatDialog::updateTabScroll()
{
    const ktWStringList order = m_page->tabTargets();
    const ktWString current = currentTarget();
    const bool left = !openNeighbour(*m_page, order, current, true).empty();
    const bool right = !openNeighbour(*m_page, order, current, false).empty();
    // With more tabs than the strip shows, the current one is always among those in view.
    if (!current.empty() && m_page->hasTab(current))
        m_page->scrollTabIntoView(current);
    m_page->setTabScroll(!m_page->tabsFit(), left, right);
}

ktWString ktChatDialog::currentTarget()
{
    return m_page->currentTab();
}

bool ktChatDialog::isTabCurrent(const ktWString& target)
{
    return m_page->hasTab(target) && m_page->currentTab() == target;
}

bool ktChatDialog::isTabVisible(const ktWString& target)
{
    return m_page->hasTab(target) && m_page->isTabOpen(target);
}

void ktChatDialog::setTabUnread(const ktWString& target, bool unread)
{
    m_page->setTabUnread(target, unread);
}

ktWString ktChatDialog::closeButtonTarget(ktTextId id)
{
    const auto found = m_closeButtonTargets.find(id);
    return found == m_closeButtonTargets.end() ? ktWString() : found->second;
}

std::uint32_t ktChatDialog::takeButtonNumber(std::initializer_list<const wchar_t*> prefixes)
{
    for (;;) {
        const std::uint32_t number = ++m_lastButtonNumber;
        ktVector<ktTextId> ids;
        bool free = true;
        for (const wchar_t* prefix : prefixes) {
            const ktTextId id = computeTextId(numberedId(prefix, number).c_str());
            free = free && !m_ownButtonIds.count(id) && std::find(ids.begin(), ids.end(), id) == ids.end() &&
                   std::find(std::begin(kFixedButtons), std::end(kFixedButtons), id) == std::end(kFixedButtons);
            ids.push_back(id);
        }
        if (!free)
            continue;
        m_ownButtonIds.insert(ids.begin(), ids.end());
        return number;
    }
}
