// What the chat window needs from the client core: the own account's published presence values. Defined by the
// core; a test program that links the real services defines its own. UI thread.
#pragma once

#include "client/base/strings.h"

// Queues the value under the key for publication at the service.
void addStatusValue(const ktWString& key, const ktWString& value);
// Withdraws the key at the service.
void removeStatusValue(const ktWString& key);
