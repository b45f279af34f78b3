// A chat window over recording parts: an engine that logs calls and delivers queued events, a page that models the
// tab strip and the elements, and services with settable settings and timers that fire on demand.
#pragma once

#include "client/chat/chatdialog.h"
#include "client/web/friends.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

std::string narrow(const ktWString& text);

class FakeApi final : public ktChatApiW {
public:
    std::vector<std::string> calls;
    std::vector<std::function<void(ktChatListenerW&)>> queue;
    ktChatListenerW* listener = nullptr;
    std::uint32_t connectResult = 1;
    std::set<std::string> refusedPings; // pings that the engine reports it could not send
    bool endOnDisconnect = true;        // a disconnect queues the end of the session
    // With a budget, a delivery stops as the engine's does once it has taken that long, each event costing eventMs.
    unsigned budgetMs = 0;
    unsigned eventMs = 0;

    void post(std::function<void(ktChatListenerW&)> event) { queue.push_back(std::move(event)); }
    std::vector<std::string> take();

    std::uint32_t addListener(ktChatListenerW* l) override;
    std::uint32_t connect(std::uint32_t, const char* server, std::uint16_t port, const wchar_t* login,
                          const wchar_t* nick, const wchar_t* password) override;
    std::uint32_t oper(std::uint32_t) override { return 1; }
    void disconnect(std::uint32_t) override;
    void dispatchEvents(std::uint32_t) override;
    std::uint32_t join(std::uint32_t, const wchar_t* channel, const wchar_t* key) override;
    std::uint32_t part(std::uint32_t, const wchar_t* channel) override;
    std::uint32_t invite(std::uint32_t, const wchar_t* nick, const wchar_t* channel) override;
    std::uint32_t ctcpPing(std::uint32_t, const wchar_t* target) override;
    std::uint32_t kick(std::uint32_t, const wchar_t* channel, const wchar_t* nick, const wchar_t* reason) override;
    std::uint32_t kill(std::uint32_t, const wchar_t* nick, const wchar_t* reason) override;
    std::uint32_t setChannelMode(std::uint32_t, const wchar_t* channel, const wchar_t* key) override;
    std::uint32_t sendMessage(std::uint32_t, const wchar_t* target, const wchar_t* text) override;
    std::uint32_t listChannels(std::uint32_t) override;
    std::uint32_t requestNames(std::uint32_t, const wchar_t*) override { return 1; }
    std::uint32_t queryChannelValue(std::uint32_t, const wchar_t*) override { return 1; }
    std::uint32_t isOwnNick(std::uint32_t, const wchar_t*) override { return 0; }
};

struct FakeTab {
    ktWString target;
    ktWString closeId;
    bool open = false;
    bool unread = false;
    std::vector<ktWString> lines;
};

class FakePage final : public ktChatPage {
public:
    ktChatDialog* dialog = nullptr; // told of each tab switch, as the tabs behaviour tells the real one
    std::vector<FakeTab> tabs;
    ktWString current = kTemplateTabTarget;
    bool fits = true;
    bool scrollShown = false, leftEnabled = false, rightEnabled = false;
    std::map<std::uint32_t, bool> enabled;
    std::map<std::uint32_t, ktWString> html;
    std::map<std::uint32_t, ktWString> values;
    std::map<std::string, ktWString> attributes; // "id-number/name"
    std::vector<std::uint32_t> removedInvitations;
    std::set<ktWString> selected; // headers given "selected"
    ktWString input;
    std::int32_t caret = -1;
    bool visible = false;
    bool focusedButton = false;
    ktWString caption;

    FakeTab* find(const ktWString& target);
    // What a click on the target's close button reports.
    ktTextId closeButton(const ktWString& target);
    std::vector<ktWString> linesOf(const ktWString& target);

