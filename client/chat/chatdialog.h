// The chat window: one HTML dialog on "dlg_chat.htm" with a tab per channel or private conversation, the user and
// channel lists, the status line and the input. The application builds the one instance at start-up, opens it once
// and shows or hides it; the main loop's tick drives it. Everything runs on the UI thread.
#pragma once

#include "client/chat/channels.h"
#include "client/chat/page.h"
#include "client/chat/services.h"
#include "client/chat/sink.h"
#include "client/ui/dlg/htmldlg.h"
#include "client/web/friends.h"

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <set>

class ktApplication;

inline constexpr std::uint32_t kChatOffline = 0;
inline constexpr std::uint32_t kChatOnline = 1;
inline constexpr std::uint32_t kChatBusy = 2;

// Commands of the two context menus.
enum ktChatCommand : std::uint32_t {
    CHAT_CMD_NONE = 0,
    CHAT_CMD_CREATE_CHANNEL = 1,
    CHAT_CMD_REFRESH_CHANNELS = 2,
    CHAT_CMD_PRIVATE_MESSAGE = 3,
    CHAT_CMD_KICK = 4,
    CHAT_CMD_KILL = 5,
    CHAT_CMD_REMOVE_FRIEND = 6,
    CHAT_CMD_ADD_FRIEND = 7,
    CHAT_CMD_REMOVE_BLACK = 8,
    CHAT_CMD_ADD_BLACK = 9,
    CHAT_CMD_PROFILE = 10,
    CHAT_CMD_INVITE_FIRST = 11, // + the index of the channel in the invite submenu
};

// The page's texts that follow the interface language.
inline constexpr ktTextId kChatPageTexts[] = {"PEOPLE_DESC"_id, "CHANNELS_DESC"_id, "CHAT_SEND"_id};

class ktChatDialog : public ktHTMLBasedDlg {
public:
    // The program's window: the engine's wide interface, the real page and the client's services.
    ktChatDialog(ktApplication* application, ktFriendLists& lists);
    // A window over other parts, for tests; the dialog does not own them.
    ktChatDialog(ktFriendLists& lists, ktChatApiW* api, ktChatPage& page, ktChatServices& services);
    ~ktChatDialog() override;

    // ---- What the client core calls.
    using ktHTMLBasedDlg::open;
    void open(HWND owner, const ktWString& caption, const wchar_t* document);
    // Shows the window, making it again when something other than the exit destroyed it (a close from the
    // system): the channels that the session is on get their tabs back.
    void show() override;
    // Alt+F4 and the system menu's Close hide the window as its caption button does; only the exit destroys it.
    bool onSystemClose() override;
    bool hasWindow() const { return window() != nullptr; }
    void onTick();
    // Every pass of the main loop: what the tick's delivery of chat events had to leave.
    void deliverBacklog();
    bool hasUnreadChannels() const;
    void leaveChat();
    void refreshUserLists();
    void setChatMode(std::uint32_t mode);
    std::uint32_t chatStatus() const { return m_chatMode; }
    void joinLanguageChannel();
    void openTab(const ktWString& target);
    void autoConnect();

    // ---- ktHTMLBasedDlg
    void onInitDialog() override;
    void onCommand(std::uint32_t command) override;
    void onShowWindow(bool shown) override;
    void onButtonClick(ktTextId id) override;
    void onSelectChanged(ktTextId id) override;
    void onPanelExpanded(ktTextId id, const wchar_t* panel) override;
    bool onKey(ktTextId id, std::uint32_t key, std::uint32_t state) override;
    void onMouseDown(ktTextId id, HELEMENT element) override;
    void onContextMenu(ktTextId id, HELEMENT element) override;
    void onOptionContextMenu(ktTextId id, const wchar_t* value) override;
    void onOptionDoubleClick(ktTextId id, const wchar_t* value) override;
    void onSize() override;
    std::uint32_t getStyle() override;
    ktWString getName() override;

    // ---- Status line and session.
    void updateStatusLine();
    void setMode(std::uint32_t mode) { m_chatMode = mode; }
    void startReconnectTimer();
    void stopReconnectTimer() { m_reconnectTimer->close(); }

    // ---- Tabs.
    void activateTab(const ktWString& target);
    void hideTab(const ktWString& target);
    void scrollTabs(bool toPrevious);
    void updateTabScroll();
    ktWString currentTarget();
    bool isTabCurrent(const ktWString& target);
    bool isTabVisible(const ktWString& target);
    void setTabUnread(const ktWString& target, bool unread);

