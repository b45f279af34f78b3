/*
 * Keeps the chat window's outside contacts in memory so that tests can script and inspect them.
 * Requests to the engine and many of those to the services become strings in a call log, and what
 * the window draws becomes tabs, lines and markup keyed by element number. Events run the other
 * way: a test posts them to the engine's queue, which dispatchEvents drains, or hands them
 * straight to the window's sink through the fixture. The fixture loads texts and settings before
 * it builds the window and links the page to it afterwards. The socket header comes first because
 * windows.h would otherwise pull in the older, conflicting one.
 */
#include <winsock2.h>
#include <windows.h>

#include "tests/unit/client/chat/fakes.h"

#include "client/base/host.h"
#include "client/base/text/convert.h"
#include "client/base/text/texttable.h"
#include "client/ui/host.h"

#include <algorithm>
#include <cwchar>

// ---- What the linked interface needs from the core.
HICON iconById(std::int32_t)
{
    return nullptr;
}
const wchar_t* getClientVersionText()
{
    return L"1.0.0";
}
// These leave no trace, so a test cannot see a call to them. Friend actions that go through the
// services are logged there instead.
void requestQuit() {}
void openChatWithFriend(std::int64_t) {}
void refreshFriendsNow() {}
void startRemoveFriendById(std::int64_t) {}
void startManageFriendByNick(const ktWString&, bool) {}
void removeFriendByNick(const ktWString&) {}
void pumpMessagesModal() {}

std::string narrow(const ktWString& text)
{
    // The conversion starts from c_str(), so the text ends at its first null character. The result
    // is copied out before the converted temporary goes away.
    return std::string(wideToUtf8(text.c_str()).c_str());
}

namespace {

std::string text(const wchar_t* value)
{
    // Keeps null apart from empty in the logs: a null key gives "join #x (none)", an empty one
    // "join #x " with nothing after the space.
    return value ? narrow(value) : std::string("(none)");
}

// Tests compare finished sentences, so the wording and the order of the %s count. The invitation
// text with bob and #club becomes "User bob invites you to channel #club".
const wchar_t kTexts[] = L"English\n"
                         L"CHAT_CHANNEL_CONNECTED = You have connected to channel %s\n"
                         L"CHAT_CHANNEL_USER_CONNECTED = %s connected to channel %s\n"
                         L"CHAT_CHANNEL_LEAVE = You have left channel %s\n"
                         L"CHAT_CHANNEL_USER_LEAVE = %s left channel %s\n"
                         L"CHAT_CHANNEL_KICK = Operator %s has kicked you from channel %s\n"
                         L"CHAT_CHANNEL_USER_KICK = Operator %s has kicked %s from channel %s\n"
                         L"CHAT_CHANNEL_DISCONNECTED = You have disconnected\n"
                         L"CHAT_CHANNEL_INVITE = User %s invites you to channel %s\n"
                         L"CHAT_ACCEPT = Accept\n"
                         L"CHAT_DECLINE = Decline\n"
                         L"CHAT_RECONNECT_DESC = Reconnecting server...\n"
                         L"CONNECTING_DESC = Connecting server...\n"
                         L"CHAT_OFFLINE_DESC = Offline\n"
                         L"CHAT_ONLINE_DESC = Online\n"
                         L"CHAT_BUSY_DESC = Busy\n"
                         L"CHANNEL_EXISTS_TEXT = Channel %s already exists\n";

} // namespace

// ---- Engine

std::vector<std::string> FakeApi::take()
{
    std::vector<std::string> out;
    // The swap leaves the log empty, so each expectation sees only the calls made since the
    // previous take.
    out.swap(calls);
    return out;
}

std::uint32_t FakeApi::addListener(ktChatListenerW* l)
{
    // Stored before the callback, and not owned. The handle given to onRegistered is the same one
    // returned, and connect logs whichever handle it is passed.
    listener = l;
    l->onRegistered(7);
    return 7;
}

std::uint32_t FakeApi::connect(std::uint32_t handle, const char* server, std::uint16_t port, const wchar_t* login,
                               const wchar_t* nick, const wchar_t* password)
{
    calls.push_back("connect " + std::to_string(handle) + " " + server + ":" + std::to_string(port) + " " +
                    text(login) + " " + text(nick) + " " + text(password));
    return connectResult;
}

