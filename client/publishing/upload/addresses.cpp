#include "client/publishing/upload/addresses.h"

#include "client/base/files/digest.h"
#include "client/base/text/convert.h"
#include "client/base/web/multipart.h"
#include "client/system/settings/settings.h"
#include "client/web/hosts.h"

namespace {

constexpr const char* kTrackerPort = "27022";

// The host name of a configured address: without its scheme and anything from the first '/' or ':' on.
ktString hostNameOf(const ktWString& address)
{
    ktString text = wideToUtf8(address);
    const std::size_t scheme = text.find("://");
    if (scheme != ktString::npos)
        text.erase(0, scheme + 3);
    const std::size_t end = text.find_first_of("/:");
    if (end != ktString::npos)
        text.resize(end);
    return text;
}

} // namespace

ktString fileServerUrl(const char* path)
{
    return "https://" + hostNameOf(kestraHosts().files) + "/" + path;
}

ktString trackerAnnounceUrl()
{
    return "http://" + hostNameOf(kestraHosts().files) + ":" + kTrackerPort + "/announce";
}

ktString accountBoundary(const ktWString& login)
{
    ktMd5Digest digest;
    computeMd5(digest, login.data(), static_cast<std::int32_t>(login.size() * sizeof(wchar_t)));
    return digest.hex;
}

ktString startTitleForm(ktByteBuffer& form, const ktCredentials& credentials, const ktWString& titleId)
{
    ktString boundary = accountBoundary(credentials.login);
    // All three go out even when empty: the service reads each of them in every form of a title.
    for (const auto& [name, value] : {std::pair{"login", &credentials.login}, std::pair{"pass", &credentials.password},
                                      std::pair{"title_id", &titleId}}) {
        const ktString text = wideToUtf8(*value);
        appendFormPart(form, name, text.data(), static_cast<std::uint32_t>(text.size()), nullptr, boundary.c_str());
    }
    return boundary;
}