    // ---- Lines, input and lists.
    void sendInput();
    void appendMessageLine(const ktWString& target, const ktWString& sender, const ktWString& text);
    void appendChatLine(const ktWString& target, const ktWString& html);
    ktWString timePrefix();
    void setInputEnabled(bool enabled);
    void renderUserList(const ktWString& target);
    // The one row that a join or a leave of another user changed in the list on show.
    void changeUserRow(const ktWString& channel, const ktWString& nick, const ktWString& listedAs, bool joined);
    void renderActiveUserList();
    void renderChannelList(const ktWStringSet& names);
    void renderKnownChannels();
    // A left click on a sender's nick puts it into the input.
    void clickNick(const ktWString& nick);
    // A right click on a sender's nick: selects it in the user list and offers its menu.
    void contextMenuOnNick(const ktWString& nick);
    void joinChannel(const ktWString& channel);
    void answerInvitation(const ktWString& channel, bool accept);
    ktChatMenu buildUserMenu(const ktWString& nick);
    ktChatMenu buildChannelListMenu();

    // ---- Engine events, the window's side.
    // `listedAs` is the nick as the channel's list held it before the event (its letter case may differ), empty
    // when it was not listed.
    void onUserJoined(const ktWString& channel, const ktWString& nick, bool own, bool shown,
                      const ktWString& listedAs = {});
    void onUserParted(const ktWString& channel, const ktWString& nick, bool own, bool shown,
                      const ktWString& listedAs = {});
    void onUserKicked(const ktWString& channel, const ktWString& kicked, const ktWString& kicker, bool own, bool shown,
                      const ktWString& listedAs = {});
    void onUserRoleChanged(const ktWString& channel, const ktWString& nick, bool shown, const ktWString& listedAs = {});
    void writeDisconnectedLines();
    void noteFriendInChat(const ktWString& nick);
    void setPartnerPresence(const ktWString& nick, bool online);
    void showInvitation(const ktWString& nick, const ktWString& channel);
    void showChannelMessage(const ktWString& channel, const ktWString& nick, const ktWString& text);
    void showPrivateMessage(const ktWString& nick, const ktWString& text);

    ktChatSink& sink() { return *m_sink; }
    ktChatServices& services() { return *m_services; }
    const ktWStringSet& pingedNicks() const { return m_pingedNicks; }
    const ktWStringSet& offlineNicks() const { return m_offlineNicks; }
    const ktWStringSet& inviteMenuChannels() const { return m_inviteMenuChannels; }
    const ktMap<ktWString, std::uint32_t>& unreadTabs() const { return m_unreadTabs; }
    void insertPingedNick(const ktWString& nick) { m_pingedNicks.insert(nick); }

private:
    void buildParts();
    void restorePage();
    // The caption, the page's fixed texts and the status line in the current interface language.
    void applyPageTexts();
    bool isOwnNick(const ktWString& nick);
    // The option of one nick in the target's user list; `friends` is the friend map while the caller holds its
    // lock, or null, and then the row takes the lock itself if it needs it.
    ktWString userRowHtml(const ktWString& target, const ktWString& nick, ktFriendMap*& friends);
    void countUnread(const ktWString& target);
    void sendQueuedPings();
    void showUserMenu(const ktWString& nick);
    void activateNeighbourTab(const ktWString& target);
    ktWString closeButtonTarget(ktTextId id);
    // A number for buttons of the window's own making whose ids, prefix and number, are told apart by their
    // ktTextIds: none of them equals another's, nor that of a fixed element the buttons are tested against.
    std::uint32_t takeButtonNumber(std::initializer_list<const wchar_t*> prefixes);

    // What the window was opened with, to make it again.
    ktWString m_caption;
    ktWString m_document;
    bool m_opened = false;
    // Parts the program's constructor makes and owns; empty for a test window.
    std::unique_ptr<ktChatPage> m_ownPage;
    std::unique_ptr<ktChatServices> m_ownServices;

    ktChatPage* m_page;
    ktChatServices* m_services;
    ktFriendLists& m_lists;
    ktChatApiW* m_api;
    std::uint32_t m_chatMode = kChatOffline;
    ktWStringSet m_friendsInChat;
    ktMap<ktWString, std::int64_t> m_friendNicks;
    ktMap<ktWString, std::int64_t> m_blackNicks;
    ktMap<ktTextId, ktWString> m_closeButtonTargets;
    // The buttons of the invitations on show lead to the invitation's number, and it to the channel.
    ktMap<ktTextId, std::uint32_t> m_acceptButtonTargets;
    ktMap<ktTextId, std::uint32_t> m_declineButtonTargets;
    ktMap<std::uint32_t, ktWString> m_invitations;
    std::set<ktTextId, std::less<>, ktAllocator<ktTextId>> m_ownButtonIds;
    std::uint32_t m_lastButtonNumber = 0;
    ktWStringSet m_declinedInvites;
    ktWStringSet m_inviteMenuChannels;
    // The nick whose user menu was built last: its commands act on it.
    ktWString m_menuNick;
    std::unique_ptr<ktChatTimer> m_pingTimer;
    ktWStringSet m_pingedNicks;
    // The pings still to send this round, oldest first.
    std::deque<ktWString, ktAllocator<ktWString>> m_pingQueue;
    ktWStringSet m_offlineNicks;
    std::unique_ptr<ktChatTimer> m_reconnectTimer;
    ktMap<ktWString, std::uint32_t> m_unreadTabs;
    std::unique_ptr<ktChatSink> m_sink;
};
