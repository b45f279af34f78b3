// The synchronous channel's data: named page-file mappings that a game makes before it sends the registered message,
// and the one "exchange" mapping through which the client hands back answers of variable size. UI thread, except
// the pure readers and writers, which any thread may use.
#pragma once

#include <windows.h>

#include "client/base/strings.h"

#include <cstdint>

// "Kestra_client_crossprocess_mapping_" + field + "__".
ktWString mappingName(const wchar_t* field);

// The game's mappings and their fixed sizes in bytes.
inline constexpr wchar_t kGuidField[] = L"guid";
inline constexpr wchar_t kVersionField[] = L"version";
inline constexpr wchar_t kLoginField[] = L"login";
inline constexpr wchar_t kPassField[] = L"pass";
inline constexpr wchar_t kNickField[] = L"nick";
inline constexpr wchar_t kUserIdField[] = L"user_id";
inline constexpr wchar_t kUidField[] = L"uid";
inline constexpr wchar_t kTitleIdField[] = L"title_id";
inline constexpr wchar_t kAchievementIdField[] = L"achi_id";
inline constexpr wchar_t kStatusKeyField[] = L"status_key";
inline constexpr wchar_t kExchangeField[] = L"exchange";

inline constexpr std::uint32_t kGuidMappingSize = 74;
inline constexpr std::uint32_t kVersionMappingSize = 64;
inline constexpr std::uint32_t kLoginMappingSize = 258;
inline constexpr std::uint32_t kPassMappingSize = 258;
inline constexpr std::uint32_t kNickMappingSize = 130;
inline constexpr std::uint32_t kUserIdMappingSize = 8;
inline constexpr std::uint32_t kUidMappingSize = 8;
inline constexpr std::uint32_t kTitleIdMappingSize = 20;
inline constexpr std::uint32_t kAchievementIdMappingSize = 66;
inline constexpr std::uint32_t kStatusKeyMappingSize = 258;

// Exactly `size` bytes of the game's mapping; false when it is missing or smaller.
bool readNamedMappingBytes(const wchar_t* field, std::uint32_t size, ktByteBuffer& out);
// The text up to its first zero unit, the last unit of the mapping counting as zero; `size` is at least 2.
bool readNamedMappingString(const wchar_t* field, std::uint32_t size, ktWString& out);
// Zero-fills `size` bytes of the game's mapping and copies the data to its start.
bool writeNamedMapping(const wchar_t* field, std::uint32_t size, const void* data, std::uint32_t length);
bool writeMappingView(HANDLE mapping, std::uint32_t size, const void* data, std::uint32_t length);

// Replaces the exchange answer: the previous mapping is closed first, the new one keeps exactly these bytes until
// the game's code 9 or the next answer. False, with nothing written, when another program holds the name.
bool createExchangeMapping(std::uint32_t size, const void* data, std::uint32_t length);
void closeExchangeMapping();
// The answer of an exchange list: its size, or -1 with the exchange closed when the mapping cannot be made.
std::int32_t answerThroughExchange(const ktByteBuffer& block);

// The text of a raw UTF-16 buffer up to its first zero unit (all its units when none is zero).
ktWString unitsUpToZero(const ktByteBuffer& bytes);
