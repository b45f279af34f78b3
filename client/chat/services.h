// What the chat window takes from its surroundings: the settings it reads at the time of use, its timers, the
// account's presence and friend operations, the small modal dialogs and the popup menus. The program's own services
// drive the real client; the unit tests put a recording set in their place. UI thread.
#pragma once

#include "client/base/strings.h"
#include "client/base/text/textid.h"
#include "client/system/settings/protected_values.h"

#include <cstdint>
#include <memory>

// The account's password as the chat's settings carry it: in heap units, never in a string's own short buffer, and
// wiped by every copy when it ends or takes another value. The settings are copied onto the stack all the time.
class ktChatPassword {
public:
    ktChatPassword() = default;
    ktChatPassword(const ktChatPassword& other) { holdSecret(m_text, other.m_text); }
    ktChatPassword& operator=(const ktChatPassword& other)
    {
        if (this != &other)
            holdSecret(m_text, other.m_text);
        return *this;
    }
    ktChatPassword& operator=(const ktWString& text)
    {
        holdSecret(m_text, text);
        return *this;
    }
    ~ktChatPassword() { wipeHeldText(m_text); }

    const wchar_t* c_str() const { return m_text.c_str(); }

private:
    ktWString m_text;
};

struct ktChatSettings {
    ktWString user;
    ktChatPassword pass;
    ktWString nick;
    ktWString language;
    bool loggedIn = false;
    bool autoconnect = true;
    bool autojoinKestra = true;
    bool showDate = true;
    bool showTime = true;
    bool showJoinMsg = true;
    bool showLeaveMsg = true;
    std::uint32_t channelsUpdTime = 20; // minutes
    std::uint32_t strings = 300;        // lines kept in one chat area
};

// A periodic timer that its owner polls; auto-reset, so several firings between two polls count once.
class ktChatTimer {
public:
    virtual ~ktChatTimer() = default;
    // The first firing `dueMs` from now, then every `periodMs`; restarts a running timer.
    virtual void start(std::uint32_t dueMs, std::uint32_t periodMs) = 0;
    void startPeriodic(std::uint32_t ms) { start(ms, ms); }
    // Once more a full stored period from now; nothing before the first start.
    virtual void rearm() = 0;
    // True once for any firings since the last true answer; false while closed.
    virtual bool isSignalled() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // The period of the last start, kept when closed; 0 before the first.
    virtual std::uint32_t period() const = 0;
};

// A popup menu as the window builds it; the services turn it into the system's menu.
struct ktChatMenuItem {
    enum Kind { Text, Separator, Submenu } kind = Text;
    std::uint32_t command = 0;
    ktWString text;
    ktVector<ktChatMenuItem> items; // of a submenu
};
using ktChatMenu = ktVector<ktChatMenuItem>;

class ktChatServices {
public:
    virtual ~ktChatServices() = default;

    virtual ktChatSettings settings() = 0;
    // The chat server's host name.
    virtual ktString serverHost() = 0;
    virtual std::unique_ptr<ktChatTimer> makeTimer() = 0;
    // A short pause of the UI thread; it handles no messages, so that nothing runs inside the wait.
    virtual void pause(std::uint32_t ms) = 0;

    virtual void addStatusValue(const ktWString& key, const ktWString& value) = 0;
    virtual void removeStatusValue(const ktWString& key) = 0;
    // Tells the friends window, synchronously, that a friend's record changed.
    virtual void friendRecordChanged() = 0;
    virtual void showProfile(const ktWString& nick) = 0;
    virtual void manageFriend(const ktWString& nick, bool blacklist) = 0;
    virtual void removeRelation(const ktWString& nick) = 0;

    // The new-channel dialog: false when it was cancelled.
    virtual bool askNewChannel(ktWString& name, ktWString& key) = 0;
    // The key prompt of a protected channel: false when it was cancelled.
    virtual bool askChannelKey(ktWString& key) = 0;
    virtual void showWarning(const ktWString& text, ktTextId caption) = 0;
    // Shows the menu at the mouse; the chosen command reaches the window later as a command message.
    virtual void showMenu(const ktChatMenu& menu) = 0;
};
