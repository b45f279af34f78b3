// The chat window's life, its tick, the chat mode and the status line.
#include "client/chat/chatdialog.h"

#include <algorithm>
#include <iterator>

#include "client/base/text/texttable.h"
#include "client/chat/lines.h"
#include "client/web/friends.h"

namespace {

constexpr std::uint32_t kPingPeriodMs = 30000;
// Presence pings leave a few a tick: a burst would fill the connection's small output buffer, and every ping past it
// would be lost. Ten a second reach three hundred partners within the period.
constexpr std::size_t kPingsPerTick = 10;
constexpr std::uint32_t kReconnectPeriodMs = 300000;
// Clip siblings and children, caption and system menu: created hidden, shown on demand.
constexpr std::uint32_t kChatWindowStyle = 0x06C80000;

} // namespace

ktChatDialog::ktChatDialog(ktFriendLists& lists, ktChatApiW* api, ktChatPage& page, ktChatServices& services)
    : ktHTMLBasedDlg(kChatPageTexts, static_cast<std::int32_t>(std::size(kChatPageTexts)),
                     DLG_BRING_TO_FRONT | DLG_REMEMBER_POSITION | DLG_REMEMBER_SIZE | DLG_SNAP),
      m_page(&page), m_services(&services), m_lists(lists), m_api(api)
{
    buildParts();
}

ktChatDialog::~ktChatDialog() = default;

void ktChatDialog::buildParts()
{
    m_pingTimer = m_services->makeTimer();
    m_reconnectTimer = m_services->makeTimer();
    m_sink = std::make_unique<ktChatSink>(*this, m_api, *m_services);
    m_pingTimer->startPeriodic(kPingPeriodMs);
}

void ktChatDialog::open(HWND owner, const ktWString& caption, const wchar_t* document)
{
    m_caption = caption;
    m_document = document;
    m_opened = true;
    ktHTMLBasedDlg::open(owner, caption, m_document);
}

bool ktChatDialog::onSystemClose()
{
    hide();
    return false;
}

void ktChatDialog::show()
{
    if (!window() && m_opened) {
        ktHTMLBasedDlg::open(nullptr, m_caption, m_document);
        restorePage();
    }
    ktHTMLBasedDlg::show();
}

void ktChatDialog::restorePage()
{
    const ktWString active = m_sink->activeTarget();
    for (const ktWString& channel : m_sink->joinedChannelNames())
        openTab(channel);
    if (isTabVisible(active))
        activateTab(active);
    renderActiveUserList();
    renderKnownChannels();
}

void ktChatDialog::onTick()
{
    m_sink->poll();
    if (m_pingTimer->isSignalled())
        for (const ktWString& nick : m_pingedNicks)
            if (std::find(m_pingQueue.begin(), m_pingQueue.end(), nick) == m_pingQueue.end())
                m_pingQueue.push_back(nick);
    sendQueuedPings();
    if (!m_sink->connected() && m_services->settings().loggedIn && m_reconnectTimer->isSignalled())
        m_sink->connect();
}

// A ping the engine could not send stays first in the queue for the next tick; a nick no longer pinged is dropped.
void ktChatDialog::sendQueuedPings()
{
    for (std::size_t sent = 0; sent < kPingsPerTick && !m_pingQueue.empty();) {
        const ktWString nick = m_pingQueue.front();
        if (m_pingedNicks.count(nick)) {
            if (!m_sink->ping(nick))
                return;
            ++sent;
        }
        m_pingQueue.pop_front();
    }
}

void ktChatDialog::deliverBacklog()
{
    m_sink->deliverBacklog();
}

void ktChatDialog::setChatMode(std::uint32_t mode)
{
    m_chatMode = mode;
    const bool busy = m_sink->connected() || m_sink->connecting();
    if (mode == kChatOffline) {
        // Going offline also gives up a pending reconnect, or the timer would bring the user back.
        m_reconnectTimer->close();
        if (busy)
            m_sink->disconnect();
    } else if (mode == kChatOnline && !busy && !m_reconnectTimer->isOpen()) {
        m_sink->connect();
    }
    updateStatusLine();
}

void ktChatDialog::updateStatusLine()
{
    const wchar_t* icon = L"";
    if (m_chatMode == kChatOffline)
        icon = L"STATUS_OFFLINE_ICON";
    else if (m_chatMode == kChatOnline)
        icon = L"STATUS_ONLINE_ICON";
    else if (m_chatMode == kChatBusy)
        icon = L"STATUS_BUSY_ICON";
    m_page->setAttribute("CHAT_STATUS_ICON"_id, "res", icon);

    ktWString html;
    if (m_chatMode == kChatOffline) {
        if (m_reconnectTimer->isOpen())
            html = chatNoticeLine(L"", lookupText("CHAT_RECONNECT_DESC"_id));
        else if (m_sink->connecting())
            html = chatNoticeLine(L"", lookupText("CONNECTING_DESC"_id));
        else
            html = chatNoticeLine(L"chat_disconnected", lookupText("CHAT_OFFLINE_DESC"_id));
    } else {
        html = chatNoticeLine(L"chat_connected",
                              lookupText(m_chatMode == kChatOnline ? "CHAT_ONLINE_DESC"_id : "CHAT_BUSY_DESC"_id));
    }
    m_page->setHtml("CHAT_STATUS_TEXT"_id, html);
}

void ktChatDialog::startReconnectTimer()
{
    m_reconnectTimer->startPeriodic(kReconnectPeriodMs);
}

bool ktChatDialog::hasUnreadChannels() const
{
    for (const auto& [target, count] : m_unreadTabs)
        if (count != 0)
            return true;
    return false;
}

void ktChatDialog::autoConnect()
{
    if (m_services->settings().autoconnect)
        m_sink->connect();
}

void ktChatDialog::leaveChat()
{
    m_sink->disconnect();
}

void ktChatDialog::joinLanguageChannel()
{
    // Called after a change of the interface language: the window, opened once at start-up, follows it.
    applyPageTexts();
    m_sink->applyChannelListInterval();
    const ktChatSettings settings = m_services->settings();
    if (!m_sink->connected() && settings.loggedIn && settings.autoconnect)
        m_sink->connect();
    if (!settings.autojoinKestra)
        return;
    m_sink->join(L"#kestra_" + settings.language, {});
}

void ktChatDialog::onInitDialog()
{
    applyPageTexts();
}

void ktChatDialog::applyPageTexts()
{
    m_page->setCaption(lookupText("CAPTION_CHAT"_id));
    for (const ktTextId id : kChatPageTexts)
        m_page->setText(id, lookupText(id));
    m_page->setAttribute("PEOPLE_DESC"_id, "title", lookupText("PEOPLE_DESC"_id));
    m_page->setAttribute("CHANNELS_DESC"_id, "title", lookupText("CHANNELS_DESC"_id));
    updateStatusLine();
}

void ktChatDialog::onShowWindow(bool shown)
{
    if (!shown)
        return;
    const ktWString target = currentTarget();
    m_unreadTabs[target] = 0;
    setTabUnread(target, false);
}

void ktChatDialog::onSize()
{
    updateTabScroll();
    ktHTMLBasedDlg::onSize();
}

std::uint32_t ktChatDialog::getStyle()
{
    return kChatWindowStyle;
}

ktWString ktChatDialog::getName()
{
    return L"dlg_chat";
}

bool ktChatDialog::isOwnNick(const ktWString& nick)
{
    return nick == m_services->settings().nick;
}
