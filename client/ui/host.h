// What the user interface needs from the folders above it: the application object and its main window, the game
// overlay, and (until their headers settle) the settings record. Each is defined there; the test programs and the unit
// tests that reach one define their own. UI thread only, unless a line says otherwise.
#pragma once

#include <windows.h>

#include "client/base/strings.h"

#include <cstdint>

// ---- The application (core)

// True while a user is logged in.
bool isLoggedIn();
// The icon the application loaded at start-up under that id, or null. Id 0 is the application icon.
HICON findLoadedIcon(int id);
// The client's version, three numbers joined by dots.
ktWString getClientVersionText();
// The full address of a path on the service's web site, for the interface language.
ktWString buildSiteUrl(const ktWString& path);
// A modal loop met the end of the program: the main loop must stop too.
void requestApplicationQuit(int exitCode);

// The friend operations of the application object.
void openChatWithFriend(std::int64_t userId);
void refreshFriendsNow();
void startRemoveFriendById(std::int64_t userId);
void startManageFriendByNick(const ktWString& nick, bool toBlacklist);
void removeUserByNick(const ktWString& nick);
void showProfileDialog(const ktWString& nick, const ktWString& titleId);

// What the dialogs read of the application's two user maps (friends, blacklist). Every call takes the map's lock
// for its own duration.
struct ktUserRow {
    std::int64_t id = 0;
    ktWString nick;
    bool inChat = false; // the user's presence values hold "_ktclient_in_chat"
};
using ktUserRows = ktVector<ktUserRow>;

class ktUserMapView {
public:
    // Every entry, in key order.
    virtual ktUserRows copyRows() const = 0;
    // The entry of that id, when there is one.
    virtual bool findUser(std::int64_t id, ktUserRow& row) const = 0;

protected:
    ~ktUserMapView() = default;
};

// ---- The game overlay (game API)

bool overlayIsActive();
void overlayAddWindow(HWND window);
void overlayRemoveWindow(HWND window);
void overlayRaiseWindow(HWND window);
void overlayRender();

// ---- The settings record

// The values the dialogs show, as the record holds them.
struct ktUiSettings {
    ktWString language;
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
ktUiSettings readUiSettings();

// Each stores the value and saves the settings when it changed.
void setSendStatus(bool value);
void setAlertFriendOnline(bool value);
void setAlertFriendOffline(bool value);
void setPopupsPos(std::uint32_t value);
void setFriendsStatusUpdTime(std::uint32_t value);
void setChatChannelsUpdTime(std::uint32_t value);
void setChatStrings(std::uint32_t value);
void setChatAutoconnect(bool value);
void setChatAutojoinKestra(bool value);
void setChatShowDate(bool value);
void setChatShowTime(bool value);
void setChatShowJoinMsg(bool value);
void setChatShowLeaveMsg(bool value);
void setFriendsSort(std::uint32_t value);
// Stores the three texts without saving.
void setProxy(const ktWString& address, const ktWString& login, const ktWString& password);
// Stores the mode, saves when it changed, and always works out the proxy again.
void setProxyMode(std::uint32_t mode);
// The stored proxy address for plain HTTP.
ktWString buildProxyUrl();
bool isAutorunEnabled();
void setAutorun(bool on);

// Window placement under a dialog's name.
bool loadWindowPos(const ktWString& name, int& x, int& y, int defaultX, int defaultY);
bool loadWindowSize(const ktWString& name, int& width, int& height, int defaultWidth, int defaultHeight);
void saveWindowPos(const ktWString& name, int x, int y);
void saveWindowSize(const ktWString& name, int width, int height);

// The accounts that have used the client on this machine, appended to the list.
void listAccounts(ktWStringList& accounts);
// Records the news items of these ids as read.
void markNewsRead(const ktWStringList& ids);