void FakeApi::disconnect(std::uint32_t)
{
    calls.push_back("disconnect");
    // The end of the session is only queued, so the window hears of it at a later dispatch and not
    // inside its own disconnect call. The login differs in case from the one in the fixture's
    // settings.
    if (endOnDisconnect)
        post([](ktChatListenerW& l) { l.onDisconnected("irc.test", L"ANNA@example.com"); });
}

void FakeApi::dispatchEvents(std::uint32_t)
{
    if (budgetMs) {
        const DWORD started = GetTickCount();
        // Time is checked between events, so one that has started is finished even past the
        // budget. The unsigned difference survives a wrap of the tick count: from 0xFFFFFFF0 to
        // 0x10 gives 32.
        while (!queue.empty() && GetTickCount() - started < budgetMs) {
            // Copied and taken off the queue before it runs, because the handler may post another
            // event and so move the vector's storage.
            const auto event = queue.front();
            queue.erase(queue.begin());
            Sleep(eventMs);
            event(*listener);
        }
        return;
    }
    std::vector<std::function<void(ktChatListenerW&)>> events;
    // What a handler posts during this loop lands in the emptied queue and waits for the next
    // dispatch, so the vector being walked does not change.
    events.swap(queue);
    for (auto& event : events)
        event(*listener);
}

std::uint32_t FakeApi::join(std::uint32_t, const wchar_t* channel, const wchar_t* key)
{
    calls.push_back("join " + text(channel) + " " + text(key));
    return 1;
}

std::uint32_t FakeApi::part(std::uint32_t, const wchar_t* channel)
{
    calls.push_back("part " + text(channel));
    return 1;
}

std::uint32_t FakeApi::invite(std::uint32_t, const wchar_t* nick, const wchar_t* channel)
{
    calls.push_back("invite " + text(nick) + " " + text(channel));
    return 1;
}

std::uint32_t FakeApi::ctcpPing(std::uint32_t, const wchar_t* target)
{
    // A refused ping returns 0 and is not logged, so the log holds only pings that went out. The
    // set is searched with the UTF-8 form of the nick.
    if (refusedPings.count(text(target)))
        return 0;
    calls.push_back("ping " + text(target));
    return 1;
}

std::uint32_t FakeApi::kick(std::uint32_t, const wchar_t* channel, const wchar_t* nick, const wchar_t* reason)
{
    calls.push_back("kick " + text(channel) + " " + text(nick) + " " + text(reason));
    return 1;
}

std::uint32_t FakeApi::kill(std::uint32_t, const wchar_t* nick, const wchar_t* reason)
{
    calls.push_back("kill " + text(nick) + " " + text(reason));
    return 1;
}

std::uint32_t FakeApi::setChannelMode(std::uint32_t, const wchar_t* channel, const wchar_t* key)
{
    calls.push_back("mode " + text(channel) + " " + text(key));
    return 1;
}

std::uint32_t FakeApi::sendMessage(std::uint32_t, const wchar_t* target, const wchar_t* message)
{
    calls.push_back("say " + text(target) + " " + text(message));
    return 1;
}

std::uint32_t FakeApi::listChannels(std::uint32_t)
{
    calls.push_back("list");
    return 1;
}

// ---- Page

FakeTab* FakePage::find(const ktWString& target)
{
    // Matches the exact target, case included. The pointer leads into the vector, so it must not
    // be kept across createTab, whose push_back may move the tabs.
    for (FakeTab& tab : tabs)
        if (tab.target == target)
            return &tab;
    return nullptr;
}

std::vector<ktWString> FakePage::linesOf(const ktWString& target)
{
    FakeTab* tab = find(target);
    // Returns a copy, which later appends do not change. An unknown tab and a tab without lines
    // both give an empty result.
    return tab ? tab->lines : std::vector<ktWString>{};
}

void FakePage::createTab(const ktWString& target, const ktWString& closeId)
{
    // A new tab starts closed, read and without lines. The target must not exist yet, since
    // lookups stop at the first match.
    tabs.push_back(FakeTab{target, closeId});
}

ktTextId FakePage::closeButton(const ktWString& target)
{
    FakeTab* tab = find(target);
    return computeTextId(tab ? tab->closeId.c_str() : L"");
}

