#include "client/web/forms.h"

#include "client/base/text/convert.h"

#include <cstdio>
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

} // namespace

ktString urlEncode(const ktString& text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    ktString encoded;
    encoded.reserve(text.size() * 4);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (isAsciiAlphanumeric(c)) {
            encoded.push_back(static_cast<char>(c));
        } else {
            encoded.push_back('%');
            encoded.push_back(kHex[c >> 4]);
            encoded.push_back(kHex[c & 0xF]);
        }
    }
    return encoded;
}

void appendFormField(ktFormParams& form, const char* name, const ktString& value, bool first)
{
    char head[512];
    const int written = snprintf(head, sizeof head, "%s%s=", first ? "" : "&", name ? name : "");
    const size_t length = written < 0 ? 0 : std::min<size_t>(static_cast<size_t>(written), sizeof head - 1);
    appendBytes(form, head, length);
    const ktString encoded = urlEncode(value);
    appendBytes(form, encoded.data(), encoded.size());
}

void addFormString(ktFormParams& form, const char* name, const ktWString& value, bool first)
{
    appendFormField(form, name, wideToUtf8(value), first);
}

void addFormInt(ktFormParams& form, const char* name, std::int64_t value, bool first)
{
    char digits[32];
    snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
    appendFormField(form, name, ktString(digits), first);
}

void addFormLoginPass(ktFormParams& form, const char* login, const char* password)
{
    if (!login || !*login || !password || !*password)
        return;
    appendFormField(form, "login", ktString(login), true);
    appendFormField(form, "pass", ktString(password), false);
}

void addFormCredentials(ktFormParams& form, const wchar_t* login, const wchar_t* password)
{
    addFormLoginPass(form, wideToUtf8(login).c_str(), wideToUtf8(password).c_str());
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
