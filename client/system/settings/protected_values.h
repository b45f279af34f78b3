// Per-account secrets in the registry: a text is scrambled with a 20-byte value derived from the account name and the
// processor, protected with the system's data protection for the current Windows user, and stored as REG_BINARY
// under its plain name. It reads back only for the same Windows user, account name and processor. No state; any
// thread.
#pragma once

#include <windows.h>

#include "client/base/strings.h"

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kEntropySize = 20;

// Zeroes every unit the text holds, its spare capacity included.
void wipeHeldText(ktWString& text);
// A secret's value, held in heap units rather than the string's own short buffer (which lives wherever the string
// does, a stack among them); what the target held before is wiped first.
void holdSecret(ktWString& target, const ktWString& value);

// An empty value deletes the stored one and counts as success.
bool protectValue(HKEY key, const ktWString& account, const wchar_t* valueName, const ktWString& value,
                  const std::uint8_t* entropy);
// False, with the target untouched, when the value is missing, of another type, or cannot be unprotected.
bool unprotectValue(HKEY key, const wchar_t* valueName, const std::uint8_t* entropy, ktWString& target);

void getMachineEntropy(const ktWString& account, std::uint8_t* out);
void deriveMachineEntropy(const std::uint8_t* bytes, std::size_t count, std::uint8_t* out);

// The scrambled plaintext: a lane word, then one word per UTF-16 byte with that byte in the lane and random filler.
void encodeProtectedBlob(const ktWString& value, ktByteBuffer& out, const std::uint8_t* entropy);
// Leaves the target as it was when the plaintext is not a whole number of words. The target is held as a secret, and
// the decoded bytes are wiped.
void decodeProtectedBlob(ktWString& target, const ktByteBuffer& plaintext, const std::uint8_t* entropy);
