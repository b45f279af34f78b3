// The chat window as the program builds it: the engine's wide interface, the page in the HTML engine, and services
// over the client's settings, presence, friend operations, dialogs and menus.
#include <winsock2.h>
#include <windows.h>

#include "client/base/text/convert.h"
#include "client/base/text/texttable.h"
#include "client/base/threads/event.h"
#include "client/base/threads/mainthread.h"
#include "client/base/win/menu.h"
#include "client/base/win/msgbox.h"
#include "client/chat/chatdialog.h"

#include "client/chat/host.h"
#include "client/chat/htmlpage.h"
#include "client/system/settings/settings.h"
#include "client/ui/dialogs/entertext.h"
#include "client/ui/dialogs/newchannel.h"
#include "client/ui/entry.h"
#include "client/ui/host.h"
#include "client/web/friends.h"
#include "client/web/hosts.h"
#include <iterator>

namespace {

constexpr UINT kFriendsDialogMessage = 0x8009; // the main window renders the friends window's lists again

// Adapts the system's waitable timer to the polled interface; the period lives in the wrapped
// timer, so there is no second copy to keep in step.
class ktSystemTimer final : public ktChatTimer {
public:
    // After an explicit close() this closes a second time, so closeTimer must accept a timer that
    // is already closed.
    ~ktSystemTimer() override { m_timer.closeTimer(); }
    void start(std::uint32_t dueMs, std::uint32_t periodMs) override
    {
        // The period has to fit a signed 32-bit number, about 24.8 days in milliseconds; 20
        // minutes is 1,200,000.
        m_timer.startTimer(dueMs, static_cast<std::int32_t>(periodMs));
    }
    void rearm() override { m_timer.rearmTimer(); }
    bool isSignalled() override { return m_timer.isTimerSignalled(); }
    void close() override { m_timer.closeTimer(); }
    bool isOpen() const override { return m_timer.handle != nullptr; }
    std::uint32_t period() const override { return static_cast<std::uint32_t>(m_timer.periodMs); }

private:
    ktWaitableTimer m_timer;
};

// Copies the menu tree depth first; each level of submenus is one recursive call, and the order of
// the items is kept.
void appendItems(ktPopupMenu& menu, const ktChatMenu& items)
{
    for (const ktChatMenuItem& item : items) {
        if (item.kind == ktChatMenuItem::Separator) {
            menu.appendSeparator();
        } else if (item.kind == ktChatMenuItem::Submenu) {
            // The wrapper goes out of scope right after the submenu is attached, while the menu
            // still needs the handle, so its destructor must not destroy it.
            ktPopupMenu submenu;
            appendItems(submenu, item.items);
            menu.appendWStringSubmenu(submenu, item.text);
        } else {
            menu.appendWStringItem(item.command, item.text);
        }
    }
}

// Connects the chat window to the client's global functions. It holds only references: the dialog
// owns this object, and the friend lists must outlive it.
class ktClientChatServices final : public ktChatServices {
public:
    ktClientChatServices(ktChatDialog& dialog, ktFriendLists& lists) : m_dialog(dialog), m_lists(lists) {}

