// The chat window as a user sees it a little after logging in: the window is the client's own, over its real page,
// and only the engine and the services are made up. The engine answers the session's calls as a server would: the
// login succeeds, a join brings the channel's names and a few lines, and the channel list follows.
#include <winsock2.h>
#include <windows.h>

#include "tests/programs/uishow/fakes.h"

#include "client/base/text/format.h"
#include "client/base/text/texttable.h"
#include "client/base/threads/mainthread.h"
#include "client/chat/channels.h"
#include "client/chat/chatdialog.h"
#include "client/chat/htmlpage.h"
#include "client/chatengine/chatapi.h"
#include "client/web/friends.h"

#include <deque>
#include <functional>
#include <memory>

namespace {

constexpr const wchar_t* kOwnNick = L"anna";
constexpr const wchar_t* kGameChannel = L"#harrow";

// What others say in the language channel, in its language.
struct ChannelLines {
    const wchar_t* language;
    const wchar_t* lines[3];
};

constexpr ChannelLines kLines[] = {
    {L"en", {L"Hello everyone!", L"Anyone up for a match of Harrow tonight?", L"Count me in, after nine."}},
    {L"de", {L"Hallo zusammen!", L"Hat jemand heute Abend Lust auf eine Runde Harrow?", L"Ich bin dabei, ab neun."}},
    {L"es",
     {L"¡Hola a todos!", L"¿Alguien se apunta a una partida de Harrow esta noche?", L"Yo sí, a partir de las nueve."}},
    {L"fr",
     {L"Salut tout le monde !", L"Quelqu'un pour une partie de Harrow ce soir ?",
      L"Je suis partant, après neuf heures."}},
    {L"it", {L"Ciao a tutti!", L"Qualcuno per una partita a Harrow stasera?", L"Io ci sono, dopo le nove."}},
    {L"pl", {L"Cześć wszystkim!", L"Ktoś chętny na partię Harrow wieczorem?", L"Ja, po dziewiątej."}},
    {L"ru", {L"Всем привет!", L"Кто сегодня вечером сыграет в Harrow?", L"Я в деле, после девяти."}},
};

const ChannelLines& linesFor(const ktWString& language)
{
    for (const ChannelLines& lines : kLines)
        if (language == lines.language)
            return lines;
    return kLines[0];
}

struct Member {
    const wchar_t* nick;
    std::int32_t role;
};

constexpr Member kLanguageMembers[] = {
    {L"anna", kRolePlain},   {L"moderator", kRoleAdmin}, {L"bartek", kRoleOperator}, {L"carol", kRolePlain},
    {L"dmitri", kRolePlain}, {L"elena", kRolePlain},     {L"felix_77", kRolePlain},  {L"greta", kRolePlain},
    {L"hugo", kRolePlain},   {L"ines", kRolePlain},      {L"jakob", kRolePlain},     {L"kasia", kRolePlain},
};
constexpr Member kGameMembers[] = {
    {L"anna", kRolePlain}, {L"bartek", kRoleOperator}, {L"hugo", kRolePlain}, {L"zoe", kRolePlain}};

class ShowChatApi final : public ktChatApiW {
public:
    explicit ShowChatApi(ktWString language) : m_language(std::move(language)) {}

