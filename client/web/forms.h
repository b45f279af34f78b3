// Request forms: url-encoded name=value fields joined by "&", written field by field into a byte buffer that becomes
// the body of a web request; and the joining of a site address with a path. Stateless; any thread.
#pragma once

#include "client/base/strings.h"

#include <cstdint>

using ktFormParams = ktByteBuffer;

// Every byte but an ASCII letter or digit becomes "%" and two lower-case hexadecimal digits ("-" too).
ktString urlEncode(const ktString& text);

// Appends "&" unless `first`, the name, "=" and the encoded value, each whole whatever its length.
void appendFormField(ktFormParams& form, const char* name, const ktString& value, bool first);
void addFormString(ktFormParams& form, const char* name, const ktWString& value, bool first);
void addFormInt(ktFormParams& form, const char* name, std::int64_t value, bool first);
// "login" as the first field, then "pass"; nothing at all when either is null or empty.
void addFormLoginPass(ktFormParams& form, const char* login, const char* password);
void addFormCredentials(ktFormParams& form, const wchar_t* login, const wchar_t* password);

// Zeroes the bytes in place: a form that carried a password is wiped before it goes.
void wipeBytes(ktByteBuffer& bytes);
// Zeroes the text's units in place, in its inline buffer as on the heap.
void wipeText(ktWString& text);

// Wipes a password and the form it went into when the scope ends, on every way out.
class ktWipeWhenDone {
public:
    ktWipeWhenDone(ktWString& password, ktFormParams& form) : m_password(password), m_form(form) {}
    ~ktWipeWhenDone()
    {
        wipeText(m_password);
        wipeBytes(m_form);
    }
    ktWipeWhenDone(const ktWipeWhenDone&) = delete;
    ktWipeWhenDone& operator=(const ktWipeWhenDone&) = delete;

private:
    ktWString& m_password;
    ktFormParams& m_form;
};

// The base and the path with exactly one "/" between them.
ktWString buildQueryUrl(const wchar_t* base, const wchar_t* path);
