#include "client/chatengine/engine.h"

#include <cstring>

namespace {

// OPER in the manner of libircclient's own commands, which have none for it.
int irc_cmd_oper(irc_session_t* irc, const char* name, const char* password)
{
    if (!name || !password)
        return 1;
    // Like PASS, a password that holds a space goes as the trailing parameter.
    const bool trailing = !*password || *password == ':' || std::strchr(password, ' ');
    return irc_send_raw(irc, "OPER %s %s%s", name, trailing ? ":" : "", password);
}

} // namespace

uint32_t ktChatEngine::oper(ktChatHandle handle)
{
    ktChatSession* session = findSession(handle);
    if (!session)
        return 1;
    irc_cmd_oper(session->irc, session->nick.c_str(), session->password.c_str());
    unlockApi();
    return 1;
}

uint32_t ktChatEngine::kick(ktChatHandle handle, const char* channel, const char* nick, const char* reason)
{
    ktChatSession* session = findSession(handle);
    if (!session)
        return 0;
    irc_cmd_kick(session->irc, nick, channel, reason);
    unlockApi();
    return 1;
}

uint32_t ktChatEngine::kill(ktChatHandle handle, const char* nick, const char* reason)
{
    ktChatSession* session = findSession(handle);
    if (!session)
        return 0;
    // The reason is the trailing parameter: strict servers take a bare "go away" as two parameters.
    irc_send_raw(session->irc, "KILL %s :%s", nick, reason ? reason : "go away");
    unlockApi();
    return 1;
}
