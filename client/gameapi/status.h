// The status word of every reply to a game, and its derivation from the service's result words.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t STATUS_DONE = 0;
inline constexpr std::uint32_t STATUS_ERROR = 1;
inline constexpr std::uint32_t STATUS_LOGIN_ERROR = 4;
inline constexpr std::uint32_t STATUS_NO_MONEY = 5;
inline constexpr std::uint32_t STATUS_NOT_OWNED = 7;
inline constexpr std::uint32_t STATUS_DUPLICATED = 13;
inline constexpr std::uint32_t STATUS_WRONG = 15;
inline constexpr std::uint32_t STATUS_NOT_LOGGED_IN = 16;
inline constexpr std::uint32_t STATUS_ALREADY = 17;
inline constexpr std::uint32_t STATUS_BUSY = 18;
inline constexpr std::uint32_t STATUS_EMPTY = 19;
inline constexpr std::uint32_t STATUS_NO_ITEM = 20;
inline constexpr std::uint32_t STATUS_NO_CONTENT = 21;
inline constexpr std::uint32_t STATUS_INCOMPLETE = 22;

// The service's result words that games see.
inline constexpr std::uint32_t RESULT_WORD_DONE = 0;
inline constexpr std::uint32_t RESULT_WORD_ERROR = 1;
inline constexpr std::uint32_t RESULT_WORD_NONE = 0xFFFF;

// NOTLOGIN gives 1, not 16: 16 comes only from the client's own test.
std::uint32_t apiStatusFromResult(std::uint32_t result);
