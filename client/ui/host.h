// What the user interface needs from the folders above it: the application's icons, version, friend operations and
// the end of the main loop (the core). Each is defined there; the test programs and the unit tests that reach one
// define their own. The settings the dialogs show and the game overlay come through the two small interfaces below,
// which a program may replace. UI thread only, unless a line says otherwise.
#pragma once

#include <windows.h>

#include "client/base/strings.h"

#include <cstdint>

// ---- The application (core)

// The icon the application loaded at start-up under that id, or null. Id 0 is the application icon.
HICON iconById(std::int32_t id);
// The client's version, three numbers joined by dots.
const wchar_t* getClientVersionText();
// The main loop stops after the current message; a modal loop that met WM_QUIT asks for it.
void requestQuit();

// The friend operations of the application object.
void openChatWithFriend(std::int64_t userId);
void refreshFriendsNow();
void startRemoveFriendById(std::int64_t userId);
void startManageFriendByNick(const ktWString& nick, bool blacklist);
void removeFriendByNick(const ktWString& nick);

// ---- The user maps, as the friends and profile dialogs read them

struct ktUserRow {
    std::int64_t id = 0;
    ktWString nick;
    bool inChat = false; // the user's presence values hold "_ktclient_in_chat"
};
using ktUserRows = ktVector<ktUserRow>;

// One of the application's two user maps (friends, blacklist). Every call takes the map's lock for its own
// duration.
class ktUserMapView {
public:
    // Every entry, in key order.
    virtual ktUserRows copyRows() const = 0;
    // The entry of that id, when there is one.
    virtual bool findUser(std::int64_t id, ktUserRow& row) const = 0;

protected:
    ~ktUserMapView() = default;
};

// ---- The settings the dialogs show and change

struct ktUiSettings {
    ktWString language;
    bool loggedIn = false;
    std::uint32_t popupsPos = 1;
    std::uint32_t friendsSort = 1;
    std::uint32_t proxyMode = 0;
    ktWString proxyLogin;
    ktWString proxyPass;
    bool sendStatus = true;
    bool alertFriendOnline = true;
    bool alertFriendOffline = true;
    std::uint32_t friendsStatusUpdTime = 7;
    std::uint32_t chatChannelsUpdTime = 20;
    std::uint32_t chatStrings = 300;
    bool chatAutoconnect = true;
    bool chatAutojoinKestra = true;
    bool chatShowDate = true;
    bool chatShowTime = true;
    bool chatShowJoinMsg = true;
    bool chatShowLeaveMsg = true;
};

// The settings record and the registry services beside it. The program's own store is the registry's; the test
// programs put theirs in place.
class ktUiSettingsStore {
public:
    virtual ktUiSettings read() = 0;
    // Each stores the value and saves when it changed.
    virtual void setSendStatus(bool value) = 0;
    virtual void setAlertFriendOnline(bool value) = 0;
    virtual void setAlertFriendOffline(bool value) = 0;
    virtual void setPopupsPos(std::uint32_t value) = 0;
    virtual void setFriendsStatusUpdTime(std::uint32_t value) = 0;
    virtual void setChatChannelsUpdTime(std::uint32_t value) = 0;
    virtual void setChatStrings(std::uint32_t value) = 0;
    virtual void setChatAutoconnect(bool value) = 0;
    virtual void setChatAutojoinKestra(bool value) = 0;
    virtual void setChatShowDate(bool value) = 0;
    virtual void setChatShowTime(bool value) = 0;
    virtual void setChatShowJoinMsg(bool value) = 0;
    virtual void setChatShowLeaveMsg(bool value) = 0;
    virtual void setFriendsSort(std::uint32_t value) = 0;
    // Stores the three texts without saving.
    virtual void setProxy(const ktWString& address, const ktWString& login, const ktWString& password) = 0;
    // Stores the mode, saves when it changed, and always works out the proxy again.
    virtual void setProxyMode(std::uint32_t mode) = 0;
    // The stored proxy address for plain HTTP.
    virtual ktWString buildProxyUrl() = 0;
    virtual bool isAutorunEnabled() = 0;
    virtual void setAutorun(bool on) = 0;
    // Window placement under a dialog's name.
    virtual bool loadWindowPos(const ktWString& name, int& x, int& y, int defaultX, int defaultY) = 0;
    virtual bool loadWindowSize(const ktWString& name, int& width, int& height, int defaultWidth,
                                int defaultHeight) = 0;
    virtual void saveWindowPos(const ktWString& name, int x, int y) = 0;
    virtual void saveWindowSize(const ktWString& name, int width, int height) = 0;
    // The accounts that have used the client on this machine, appended to the list.
    virtual void listAccounts(ktWStringList& accounts) = 0;
    // Records the news items of these ids as read.
    virtual void markNewsRead(const ktWStringList& ids) = 0;

protected:
    ~ktUiSettingsStore() = default;
};

ktUiSettingsStore& uiSettings();
// Puts another store in place; null brings the registry's back.
void setUiSettingsStore(ktUiSettingsStore* store);

// ---- The game overlay: while a game shows it, dialogs are drawn into the game.

class ktDialogOverlay {
public:
    virtual bool isActive() = 0;
    virtual void addWindow(HWND window) = 0;
    virtual void removeWindow(HWND window) = 0;
    virtual void raiseWindow(HWND window) = 0;
    virtual void render() = 0;

protected:
    ~ktDialogOverlay() = default;
};

// The game API puts its overlay host here; without one no dialog is drawn into a game.
void setDialogOverlay(ktDialogOverlay* overlay);
bool overlayIsActive();
void overlayAddWindow(HWND window);
void overlayRemoveWindow(HWND window);
void overlayRaiseWindow(HWND window);
void overlayRender();
