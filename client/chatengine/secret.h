// The account's password as the engine holds it: UTF-8 bytes on the heap, never in a string's own short buffer (which
// lives wherever the string does, a stack among them), zeroed when the holder ends. One thread at a time.
#pragma once

#include "client/chatengine/irc.h"
#include "client/chatengine/text.h"

#include <cstring>

class ktChatSecret {
public:
    ktChatSecret() = default;
    ~ktChatSecret() { wipe(); }
    ktChatSecret(const ktChatSecret&) = delete;
    ktChatSecret& operator=(const ktChatSecret&) = delete;

    void assign(const char* text)
    {
        wipe();
        const size_t size = std::strlen(text) + 1;
        m_bytes.clear();
        // Once, into a place of its own size: a growing buffer would leave copies behind.
        m_bytes.reserve(size);
        m_bytes.assign(text, text + size);
    }
    void assign(const wchar_t* text)
    {
        wipe();
        m_bytes.clear();
        if (text && *text)
            wideToUtf8Bytes(text, kZeroTerminated, m_bytes);
    }
    const char* c_str() const { return m_bytes.empty() ? "" : reinterpret_cast<const char*>(m_bytes.data()); }

private:
    void wipe() { SecureZeroMemory(m_bytes.data(), m_bytes.capacity()); }

    ktByteBuffer m_bytes;
};
