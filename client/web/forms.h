// Request forms: url-encoded name=value fields joined by "&", written field by field into a byte buffer that becomes
// the body of a web request; and the joining of a site address with a path. Stateless; any thread.
#pragma once

#include "client/base/strings.h"

#include <cstdint>

using ktFormParams = ktByteBuffer;

// Every byte but an ASCII letter or digit becomes "%" and two lower-case hexadecimal digits ("-" too).
ktString urlEncode(const ktString& text);

// Appends "&" unless `first`, the name, "=" and the encoded value. Separator, name and "=" are cut to 512 bytes.
void appendFormField(ktFormParams& form, const char* name, const ktString& value, bool first);
void addFormString(ktFormParams& form, const char* name, const ktWString& value, bool first);
void addFormInt(ktFormParams& form, const char* name, std::int64_t value, bool first);
// "login" as the first field, then "pass"; nothing at all when either is null or empty.
void addFormLoginPass(ktFormParams& form, const char* login, const char* password);
void addFormCredentials(ktFormParams& form, const wchar_t* login, const wchar_t* password);

// The base and the path with exactly one "/" between them.
ktWString buildQueryUrl(const wchar_t* base, const wchar_t* path);