    bool hasTab(const ktWString& target) override { return find(target) != nullptr; }
    void createTab(const ktWString& target, const ktWString& closeId) override;
    void setTabOpen(const ktWString& target, bool open) override;
    bool isTabOpen(const ktWString& target) override;
    void activateTab(const ktWString& target) override;
    void markTabSelected(const ktWString& target) override { selected.insert(target); }
    ktWString currentTab() override { return current; }
    ktWStringList tabTargets() override;
    void setTabUnread(const ktWString& target, bool unread) override;
    bool tabsFit() override { return fits; }
    void setTabScroll(bool shown, bool left, bool right) override;
    void scrollTabIntoView(const ktWString& target) override { inView = target; }
    ktWString inView; // the header last scrolled into view
    bool appendLine(const ktWString& target, const ktWString& line, std::uint32_t limit) override;
    void removeInvitationButtons(std::uint32_t number) override { removedInvitations.push_back(number); }
    void setEnabled(ktTextId id, bool on) override { enabled[toNumber(id)] = on; }
    void setHtml(ktTextId id, const ktWString& text) override
    {
        html[toNumber(id)] = text;
        ++htmlSets[toNumber(id)];
    }
    std::map<std::uint32_t, std::uint32_t> htmlSets; // how often each element's whole markup was set
    // A list's rows are its options, kept as the markup that holds them.
    std::vector<ktWString> rows(ktTextId list);
    void setRows(ktTextId list, const std::vector<ktWString>& rows);
    std::size_t rowCount(ktTextId list) override { return rows(list).size(); }
    void insertRow(ktTextId list, std::size_t index, const ktWString& row) override;
    void replaceRow(ktTextId list, std::size_t index, const ktWString& row) override;
    void removeRow(ktTextId list, std::size_t index) override;
    void clearText(ktTextId id) override { html[toNumber(id)] = L"(cleared)"; }
    ktWString value(ktTextId id) override { return values[toNumber(id)]; }
    void setValue(ktTextId id, const ktWString& v) override { values[toNumber(id)] = v; }
    void setAttribute(ktTextId id, const char* name, const ktWString& v) override;
    void focus(ktTextId) override {}
    bool focusIsButton() override { return focusedButton; }
    ktWString elementText(HELEMENT) override { return {}; }
    bool elementHasId(HELEMENT, const wchar_t*) override { return true; }
    ktWString inputText() override { return input; }
    void setInputText(const ktWString& text) override { input = text; }
    std::int32_t inputCaret() override { return caret; }
    void setCaption(const ktWString& text) override { caption = text; }
    void setText(ktTextId id, const ktWString& text) override { html[toNumber(id)] = text; }
    bool isWindowVisible() override { return visible; }
    void hideWindow() override { visible = false; }
};

class FakeTimer final : public ktChatTimer {
public:
    std::vector<std::uint32_t>* dues = nullptr; // where each start's first due time is written down
    bool open = false;
    bool fired = false;
    std::uint32_t periodMs = 0;
    std::uint32_t starts = 0;

    void start(std::uint32_t, std::uint32_t p) override;
    void rearm() override { ++starts; }
    bool isSignalled() override;
    void close() override { open = false; }
    bool isOpen() const override { return open; }
    std::uint32_t period() const override { return periodMs; }
};

class FakeServices final : public ktChatServices {
public:
    ktChatSettings values;
    std::vector<FakeTimer*> timers;       // in order of creation; the window keeps them for its life
    std::vector<std::uint32_t> timerDues; // the first due time of every start of any timer, in order
    std::vector<std::string> calls;
    ktChatMenu lastMenu;
    bool newChannelOk = true;
    ktWString newChannelName, newChannelKey;
    bool keyOk = true;
    ktWString keyText;
    std::uint32_t pauses = 0;
    std::uint32_t fireLastTimerAfter = 0; // a pause fires the newest timer once this many have passed

    ktChatSettings settings() override { return values; }
    ktString serverHost() override { return "irc.test"; }
    std::unique_ptr<ktChatTimer> makeTimer() override;
    void pause(std::uint32_t) override;
    void addStatusValue(const ktWString& key, const ktWString& value) override;
    void removeStatusValue(const ktWString& key) override;
    void friendRecordChanged() override { calls.push_back("friends window"); }
    void showProfile(const ktWString& nick) override { calls.push_back("profile " + narrow(nick)); }
    void manageFriend(const ktWString& nick, bool black) override;
    void removeRelation(const ktWString& nick) override { calls.push_back("remove " + narrow(nick)); }
    bool askNewChannel(ktWString& name, ktWString& key) override;
    bool askChannelKey(ktWString& key) override;
    void showWarning(const ktWString& text, ktTextId) override { calls.push_back("warning " + narrow(text)); }
    void showMenu(const ktChatMenu& menu) override { lastMenu = menu; }
};

// The window as the tests drive it: logged in as "anna" (login "anna@example.com"), language "en", times off.
class ChatFixture {
public:
    ChatFixture();

    FakeTimer& pingTimer() { return *services.timers.at(0); }
    FakeTimer& reconnectTimer() { return *services.timers.at(1); }
    FakeTimer& channelListTimer() { return *services.timers.at(2); }

    // Engine events, delivered at once.
    void connected();
    void joined(const wchar_t* channel, const wchar_t* nick);
    void names(const wchar_t* channel, std::vector<std::pair<const wchar_t*, std::int32_t>> entries);
    void deliver(std::function<void(ktChatListenerW&)> event);

    ktWString userListHtml() { return page.html[toNumber("PEOPLE_LIST"_id)]; }
    ktWString channelListHtml() { return page.html[toNumber("CHANNELS_LIST"_id)]; }

    FakeApi api;
    FakePage page;
    FakeServices services;
    ktFriendLists lists;
    std::unique_ptr<ktChatDialog> window;
};

std::vector<std::string> menuCommands(const ktChatMenu& menu);