std::vector<ktWString> FakePage::rows(ktTextId list)
{
    static const ktWString kEnd = L"</option>";
    std::vector<ktWString> out;
    const ktWString& text = html[toNumber(list)];
    // Each row runs up to and including its closing tag. In <option>a</option><option>b</option>
    // the first tag is found at 9, the row takes 18 characters and the next search starts at 18.
    // Text without a closing tag, such as "(cleared)", has no rows.
    for (std::size_t at = 0, end; (end = text.find(kEnd, at)) != ktWString::npos; at = end + kEnd.size())
        out.push_back(text.substr(at, end + kEnd.size() - at));
    return out;
}

void FakePage::setRows(ktTextId list, const std::vector<ktWString>& rows)
{
    ktWString text;
    for (const ktWString& row : rows)
        text += row;
    // Writes the markup directly, so row edits do not raise the htmlSets count, which tells a full
    // redraw from a change of single rows.
    html[toNumber(list)] = text;
}

void FakePage::insertRow(ktTextId list, std::size_t index, const ktWString& row)
{
    std::vector<ktWString> all = rows(list);
    // An index past the end appends: 9 in a list of two rows makes the new row the third.
    all.insert(all.begin() + static_cast<std::ptrdiff_t>(std::min(index, all.size())), row);
    setRows(list, all);
}

void FakePage::replaceRow(ktTextId list, std::size_t index, const ktWString& row)
{
    std::vector<ktWString> all = rows(list);
    // Unlike an insertion, a replacement past the end changes no row.
    if (index < all.size())
        all[index] = row;
    setRows(list, all);
}

void FakePage::removeRow(ktTextId list, std::size_t index)
{
    std::vector<ktWString> all = rows(list);
    if (index < all.size())
        all.erase(all.begin() + static_cast<std::ptrdiff_t>(index));
    setRows(list, all);
}

void FakePage::setTabOpen(const ktWString& target, bool open)
{
    if (FakeTab* tab = find(target))
        tab->open = open;
}

bool FakePage::isTabOpen(const ktWString& target)
{
    FakeTab* tab = find(target);
    return tab && tab->open;
}

void FakePage::activateTab(const ktWString& target)
{
    // An unknown target or the tab already current ends here, so the window is told only of real
    // switches.
    if (!find(target) || current == target)
        return;
    // Set before the window is told, so that a handler asking for the current tab gets the new
    // one.
    current = target;
    if (dialog) {
        // For #x the window receives the id of CHAT_TAB_#x and the panel name CHAT_#x.
        const ktWString id = L"CHAT_TAB_" + target;
        dialog->onPanelExpanded(computeTextId(id.c_str()), (L"CHAT_" + target).c_str());
    }
}

ktWStringList FakePage::tabTargets()
{
    ktWStringList out;
    for (const FakeTab& tab : tabs)
        out.push_back(tab.target);
    return out;
}

void FakePage::setTabUnread(const ktWString& target, bool unread)
{
    if (FakeTab* tab = find(target))
        tab->unread = unread;
}

void FakePage::setTabScroll(bool shown, bool left, bool right)
{
    scrollShown = shown;
    leftEnabled = left;
    rightEnabled = right;
}

bool FakePage::appendLine(const ktWString& target, const ktWString& line, std::uint32_t limit)
{
    FakeTab* tab = find(target);
    if (!tab)
        return false;
    // A limit of 0 counts as 1, so the newest line is kept in any case. The loop also copes with a
    // lowered limit: five lines under a limit of 3 are cut to two before the new one is added.
    const std::size_t keep = std::max<std::uint32_t>(limit, 1);
    while (tab->lines.size() >= keep)
        tab->lines.erase(tab->lines.begin());
    tab->lines.push_back(line);
    return true;
}

void FakePage::setAttribute(ktTextId id, const char* name, const ktWString& v)
{
    attributes[std::to_string(toNumber(id)) + "/" + name] = v;
}

// ---- Services

void FakeTimer::start(std::uint32_t due, std::uint32_t p)
{
    if (dues)
        dues->push_back(due);
    open = true;
    // Starting again discards a signal that nobody has read yet.
    fired = false;
    periodMs = p;
    ++starts;
}

bool FakeTimer::isSignalled()
{
    const bool was = open && fired;
    // Reading uses the signal up, so one firing is reported once. On a closed timer it is cleared
    // without being reported.
    fired = false;
    return was;
}

