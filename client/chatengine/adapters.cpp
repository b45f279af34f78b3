/*
 * Carries the engine's events, raised with narrow UTF-8 text, to listeners of either character
 * type. Each text passes through a small holder that forwards the pointer for char and keeps a
 * converted copy for wchar_t; server names go through as narrow text in both cases. The pointers a
 * listener receives are good only until its method returns, so it must copy what it keeps. The
 * overload of makeListenerAdapter picks the type.
 */
#include "client/chatengine/adapters.h"

#include <vector>

namespace {

// A text of the listener's flavour for the duration of one call.
template <typename Char>
class Text;

// Holds no copy: the caller's text must outlive the object, and a null pointer comes out as null.
template <>
class Text<char> {
public:
    explicit Text(const char* text) : m_text(text) {}
    const char* get() const { return m_text; }

private:
    const char* m_text;
};

// Converts once, on construction, and owns the result. The pointer from get() ends with the object
// and may change when the object is moved, as a short string can keep its characters inside
// itself.
template <>
class Text<wchar_t> {
public:
    explicit Text(const char* text) : m_text(utf8ToWide(text, -1)) {}
    const wchar_t* get() const { return m_text.c_str(); }

private:
    ktWString m_text;
};

// Keeps a plain pointer and never deletes it, so the listener must outlive its adapter.
template <typename Char>
class Adapter final : public ktChatListenerAdapter {
public:
    explicit Adapter(ktChatListenerT<Char>* listener) : m_listener(listener) {}

    // The bare address, without the character type, so listeners of both kinds can be compared
    // alike.
    const void* listener() const override { return m_listener; }

    void onConnected(const char* server) override { m_listener->onConnected(server); }
    void onConnectFailed(const char* server, int32_t reason) override { m_listener->onConnectFailed(server, reason); }
    void onDisconnected(const char* server, const char* login) override
    {
        // The temporary lives until the full call has returned, so its pointer holds throughout
        // the listener's method; the other events rely on the same rule.
        m_listener->onDisconnected(server, Text<Char>(login).get());
    }
    void onTerminated(const char* server, const char* login) override
    {
        m_listener->onTerminated(server, Text<Char>(login).get());
    }
    void onJoin(const char* channel, const char* nick) override
    {
        m_listener->onJoin(Text<Char>(channel).get(), Text<Char>(nick).get());
    }
    void onPart(const char* channel, const char* nick) override
    {
        m_listener->onPart(Text<Char>(channel).get(), Text<Char>(nick).get());
    }
    void onQuit(const char* nick, const char* message) override
    {
        m_listener->onQuit(Text<Char>(nick).get(), Text<Char>(message).get());
    }
    void onKick(const char* channel, const char* kicker, const char* kicked, const char* reason) override
    {
        m_listener->onKick(Text<Char>(channel).get(), Text<Char>(kicker).get(), Text<Char>(kicked).get(),
                           Text<Char>(reason).get());
    }
    void onChannelMessage(const char* channel, const char* sender, const char* message) override
    {
        m_listener->onChannelMessage(Text<Char>(channel).get(), Text<Char>(sender).get(), Text<Char>(message).get());
    }
    void onPrivateMessage(const char* sender, const char* target, const char* message) override
    {
        m_listener->onPrivateMessage(Text<Char>(sender).get(), Text<Char>(target).get(), Text<Char>(message).get());
    }
    void onNickInUse(const char* nick) override { m_listener->onNickInUse(Text<Char>(nick).get()); }
    void onAdminMode(const char* channel, const char* nick) override
    {
        m_listener->onAdminMode(Text<Char>(channel).get(), Text<Char>(nick).get());
    }
    void onPresence(const char* nick, uint8_t online) override
    {
        // Any nonzero byte becomes exactly 1: 255 arrives as 1.
        m_listener->onPresence(Text<Char>(nick).get(), online ? 1u : 0u);
    }
    void onInvite(const char* nick, const char* channel) override
    {
        m_listener->onInvite(Text<Char>(nick).get(), Text<Char>(channel).get());
    }

    // Role 2 for '!', 1 for '@', and only that one byte leaves the nick.
    void onNames(const char* channel, const ktChatNickSet& nicks) override
    {
        std::vector<Text<Char>> texts;
        std::vector<ktChatNickItemT<Char>> items;
        // Required, not just faster: items keeps pointers into texts, and a reallocation would
        // move the holders and could leave earlier pointers dangling.
        texts.reserve(nicks.size());
        items.reserve(nicks.size());
        for (const ktString& stored : nicks) {
            const char first = stored.empty() ? '\0' : stored[0];
            // "!anna" gives role 2 and "anna", "@!bert" gives role 1 and "!bert", and "carl" stays
            // whole with role 0. An empty entry reads as no mark and passes as an empty nick.
            const int32_t role = first == '!' ? 2 : first == '@' ? 1 : 0;
            texts.emplace_back(stored.c_str() + (role ? 1 : 0));
            items.push_back({texts.back().get(), role});
        }
        // An empty set arrives as null with a count of 0, so a listener must not read items before
        // checking.
        m_listener->onNames(Text<Char>(channel).get(), items.empty() ? nullptr : items.data(),
                            static_cast<uint32_t>(items.size()));
    }

    void onChannelList(const char* server, const ktChatChannelListRequest& request) override
    {
        std::vector<Text<Char>> texts;
        std::vector<ktChatChannelItemT<Char>> items;
        texts.reserve(request.entries.size());
        items.reserve(request.entries.size());
        // Bound by reference: the narrow holder points straight into the key, which must therefore
        // be the request's own and not a copy made for one pass.
        for (const auto& [name, entry] : request.entries) {
            texts.emplace_back(name.c_str());
            items.push_back({texts.back().get(), entry.modeFlags, entry.userCount});
        }
        m_listener->onChannelList(server, items.empty() ? nullptr : items.data(), static_cast<uint32_t>(items.size()));
    }

private:
    ktChatListenerT<Char>* const m_listener;
};

} // namespace

// The caller owns the adapter returned, but the listener stays with whoever made it.
std::unique_ptr<ktChatListenerAdapter> makeListenerAdapter(ktChatListenerA* listener)
{
    return std::make_unique<Adapter<char>>(listener);
}

std::unique_ptr<ktChatListenerAdapter> makeListenerAdapter(ktChatListenerW* listener)
{
    return std::make_unique<Adapter<wchar_t>>(listener);
}