    // Everything the server said since the last delivery.
    void dispatchEvents(std::uint32_t) override
    {
        while (!m_events.empty()) {
            const auto event = m_events.front();
            m_events.pop_front();
            event(*m_listener);
        }
    }
    std::uint32_t addListener(ktChatListenerW* listener) override
    {
        m_listener = listener;
        listener->onRegistered(1);
        return 1;
    }
    std::uint32_t connect(std::uint32_t, const char*, std::uint16_t, const wchar_t*, const wchar_t*,
                          const wchar_t*) override
    {
        post([](ktChatListenerW& l) { l.onConnected("chat.kestra.example"); });
        return 1;
    }
    std::uint32_t join(std::uint32_t, const wchar_t* channel, const wchar_t*) override
    {
        const ktWString name(channel);
        const bool game = name == kGameChannel;
        post([name](ktChatListenerW& l) { l.onJoin(name.c_str(), kOwnNick); });
        post([name, game](ktChatListenerW& l) {
            ktVector<ktChatNickItemW> items;
            for (const Member& member :
                 game ? ktVector<Member>(std::begin(kGameMembers), std::end(kGameMembers))
                      : ktVector<Member>(std::begin(kLanguageMembers), std::end(kLanguageMembers)))
                items.push_back({member.nick, member.role});
            l.onNames(name.c_str(), items.data(), static_cast<std::uint32_t>(items.size()));
        });
        if (game) {
            post([name](ktChatListenerW& l) { l.onChannelMessage(name.c_str(), L"zoe", L"gg everyone"); });
            return 1;
        }
        const ChannelLines& lines = linesFor(m_language);
        post([name, lines](ktChatListenerW& l) {
            l.onChannelMessage(name.c_str(), L"carol", lines.lines[0]);
            l.onJoin(name.c_str(), L"lucas");
            l.onChannelMessage(name.c_str(), L"bartek", lines.lines[1]);
            l.onChannelMessage(name.c_str(), L"elena", lines.lines[2]);
        });
        return 1;
    }
    std::uint32_t listChannels(std::uint32_t) override
    {
        const ktWString language = L"#kestra_" + m_language;
        post([language](ktChatListenerW& l) {
            const ktChatChannelItemW items[] = {{language.c_str(), 0, 12}, {kGameChannel, 0, 4}, {L"#trade", 0, 31}};
            l.onChannelList("chat.kestra.example", items, static_cast<std::uint32_t>(std::size(items)));
        });
        return 1;
    }
    std::uint32_t sendMessage(std::uint32_t, const wchar_t*, const wchar_t*) override { return 1; }
    std::uint32_t oper(std::uint32_t) override { return 1; }
    void disconnect(std::uint32_t) override
    {
        post([](ktChatListenerW& l) { l.onDisconnected("chat.kestra.example", L"anna.k@example.com"); });
    }
    std::uint32_t part(std::uint32_t, const wchar_t*) override { return 1; }
    std::uint32_t invite(std::uint32_t, const wchar_t*, const wchar_t*) override { return 1; }
    std::uint32_t ctcpPing(std::uint32_t, const wchar_t*) override { return 1; }
    std::uint32_t kick(std::uint32_t, const wchar_t*, const wchar_t*, const wchar_t*) override { return 1; }
    std::uint32_t kill(std::uint32_t, const wchar_t*, const wchar_t*) override { return 1; }
    std::uint32_t setChannelMode(std::uint32_t, const wchar_t*, const wchar_t*) override { return 1; }
    std::uint32_t requestNames(std::uint32_t, const wchar_t*) override { return 1; }
    std::uint32_t queryChannelValue(std::uint32_t, const wchar_t*) override { return 1; }
    std::uint32_t isOwnNick(std::uint32_t, const wchar_t* nick) override { return ktWString(nick) == kOwnNick; }

private:
    void post(std::function<void(ktChatListenerW&)> event) { m_events.push_back(std::move(event)); }

    ktWString m_language;
    ktChatListenerW* m_listener = nullptr;
    std::deque<std::function<void(ktChatListenerW&)>> m_events;
};

// A timer that never fires: nothing in the picture waits for one.
class StillTimer final : public ktChatTimer {
public:
    void start(std::uint32_t, std::uint32_t periodMs) override
    {
        m_period = periodMs;
        m_open = true;
    }
    void rearm() override {}
    bool isSignalled() override { return false; }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    std::uint32_t period() const override { return m_period; }

private:
    std::uint32_t m_period = 0;
    bool m_open = false;
};

class ShowChatServices final : public ktChatServices {
public:
    explicit ShowChatServices(ktWString language) : m_language(std::move(language)) {}

    ktChatSettings settings() override
    {
        ktChatSettings out;
        out.user = L"anna.k@example.com";
        out.pass = L"secret";
        out.nick = kOwnNick;
        out.language = m_language;
        out.loggedIn = true;
        out.showDate = false;
        return out;
    }
    ktString serverHost() override { return ktString("chat.kestra.example"); }
    std::unique_ptr<ktChatTimer> makeTimer() override { return std::make_unique<StillTimer>(); }
    void pause(std::uint32_t ms) override { Sleep(ms); }
    void addStatusValue(const ktWString&, const ktWString&) override {}
    void removeStatusValue(const ktWString&) override {}
    void friendRecordChanged() override {}
    void showProfile(const ktWString& nick) override { record(L"profile", nick); }
    void manageFriend(const ktWString& nick, bool) override { record(L"manage_friend", nick); }
    void removeRelation(const ktWString& nick) override { record(L"remove_relation", nick); }
    bool askNewChannel(ktWString&, ktWString&) override { return false; }
    bool askChannelKey(ktWString&) override { return false; }
    void showWarning(const ktWString& text, ktTextId) override { record(L"warning", text); }
    void showMenu(const ktChatMenu&) override {}

private:
    ktWString m_language;
};

// The window's page once the window exists: the real page works on the dialog, which is made after it.
class LatePage final : public ktChatPage {
public:
    std::unique_ptr<ktChatHtmlPage> page;