std::unique_ptr<ktChatTimer> FakeServices::makeTimer()
{
    auto timer = std::make_unique<FakeTimer>();
    timer->dues = &timerDues;
    // A plain pointer for the tests; the caller owns the timer, so the entry is valid only as long
    // as the window keeps it. The fixture's named timer accessors depend on this order of
    // creation.
    timers.push_back(timer.get());
    return timer;
}

void FakeServices::pause(std::uint32_t)
{
    // Returns without sleeping, so code that waits in steps runs at full speed. With a value of 3
    // the third pause fires the newest timer; with 0 none does, as the count is raised before the
    // comparison.
    if (++pauses == fireLastTimerAfter && !timers.empty())
        timers.back()->fired = true;
}

void FakeServices::addStatusValue(const ktWString& key, const ktWString& value)
{
    calls.push_back("status + " + narrow(key) + "=" + narrow(value));
}

void FakeServices::removeStatusValue(const ktWString& key)
{
    calls.push_back("status - " + narrow(key));
}

void FakeServices::manageFriend(const ktWString& nick, bool black)
{
    calls.push_back((black ? "blacklist " : "befriend ") + narrow(nick));
}

bool FakeServices::askNewChannel(ktWString& name, ktWString& key)
{
    // Both values are filled in even when the answer is a refusal, so the caller has to go by the
    // returned flag.
    name = newChannelName;
    key = newChannelKey;
    return newChannelOk;
}

bool FakeServices::askChannelKey(ktWString& key)
{
    // Logged so that a test can tell whether the user was asked at all.
    calls.push_back("key prompt");
    key = keyText;
    return keyOk;
}

// ---- Fixture

ChatFixture::ChatFixture()
{
    textTable().loadUnits(kTexts, std::wcslen(kTexts));
    services.values.user = L"anna@example.com";
    services.values.pass = L"secret";
    services.values.nick = L"anna";
    services.values.language = L"en";
    services.values.loggedIn = true;
    // With dates and times off, rendered lines hold nothing that varies and can be compared whole.
    services.values.showDate = false;
    services.values.showTime = false;
    window = std::make_unique<ktChatDialog>(lists, &api, page, services);
    // Possible only once the window exists, so a tab switch made during its construction is not
    // reported back to it.
    page.dialog = window.get();
}

void ChatFixture::deliver(std::function<void(ktChatListenerW&)> event)
{
    // Goes past the engine's queue, so the event has been handled when this returns and no tick is
    // needed.
    event(window->sink());
}

void ChatFixture::connected()
{
    window->setChatMode(kChatOnline);
    deliver([](ktChatListenerW& l) { l.onConnected("irc.test"); });
    // Both logs are emptied so that expectations start after the traffic of connecting.
    api.take();
    services.calls.clear();
}

void ChatFixture::joined(const wchar_t* channel, const wchar_t* nick)
{
    deliver([&](ktChatListenerW& l) { l.onJoin(channel, nick); });
}

void ChatFixture::names(const wchar_t* channel, std::vector<std::pair<const wchar_t*, std::int32_t>> entries)
{
    std::vector<ktChatNickItemW> items;
    // The items borrow the caller's nick pointers, and the array itself lives only until this
    // method returns.
    for (const auto& [nick, role] : entries)
        items.push_back({nick, role});
    deliver([&](ktChatListenerW& l) {
        // A channel without users is reported as a null array with a count of 0.
        l.onNames(channel, items.empty() ? nullptr : items.data(), static_cast<std::uint32_t>(items.size()));
    });
}

std::vector<std::string> menuCommands(const ktChatMenu& menu)
{
    std::vector<std::string> out;
    // A command 5, a separator and a submenu of 3 and 4 come out as "5", "-" and "[3 4 ]". Only
    // one level of submenu is spelled out.
    for (const ktChatMenuItem& item : menu) {
        if (item.kind == ktChatMenuItem::Separator) {
            out.push_back("-");
        } else if (item.kind == ktChatMenuItem::Submenu) {
            std::string sub = "[";
            for (const ktChatMenuItem& inner : item.items)
                sub += std::to_string(inner.command) + " ";
            out.push_back(sub + "]");
        } else {
            out.push_back(std::to_string(item.command));
        }
    }
    return out;
}
