#include <windows.h>

#include "client/web/forms.h"

#include "client/base/text/convert.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

bool isAsciiAlphanumeric(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

void appendBytes(ktFormParams& form, const char* bytes, size_t count)
{
    form.insert(form.end(), bytes, bytes + count);
}

// A value's text goes into the form encoded byte by byte, with no encoded copy beside it: the same path carries the
// password, and a short text in a temporary string would stay in its inline buffer on the stack.
void appendEncoded(ktFormParams& form, const char* bytes, size_t count)
{
    static constexpr char kHex[] = "0123456789abcdef";
    form.reserve(form.size() + 3 * count);
    for (size_t i = 0; i < count; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (isAsciiAlphanumeric(c)) {
            form.push_back(c);
        } else {
            form.push_back('%');
            form.push_back(static_cast<std::uint8_t>(kHex[c >> 4]));
            form.push_back(static_cast<std::uint8_t>(kHex[c & 0xF]));
        }
    }
}

void appendField(ktFormParams& form, const char* name, const char* value, size_t valueBytes, bool first)
{
    // Names come whole, whatever their length: a cut name would lose its "]" and the field the service reads.
    if (!first)
        appendBytes(form, "&", 1);
    if (name)
        appendBytes(form, name, strlen(name));
    appendBytes(form, "=", 1);
    appendEncoded(form, value, valueBytes);
}

// The UTF-8 bytes of a text in a heap buffer that is wiped when it goes, never in a string's inline buffer.
class WipedUtf8 {
public:
    explicit WipedUtf8(const wchar_t* text)
    {
        if (text && *text)
            wideToUtf8Bytes(text, kZeroTerminated, m_bytes);
    }
    ~WipedUtf8() { wipeBytes(m_bytes); }
    WipedUtf8(const WipedUtf8&) = delete;
    WipedUtf8& operator=(const WipedUtf8&) = delete;

    const char* data() const { return reinterpret_cast<const char*>(m_bytes.data()); }
    // Without the terminator that the conversion wrote.
    size_t size() const { return m_bytes.empty() ? 0 : strnlen(data(), m_bytes.size()); }

private:
    ktByteBuffer m_bytes;
};

} // namespace

void wipeBytes(ktByteBuffer& bytes)
{
    if (!bytes.empty())
        SecureZeroMemory(bytes.data(), bytes.size());
}

void wipeText(ktWString& text)
{
    if (!text.empty())
        SecureZeroMemory(text.data(), text.size() * sizeof(wchar_t));
}

ktString urlEncode(const ktString& text)
{
    ktFormParams encoded;
    appendEncoded(encoded, text.data(), text.size());
    return ktString(encoded.begin(), encoded.end());
}

void appendFormField(ktFormParams& form, const char* name, const ktString& value, bool first)
{
    appendField(form, name, value.data(), value.size(), first);
}

void addFormString(ktFormParams& form, const char* name, const ktWString& value, bool first)
{
    const WipedUtf8 bytes(value.c_str());
    appendField(form, name, bytes.data(), bytes.size(), first);
}

void addFormInt(ktFormParams& form, const char* name, std::int64_t value, bool first)
{
    char digits[32];
    snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
    appendField(form, name, digits, strlen(digits), first);
}

void addFormLoginPass(ktFormParams& form, const char* login, const char* password)
{
    if (!login || !*login || !password || !*password)
        return;
    appendField(form, "login", login, strlen(login), true);
    appendField(form, "pass", password, strlen(password), false);
}

void addFormCredentials(ktFormParams& form, const wchar_t* login, const wchar_t* password)
{
    const WipedUtf8 loginBytes(login);
    const WipedUtf8 passwordBytes(password);
    addFormLoginPass(form, loginBytes.size() ? loginBytes.data() : nullptr,
                     passwordBytes.size() ? passwordBytes.data() : nullptr);
}

ktWString buildQueryUrl(const wchar_t* base, const wchar_t* path)
{
    ktWString url(base ? base : L"");
    const wchar_t* rest = path ? path : L"";
    const bool baseSlash = !url.empty() && url.back() == L'/';
    const bool pathSlash = *rest == L'/';
    if (baseSlash && pathSlash)
        ++rest;
    else if (!baseSlash && !pathSlash)
        url.push_back(L'/');
    url += rest;
    return url;
}
