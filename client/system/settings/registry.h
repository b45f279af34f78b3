// Typed access to the per-user registry: REG_SZ texts, REG_DWORD numbers and flags, REG_BINARY blobs. Keys are
// opened for reading with read access and created for writing with read and write access; the caller closes them.
// Any thread.
#pragma once

#include <windows.h>

#include "client/base/strings.h"
#include "platform/win/handles.h"

#include <cstdint>

// Null for an empty path. Below HKEY_CURRENT_USER.
UniqueRegKey openCurrentUserKey(const ktWString& path, bool readOnly, bool create);

// An empty name means the key's unnamed value.
bool writeRegString(HKEY key, const wchar_t* name, const ktWString& text);
// A missing value or one of another type gives the default and false; the stored terminator is not part of the text.
bool readRegString(HKEY key, const wchar_t* name, ktWString& target, const ktWString& fallback);
bool readRegDword(HKEY key, const wchar_t* name, std::uint32_t& target, std::uint32_t fallback);
bool writeRegDword(HKEY key, const wchar_t* name, std::uint32_t value);
bool readRegBool(HKEY key, const wchar_t* name, bool& target, bool fallback);
bool writeRegBool(HKEY key, const wchar_t* name, bool flag);
// Leaves the buffer untouched when the value is missing or not REG_BINARY.
bool readRegBinary(HKEY key, const wchar_t* name, ktByteBuffer& buffer);
// An empty buffer writes nothing and counts as success.
bool writeBinaryValue(HKEY key, const wchar_t* name, const ktByteBuffer& bytes);
bool removeRegistryValue(HKEY key, const wchar_t* name);

// The base, exactly one backslash, and the name.
ktWString joinRegistryPath(const ktWString& base, const ktWString& name);
