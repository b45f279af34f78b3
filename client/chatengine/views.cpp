// The two views of the engine. Each checks its arguments in the same order, turns its texts into UTF-8 and calls
// the engine's one worker, so that both behave alike in every slot.
#include "client/chatengine/adapters.h"
#include "client/chatengine/engine.h"
#include "client/chatengine/secret.h"

#include <cstring>
#include <optional>

namespace {

template <typename Char>
bool present(const Char* text)
{
    return text && *text;
}

// A text argument in UTF-8 for the worker; null stays null.
template <typename Char>
class Utf8 {
public:
    explicit Utf8(const Char* text)
    {
        if constexpr (std::is_same_v<Char, char>) {
            m_text = text;
        } else if (text) {
            m_converted = wideToUtf8(text);
            m_text = m_converted->c_str();
        }
    }
    const char* get() const { return m_text; }
    // A line break would start a second IRC command.
    bool safe() const { return !m_text || !std::strpbrk(m_text, "\r\n"); }
    // A nick or a message target is one IRC parameter naming one party: no space, no comma (a list of targets),
    // no control character.
    bool safeName() const { return !m_text || isPlainName(m_text); }
    // A channel begins with a channel prefix: "0" would leave every channel, "#a,0" is two.
    bool safeChannel() const { return !m_text || (isChannelPrefix(*m_text) && isPlainName(m_text)); }

private:
    static bool isChannelPrefix(char c) { return c == '#' || c == '&' || c == '+' || c == '!'; }
    static bool isPlainName(const char* text)
    {
        for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c)
            if (*c <= ' ' || *c == ',' || *c == 0x7F)
                return false;
        return true;
    }

    const char* m_text = nullptr;
    std::optional<ktString> m_converted;
};

// The password in UTF-8 for the worker; the wide view converts it into a held secret.
template <typename Char>
class SecretUtf8 {
public:
    explicit SecretUtf8(const Char* text)
    {
        if constexpr (std::is_same_v<Char, char>) {
            m_text = text;
        } else {
            m_converted.assign(text);
            m_text = m_converted.c_str();
        }
    }
    const char* get() const { return m_text; }
    bool safe() const { return !std::strpbrk(m_text, "\r\n"); }

private:
    const char* m_text = nullptr;
    ktChatSecret m_converted;
};

template <typename Char>
class View final : public ktChatApiT<Char> {
public:
    uint32_t addListener(ktChatListenerT<Char>* listener) override
    {
        if (!listener)
            return 0;
        bool isNew = false;
        const ktChatHandle handle = engine().addAdapter(makeListenerAdapter(listener), &isNew);
        if (isNew)
            listener->onRegistered(handle);
        return handle;
    }

    uint32_t connect(uint32_t handle, const char* server, uint16_t port, const Char* login, const Char* nick,
                     const Char* password) override
    {
        if (!handle || !present(server) || !present(nick) || !present(password) || !present(login))
            return 0;
        const Utf8<Char> n(nick), l(login);
        const SecretUtf8<Char> p(password);
        if (!n.safeName() || !p.safe() || std::strpbrk(server, "\r\n"))
            return 0;
        return engine().connect(handle, server, port, l.get(), n.get(), p.get());
    }

    uint32_t oper(uint32_t handle) override { return handle ? engine().oper(handle) : 0; }
    void disconnect(uint32_t handle) override { engine().disconnect(handle); }
    void dispatchEvents(uint32_t handle) override { engine().dispatchEvents(handle); }

    uint32_t join(uint32_t handle, const Char* channel, const Char* key) override
    {
        if (!handle || !present(channel))
            return 0;
        const Utf8<Char> c(channel), k(key);
        return c.safeChannel() && k.safe() ? engine().join(handle, c.get(), k.get()) : 0;
    }

    uint32_t part(uint32_t handle, const Char* channel) override
    {
        if (!handle || !channel)
            return 0;
        const Utf8<Char> c(channel);
        // An empty channel names none: nothing to leave, and nothing sent.
        return !*channel || c.safeChannel() ? engine().part(handle, c.get()) : 0;
    }

    uint32_t invite(uint32_t handle, const Char* nick, const Char* channel) override
    {
        if (!handle || !present(nick) || !present(channel))
            return 0;
        const Utf8<Char> n(nick), c(channel);
        return n.safeName() && c.safeChannel() ? engine().invite(handle, n.get(), c.get()) : 0;
    }

    uint32_t ctcpPing(uint32_t handle, const Char* target) override
    {
        if (!handle || !present(target))
            return 0;
        const Utf8<Char> t(target);
        return t.safeName() ? engine().ctcpPing(handle, t.get()) : 0;
    }

    uint32_t kick(uint32_t handle, const Char* channel, const Char* nick, const Char* reason) override
    {
        if (!handle || !present(channel) || !present(nick))
            return 0;
        const Utf8<Char> c(channel), n(nick), r(reason);
        return c.safeChannel() && n.safeName() && r.safe() ? engine().kick(handle, c.get(), n.get(), r.get()) : 0;
    }

    uint32_t kill(uint32_t handle, const Char* nick, const Char* reason) override
    {
        if (!handle || !present(nick))
            return 0;
        const Utf8<Char> n(nick), r(reason);
        return n.safeName() && r.safe() ? engine().kill(handle, n.get(), r.get()) : 0;
    }

    uint32_t setChannelMode(uint32_t handle, const Char* channel, const Char* key) override
    {
        if (!handle || !present(channel) || !present(key))
            return 0;
        const Utf8<Char> c(channel), k(key);
        return c.safeChannel() && k.safe() ? engine().setChannelMode(handle, c.get(), k.get()) : 0;
    }

    uint32_t sendMessage(uint32_t handle, const Char* target, const Char* text) override
    {
        if (!handle || !text)
            return 0;
        static constexpr Char kEmpty[] = {0};
        const Utf8<Char> t(target ? target : kEmpty), m(text);
        return t.safeName() ? engine().sendMessage(handle, t.get(), m.get()) : 0;
    }

    uint32_t listChannels(uint32_t handle) override { return handle ? engine().listChannels(handle) : 0; }

    uint32_t requestNames(uint32_t handle, const Char* channel) override
    {
        return handle && present(channel) ? engine().requestNames(handle, Utf8<Char>(channel).get()) : 0;
    }

    uint32_t queryChannelValue(uint32_t handle, const Char* channel) override
    {
        return handle && present(channel) ? engine().queryChannelValue(handle, Utf8<Char>(channel).get()) : 0;
    }

    uint32_t isOwnNick(uint32_t handle, const Char* nick) override
    {
        return handle && present(nick) ? engine().isOwnNick(handle, Utf8<Char>(nick).get()) : 0;
    }

private:
    static ktChatEngine& engine() { return ktChatEngine::instance(); }
};

View<char> g_utf8View;
View<wchar_t> g_wideView;

} // namespace

void* getChatApi(int32_t kind)
{
    switch (kind) {
    case 1:
        return static_cast<ktChatApiA*>(&g_utf8View);
    case 2:
        return static_cast<ktChatApiW*>(&g_wideView);
    default:
        return nullptr;
    }
}
