#include "client/chatengine/engine.h"

#include <cstring>

namespace {

// Like PASS, a password that holds a space goes as the trailing parameter. The line is built in heap units of its own,
// never in a short string's buffer on the stack, and `sendLine` wipes it once it is handed over.
ktString operLine(const ktString& name, const char* password)
{
    constexpr size_t kHeldUnits = 64;
    static_assert(kHeldUnits > sizeof(ktString), "beyond any short buffer");
    const bool trailing = !*password || *password == ':' || std::strchr(password, ' ');
    ktString line;
    line.reserve(kHeldUnits + name.size() + std::strlen(password));
    line.append("OPER ").append(name).append(trailing ? " :" : " ").append(password);
    return line;
}

} // namespace

uint32_t ktChatEngine::oper(ktChatHandle handle)
{
    ktChatSession* session = findSession(handle);
    if (!session)
        return 1;
    const bool sent = sendLine(*session, operLine(session->nick, session->password.c_str()));
    unlockApi();
    return sent ? 1 : 0;
}

uint32_t ktChatEngine::kick(ktChatHandle handle, const char* channel, const char* nick, const char* reason)
{
    ktChatSession* session = findSession(handle);
    if (!session)
        return 0;
    ktString line = ktString("KICK ") + channel + " " + nick;
    if (reason)
        line.append(" :").append(reason);
    const bool sent = sendLine(*session, std::move(line));
    unlockApi();
    return sent ? 1 : 0;
}

uint32_t ktChatEngine::kill(ktChatHandle handle, const char* nick, const char* reason)
{
    ktChatSession* session = findSession(handle);
    if (!session)
        return 0;
    // The reason is the trailing parameter: strict servers take a bare "go away" as two parameters.
    const bool sent = sendLine(*session, ktString("KILL ") + nick + " :" + (reason ? reason : "go away"));
    unlockApi();
    return sent ? 1 : 0;
}
