// The chat window's record of one channel: its users with their roles, its modes from the channel list, the own
// role and whether the own nick is in it. UI thread.
#pragma once

#include "client/base/strings.h"

#include <cstdint>

// Nicks of a channel compare without letter case, by the runtime's locale.
struct ktNoCaseLess {
    bool operator()(const ktWString& a, const ktWString& b) const;
};

inline constexpr std::uint32_t kRolePlain = 0;
inline constexpr std::uint32_t kRoleOperator = 1;
inline constexpr std::uint32_t kRoleAdmin = 2;

// Mode bits as the channel list gives them.
inline constexpr std::uint32_t kModeInviteOnly = 1;
inline constexpr std::uint32_t kModeKey = 2;
inline constexpr std::uint32_t kModeNoOutside = 4;
inline constexpr std::uint32_t kModeTopicLocked = 8;

using ktChatUsers =
    std::map<ktWString, std::uint32_t, ktNoCaseLess, ktAllocator<std::pair<const ktWString, std::uint32_t>>>;

struct ktChatChannelState {
    ktChatUsers users;
    std::uint32_t modes = 0;
    std::uint32_t ownRole = kRolePlain;
    bool joined = false;

    // The nick's role, inserted as a plain user when absent.
    std::uint32_t& userRole(const ktWString& nick) { return users[nick]; }
    bool hasUser(const ktWString& nick) const { return users.find(nick) != users.end(); }
};

using ktChatChannels = ktMap<ktWString, ktChatChannelState>;
