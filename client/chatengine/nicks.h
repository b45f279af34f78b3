// Channel user lists and the parsers of the server's channel replies. The caller holds the API lock where the
// lists belong to a session.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace chatengine {

// The order of a channel's user list: one leading '@' or '!' is skipped, ASCII letters compare without case, and a
// prefix comes before the longer text. Two nicks equal under it are one entry.
bool nickLess(std::string_view a, std::string_view b);

// Calls `token` for every nick of a names line, split at spaces only; empty tokens are skipped.
void forEachName(std::string_view names, const std::function<void(std::string_view)>& token);

// Channel mode bits of a channel-list entry: the letters before the first space of its topic field.
enum ChannelMode : uint32_t { kInviteOnly = 1, kKeyRequired = 2, kNoOutsideMessages = 4, kTopicLocked = 8 };
uint32_t channelModeFlags(std::string_view topic);

// A decimal count as the server wrote it: leading white space, an optional sign, digits; no digits give 0, and
// values beyond 32 bits are clamped.
int32_t parseCount(std::string_view text);

// Calls `admin` for the argument of every 'y' that a channel mode change adds. `arguments` are the parameters after
// the mode string; letters that take an argument consume them in order.
void forEachAddedAdmin(std::string_view modes, const char* const* arguments, size_t count,
                       const std::function<void(const char*)>& admin);

} // namespace chatengine
