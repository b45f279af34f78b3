/*
 * Gives the client core plain functions over the dialog classes. Modal dialogs live on the stack
 * for one call, and their results are copied out afterwards. The news window and the popups are
 * heap objects that own themselves once open, while the friends window belongs to the caller. The
 * ktInterface object holds the listener, registry and behaviours that answer page events.
 */
#include "client/ui/entry.h"

#include "client/base/threads/mainthread.h"
#include "client/system/settings/protected_values.h"
#include "client/ui/behaviors/behaviors.h"
#include "client/ui/dialogs/about.h"
#include "client/ui/dialogs/changepass.h"
#include "client/ui/dialogs/friends.h"
#include "client/ui/dialogs/login.h"
#include "client/ui/dialogs/news.h"
#include "client/ui/dialogs/options.h"
#include "client/ui/dialogs/profile.h"
#include "client/ui/dialogs/usermaps.h"
#include "client/ui/dom/dom.h"
#include "client/ui/dom/edit.h"
#include "client/ui/engine/loader.h"
#include "client/ui/engine/registry.h"
#include "client/ui/popups/useronline.h"
#include "client/ui/text/counts.h"

namespace {

// The application's answers to events on id-bearing elements: only a right press on a text field does something.
class ktApplicationListener final : public ktElementListener {
public:
    void onButtonClick(ktTextId, const wchar_t*) override {}
    void onSelectChanged(ktTextId, const wchar_t*) override {}
    void onPanelExpanded(ktTextId, const wchar_t*) override {}
    bool onEnterKey(ktTextId, const wchar_t*) override { return false; }
    bool onTabKey(ktTextId, const wchar_t*) override { return false; }
    void onMouseDown(ktTextId, const wchar_t*) override {}
    void onDoubleClick(ktTextId, const wchar_t*) override {}
    bool onRightButtonDown(ktTextId, const wchar_t*) override { return true; }
    // Negated because false means handled here: a shown menu gives false, and the router then
    // reports the press as handled.
    bool onElementContextMenu(HELEMENT target) override { return !showEditMenuFor(target, getElementWindow(target)); }
};

// The friends window with the views of the two lists it reads.
class ktAppFriendsDlg : public ktFriendsDlg {
public:
    // The base is constructed before the two views and destroyed after them, so its constructor
    // may only store their addresses and its destructor must not use them.
    explicit ktAppFriendsDlg(ktFriendLists& lists)
        : ktFriendsDlg(&m_friendsView, &m_blacklistView), m_friendsView(lists.friends), m_blacklistView(lists.blacklist)
    {}

private:
    ktFriendMapView m_friendsView;
    ktFriendMapView m_blacklistView;
};

// Holds copies of the texts, because the task may run after createUserOnlinePopup has returned and
// the caller's strings are gone.
class ktMakeUserOnlinePopup : public ktQueuedTask {
public:
    ktMakeUserOnlinePopup(const ktWString& nick, const ktWString& avatar, bool online)
        : m_nick(nick), m_avatar(avatar), m_online(online)
    {}
    void run() override { new ktUserOnlinePopup(m_nick, m_avatar, m_online); }

private:
    ktWString m_nick;
    ktWString m_avatar;
    bool m_online;
};

} // namespace

// The member order matters: the registry takes the listener's address, so the listener is declared
// first and destroyed after it.
struct ktInterface::Parts {
    explicit Parts(ktUrlOpener* urlOpener) : registry(&listener), behaviors(urlOpener) {}

    ktApplicationListener listener;
    ktElementRegistry registry;
    ktClientBehaviors behaviors;
};

ktInterface::ktInterface(ktUrlOpener* urlOpener) : m_parts(new Parts(urlOpener)) {}

ktInterface::~ktInterface()
{
    delete m_parts;
}

void loadDialogCornerBitmaps()
{
    // The class name must stay: an unqualified call would find this function itself and recurse
    // without end.
    ktHTMLBasedDlg::loadDialogCornerBitmaps();
}

void freeDialogCornerBitmaps()
{
    ktHTMLBasedDlg::freeDialogCornerBitmaps();
}

LRESULT callHtmlLayoutProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    BOOL engineHandled = FALSE;
    // The BOOL variable selects the engine's overload; passing the bool parameter instead would
    // call this function again.
    const LRESULT result = callHtmlLayoutProc(window, message, wParam, lParam, engineHandled);
    handled = engineHandled != FALSE;
    return result;
}

