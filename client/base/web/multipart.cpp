#include <windows.h>

#include "client/base/web/multipart.h"

#include "client/base/text/convert.h"
#include "client/base/text/format.h"
#include "client/base/text/textutil.h"

#include <cstring>

namespace {

void appendBytes(ktByteBuffer& body, const void* bytes, std::size_t count)
{
    const auto* first = static_cast<const std::uint8_t*>(bytes);
    body.insert(body.end(), first, first + count);
}

void appendText(ktByteBuffer& body, const ktString& text)
{
    appendBytes(body, text.data(), text.size());
}

const char* contentTypeOf(const char* fileName)
{
    const char* extension = fileExtensionOfA(fileName);
    if (!extension)
        return "application/octet-stream";
    static constexpr struct {
        const char* extension;
        const char* type;
    } types[] = {{"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"gif", "image/gif"}, {"png", "image/png"}};
    for (const auto& t : types)
        if (_stricmp(extension, t.extension) == 0)
            return t.type;
    return "application/octet-stream";
}

} // namespace

void appendFormPart(ktByteBuffer& body, const ktString& name, const void* bytes, std::uint32_t count,
                    const char* fileName, const char* boundary)
{
    if (!fileName)
        appendText(body,
                   formatString("--%s\r\nContent-Disposition: form-data; name=\"%s\"\r\n\r\n", boundary, name.c_str()));
    else
        appendText(body, formatString("--%s\r\nContent-Disposition: form-data; name=\"%s\"; filename=\"%s\"\r\n"
                                      "Content-Type: %s\r\nContent-Transfer-Encoding: binary\r\n\r\n",
                                      boundary, name.c_str(), fileName, contentTypeOf(fileName)));
    if (bytes && count)
        appendBytes(body, bytes, count);
    appendBytes(body, "\r\n", 2);
}

void appendFormBytes(ktByteBuffer& body, const ktString& name, const ktByteBuffer& value, const char* boundary)
{
    if (!value.empty())
        appendFormPart(body, name, value.data(), static_cast<std::uint32_t>(value.size()), nullptr, boundary);
}

void appendFormString(ktByteBuffer& body, const ktString& name, const ktString& value, const char* boundary)
{
    if (!value.empty())
        appendFormPart(body, name, value.data(), static_cast<std::uint32_t>(value.size()), nullptr, boundary);
}

// Converted into a heap buffer that is wiped after: the same path carries the password, which a short string would
// keep in its inline buffer on the stack.
void appendFormWString(ktByteBuffer& body, const ktString& name, const ktWString& value, const char* boundary)
{
    ktByteBuffer bytes;
    wideToUtf8Bytes(value.c_str(), kZeroTerminated, bytes);
    const std::size_t length = bytes.empty() ? 0 : strnlen(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (length)
        appendFormPart(body, name, bytes.data(), static_cast<std::uint32_t>(length), nullptr, boundary);
    if (!bytes.empty())
        SecureZeroMemory(bytes.data(), bytes.size());
}

void appendFormInt(ktByteBuffer& body, const ktString& name, std::int64_t value, const char* boundary)
{
    const ktString digits = formatString("%I64d", static_cast<long long>(value));
    appendFormPart(body, name, digits.data(), static_cast<std::uint32_t>(digits.size()), nullptr, boundary);
}

void appendFormFile(ktByteBuffer& body, const ktString& name, const ktByteBuffer& contents, const char* fileName,
                    const char* boundary)
{
    appendFormPart(body, name, contents.data(), static_cast<std::uint32_t>(contents.size()), fileName ? fileName : "",
                   boundary);
}

void closeFormBody(ktByteBuffer& body, const char* boundary)
{
    appendText(body, formatString("--%s--\r\n", boundary));
}
