// The tab strip: one tab per target, cloned from the page's template, closed by hiding and shown again with its
// lines; moving between tabs passes over closed ones.
#include "client/chat/chatdialog.h"

#include <algorithm>

namespace {

ktWString closeButtonId(const ktWString& target)
{
    return L"CHAN_CLOSE_" + target;
}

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
        m_page->createTab(target);
        m_closeButtonTargets[computeTextId(closeButtonId(target).c_str())] = target;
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
    if (found == m_closeButtonTargets.end())
        return {};
    // Two targets may give one id; only the current tab shows its close button, so it is the one meant.
    const ktWString current = currentTarget();
    if (!current.empty() && m_page->hasTab(current) && computeTextId(closeButtonId(current).c_str()) == id)
        return current;
    return found->second;
}