bool bindHtmlNotifications(HWND window)
{
    return bindHtmlNotifications(window, nullptr);
}

int runLoginDialog(HWND owner, const ktWString& caption, ktLoginDialogResult& values)
{
    ktLoginDlg dialog(values.login.c_str(), values.password);
    const int result = dialog.open(owner, caption, ktWString(L"dlg_login.htm"));
    // The fields are copied back whatever the result, on cancel too, so the caller must look at
    // the result before using them.
    values.login = dialog.login;
    holdSecret(values.password, dialog.password);
    values.remember = dialog.remember;
    return result;
}

bool runChangePasswordDialog(HWND owner, const ktWString& caption, bool ownAccount, bool& generate,
                             ktWString& newPassword)
{
    ktChangePassDlg dialog(ownAccount);
    // Both outputs are written even when the dialog was not accepted; they count only when true is
    // returned.
    const bool accepted = dialog.open(owner, caption, ktWString(L"dlg_pass.htm")) == DLG_RESULT_OK;
    generate = dialog.generatePassword;
    holdSecret(newPassword, dialog.newPassword);
    return accepted;
}

int runOptionsDialog(HWND owner, const ktWString& caption)
{
    ktOptionsDlg dialog;
    return dialog.open(owner, caption, ktWString(L"dlg_options.htm"));
}

void runAboutDialog(HWND owner, const ktWString& caption)
{
    ktAboutDlg dialog;
    dialog.open(owner, caption, ktWString(L"dlg_about.htm"));
}

void runProfileDialog(HWND owner, const ktWString& caption, const ktWString& nick, const ktWString& titleId,
                      ktFriendLists& lists)
{
    // Declared before the dialog, so the views are destroyed after it and the pointers it was
    // given stay valid.
    ktFriendMapView friends(lists.friends);
    ktFriendMapView blacklist(lists.blacklist);
    ktProfileDlg dialog(nick, titleId, &friends, &blacklist);
    dialog.open(owner, caption, ktWString(L"dlg_profile.htm"));
}

void openNewsDialog(ktNewsList* news, const ktWString& caption)
{
    if (!news || news->items.empty()) {
        delete news;
        return;
    }
    // The caption tells updates from news; paging keeps the kind.
    const auto count = static_cast<std::int32_t>(news->items.size());
    // The caption must have been formatted with the same arguments to match: for 3 items it is
    // compared with the updates text for 1 and 3, and anything else is taken as news.
    const ktTextId captionId =
        caption == formatLocaleText2("CAPTION_UPDATES"_id, 1, count) ? "CAPTION_UPDATES"_id : "CAPTION_NEWS"_id;
    auto* dialog = new ktNewsDlg(news, captionId);
    // Deleted here only when no window was made; once there is one, the dialog owns itself and a
    // delete here could free it twice.
    if (dialog->open(nullptr, caption, ktWString(L"dlg_news.htm")) == DLG_RESULT_FAILED && !dialog->window())
        delete dialog;
}

ktFriendsDlg* createFriendsDialog(ktFriendLists& lists)
{
    return new ktAppFriendsDlg(lists);
}

void openFriendsDialog(ktFriendsDlg* dialog, const ktWString& caption)
{
    if (dialog)
        dialog->open(nullptr, caption, ktWString(L"dlg_friends.htm"));
}

bool friendsDialogHasWindow(ktFriendsDlg* dialog)
{
    return dialog && dialog->window();
}

void fillFriendsDialog(ktFriendsDlg* dialog)
{
    if (dialog && dialog->window())
        dialog->fillLists();
}

void closeFriendsDialog(ktFriendsDlg* dialog)
{
    if (!dialog)
        return;
    dialog->requestClose();
    delete dialog;
}

void openPopup(void* popup, const ktWString& caption, const wchar_t* document)
{
    // The cast from void makes no pointer adjustment, so the caller must pass the address of the
    // ktPopupDlg part itself.
    auto* dialog = static_cast<ktPopupDlg*>(popup);
    if (dialog && dialog->open(nullptr, caption, ktWString(document)) == DLG_RESULT_FAILED && !dialog->window())
        delete dialog;
}

void createUserOnlinePopup(const ktWString& nick, const ktWString& avatar, bool online)
{
    postToMainThread(new ktMakeUserOnlinePopup(nick, avatar, online));
}