    ktChatSettings settings() override
    {
        // The fields are copied one by one, so a caller keeps a consistent snapshot while the
        // global settings change. A new chat setting must be added both here and to
        // ktChatSettings.
        const ktSettings& s = getSettings();
        ktChatSettings out;
        out.user = s.user;
        // Goes through ktChatPassword's own assignment, so the copy is wiped when the snapshot
        // ends.
        out.pass = s.pass;
        out.nick = s.user_nick;
        out.language = s.language;
        out.loggedIn = s.loggedIn;
        out.autoconnect = s.chat_autoconnect;
        out.autojoinKestra = s.chat_autojoin_kestra;
        out.showDate = s.chat_show_date;
        out.showTime = s.chat_show_time;
        out.showJoinMsg = s.chat_show_join_msg;
        out.showLeaveMsg = s.chat_show_leave_msg;
        out.channelsUpdTime = s.chat_channels_upd_time;
        out.strings = s.chat_strings;
        return out;
    }
    ktString serverHost() override { return wideToUtf8(kestraHosts().chat.c_str()); }
    std::unique_ptr<ktChatTimer> makeTimer() override { return std::make_unique<ktSystemTimer>(); }
    // The wait for the end of a session handles no window message, sent ones included: a game's request or a tray
    // command that changes the session would run inside the logout or the exit that waits. The wait is a few seconds
    // at most, and nothing it waits for needs the UI thread.
    void pause(std::uint32_t ms) override { Sleep(ms); }
    // The leading :: is essential here and in the next method: without it the name would find the
    // member itself, and the call would recurse without end.
    void addStatusValue(const ktWString& key, const ktWString& value) override { ::addStatusValue(key, value); }
    void removeStatusValue(const ktWString& key) override { ::removeStatusValue(key); }
    void friendRecordChanged() override
    {
        // SendMessageW returns only after the main window has handled the message, which gives the
        // synchronous update the interface promises; PostMessageW would not. noteFriendInChat
        // calls this with the friend list locked, so the handler runs while that lock is held.
        // Without a main window there is nothing to tell.
        if (HWND main = mainWindowHandle())
            SendMessageW(main, kFriendsDialogMessage, 0, 0);
    }
    void showProfile(const ktWString& nick) override
    {
        runProfileDialog(mainWindowHandle(), lookupText("CAPTION_PROFILE"_id), nick, {}, m_lists);
    }
    void manageFriend(const ktWString& nick, bool blacklist) override { startManageFriendByNick(nick, blacklist); }
    void removeRelation(const ktWString& nick) override { removeFriendByNick(nick); }
    bool askNewChannel(ktWString& name, ktWString& key) override
    {
        ktNewChannelDlg dialog;
        // Any result but OK leaves the caller's name and key untouched. The chat window is the
        // parent here, while the profile dialog hangs on the main window.
        if (dialog.open(m_dialog.window(), lookupText("CAPTION_NEW_CHANNEL"_id), L"dlg_new_channel.htm") !=
            DLG_RESULT_OK)
            return false;
        name = dialog.channel;
        key = dialog.channelPassword;
        return true;
    }
    bool askChannelKey(ktWString& key) override
    {
        ktEnterTextDlg prompt("CHANNEL_PASS_DESC"_id, L"");
        if (prompt.open(m_dialog.window(), lookupText("CAPTION_PASS_CHANNEL"_id), L"dlg_enter_pass.htm") !=
            DLG_RESULT_OK)
            return false;
        // Written only after OK, so an empty key can also come back with true; callers must go by
        // the result, not by the text.
        key = prompt.text;
        return true;
    }
    void showWarning(const ktWString& text, ktTextId caption) override { showWarningText(text, caption, 0); }
    void showMenu(const ktChatMenu& items) override
    {
        ktPopupMenu menu;
        appendItems(menu, items);
        menu.trackPopupAtCursor(m_dialog.window(), false);
        // The menu is attached to no window, so Windows would not free it by itself. Destroying
        // the top menu also destroys the submenus attached to it, so they need no call of their
        // own.
        DestroyMenu(menu.handle());
    }

private:
    ktChatDialog& m_dialog;
    ktFriendLists& m_lists;
};

} // namespace

// The page and the services get *this while the dialog is still being built, so their constructors
// may only store the reference. m_page and m_services point into the two owners, and members are
// initialised in the order the class declares them, so the owners must be declared first. The cast
// of the engine's interface is unchecked: the argument of getChatApi and the type ktChatApiW have
// to change together.
ktChatDialog::ktChatDialog(ktApplication*, ktFriendLists& lists)
    : ktHTMLBasedDlg(kChatPageTexts, static_cast<std::int32_t>(std::size(kChatPageTexts)),
                     DLG_BRING_TO_FRONT | DLG_REMEMBER_POSITION | DLG_REMEMBER_SIZE | DLG_SNAP),
      m_ownPage(std::make_unique<ktChatHtmlPage>(*this)),
      m_ownServices(std::make_unique<ktClientChatServices>(*this, lists)), m_page(m_ownPage.get()),
      m_services(m_ownServices.get()), m_lists(lists), m_api(static_cast<ktChatApiW*>(getChatApi(2)))
{
    // Comes last, when the page, services and interface pointers are all set.
    buildParts();
}
