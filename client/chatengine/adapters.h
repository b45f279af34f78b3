// The adapters between the events and a client's listener, one per registered listener: the 8-bit one passes the
// engine's UTF-8 texts on, the wide one converts them. Server names stay 8-bit in both.
#pragma once

#include "client/chatengine/chatapi.h"
#include "client/chatengine/events.h"

#include <memory>

std::unique_ptr<ktChatListenerAdapter> makeListenerAdapter(ktChatListenerA* listener);
std::unique_ptr<ktChatListenerAdapter> makeListenerAdapter(ktChatListenerW* listener);