    bool hasTab(const ktWString& t) override { return page->hasTab(t); }
    void createTab(const ktWString& t, const ktWString& id) override { page->createTab(t, id); }
    void setTabOpen(const ktWString& t, bool open) override { page->setTabOpen(t, open); }
    bool isTabOpen(const ktWString& t) override { return page->isTabOpen(t); }
    void activateTab(const ktWString& t) override { page->activateTab(t); }
    void markTabSelected(const ktWString& t) override { page->markTabSelected(t); }
    ktWString currentTab() override { return page->currentTab(); }
    ktWStringList tabTargets() override { return page->tabTargets(); }
    void setTabUnread(const ktWString& t, bool unread) override { page->setTabUnread(t, unread); }
    bool tabsFit() override { return page->tabsFit(); }
    void setTabScroll(bool shown, bool left, bool right) override { page->setTabScroll(shown, left, right); }
    void scrollTabIntoView(const ktWString& t) override { page->scrollTabIntoView(t); }
    bool appendLine(const ktWString& t, const ktWString& html, std::uint32_t limit) override
    {
        return page->appendLine(t, html, limit);
    }
    void removeInvitationButtons(std::uint32_t n) override { page->removeInvitationButtons(n); }
    std::size_t rowCount(ktTextId list) override { return page->rowCount(list); }
    void insertRow(ktTextId list, std::size_t i, const ktWString& html) override { page->insertRow(list, i, html); }
    void replaceRow(ktTextId list, std::size_t i, const ktWString& html) override { page->replaceRow(list, i, html); }
    void removeRow(ktTextId list, std::size_t i) override { page->removeRow(list, i); }
    void setEnabled(ktTextId id, bool enabled) override { page->setEnabled(id, enabled); }
    void setHtml(ktTextId id, const ktWString& html) override { page->setHtml(id, html); }
    void clearText(ktTextId id) override { page->clearText(id); }
    ktWString value(ktTextId id) override { return page->value(id); }
    void setValue(ktTextId id, const ktWString& v) override { page->setValue(id, v); }
    void setAttribute(ktTextId id, const char* name, const ktWString& v) override { page->setAttribute(id, name, v); }
    void focus(ktTextId id) override { page->focus(id); }
    bool focusIsButton() override { return page->focusIsButton(); }
    ktWString elementText(HELEMENT e) override { return page->elementText(e); }
    bool elementHasId(HELEMENT e, const wchar_t* id) override { return page->elementHasId(e, id); }
    ktWString inputText() override { return page->inputText(); }
    void setInputText(const ktWString& text) override { page->setInputText(text); }
    std::int32_t inputCaret() override { return page->inputCaret(); }
    void setCaption(const ktWString& caption) override { page->setCaption(caption); }
    void setText(ktTextId id, const ktWString& text) override { page->setText(id, text); }
    bool isWindowVisible() override { return page->isWindowVisible(); }
    void hideWindow() override { page->hideWindow(); }
};

ktChatDialog* g_chat = nullptr;

// The main loop's tick, as the client's drives the window.
void CALLBACK tickChat(HWND, UINT, UINT_PTR, DWORD)
{
    if (g_chat)
        g_chat->onTick();
}

} // namespace

void showChatWindow(const ktWString& language)
{
    ShowChatApi api(language);
    ShowChatServices services(language);
    LatePage page;
    ktFriendLists lists;
    ktChatDialog dialog(lists, &api, page, services);
    page.page = std::make_unique<ktChatHtmlPage>(dialog);
    g_chat = &dialog;
    // As the client at start-up: the window is opened once, then shown; the login starts the session.
    dialog.open(nullptr, lookupText("CAPTION_CHAT"_id), L"dlg_chat.htm");
    dialog.show();
    dialog.autoConnect();
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, tickChat);
    const ktWString languageChannel = L"#kestra_" + language;
    bool joinedGame = false, backInFront = false;
    MSG message{};
    while (dialog.window() && IsWindowVisible(dialog.window()) && GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
        runQueuedTasks();
        dialog.deliverBacklog();
        // A second channel, joined from the list; then the language channel comes to the front again.
        if (!joinedGame && dialog.isTabVisible(languageChannel)) {
            joinedGame = true;
            dialog.joinChannel(kGameChannel);
        } else if (joinedGame && !backInFront && dialog.isTabVisible(kGameChannel)) {
            backInFront = true;
            dialog.activateTab(languageChannel);
        }
    }
    KillTimer(nullptr, timer);
    g_chat = nullptr;
    record(L"chat_closed", L"1");
}
