// A view's data: what the page asks its host for, what arrives, and the pictures made from it.
#include "platform/html/api/view.h"

#include "platform/html/api/fetch.h"
#include "platform/html/base/text.h"

#include <algorithm>

namespace hl {

UINT View::requestData(const std::wstring& url, UINT type, Element* principal)
{
    NMHL_LOAD_DATA request{};
    request.uri = url.c_str();
    request.dataType = type;
    request.principal = toHandle(principal);
    request.initiator = toHandle(principal);
    UINT answer = 0;
    const std::wstring outer = m_inRequest;
    m_inRequest = url;
    if (callback && !destroyed) {
        request.hdr.hwndFrom = hwnd;
        request.hdr.code = HL_LOAD_DATA;
        addRef();
        answer = callback(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&request), context);
        release();
    }
    m_inRequest = outer;
    if (destroyed)
        return answer;
    const bool got = delivered.count(url) != 0 || (m_images.count(url) && m_images[url]);
    if (answer == HL_LOAD_OK && !got && (startsWithNoCase(url, L"http://") || startsWithNoCase(url, L"https://")) &&
        (m_fetched.count(url) || m_fetched.size() < kMaxFetchesPerPage) && startFetch(hwnd, url, type))
        m_fetched.insert(url);
    return answer;
}

bool View::dataReady(const std::wstring& url, const BYTE* data, size_t size, UINT type, bool async)
{
    if (destroyed)
        return false;
    if (!async && url == m_inRequest) {
        delivered[url] = std::string(reinterpret_cast<const char*>(data), size);
        return true;
    }
    if (m_imageUsers.count(url) == 0 && type != HL_RT_DATA_IMAGE) {
        delivered[url] = std::string(reinterpret_cast<const char*>(data), size);
        return true;
    }
    m_requested.insert(url);
    if (!pictureArrived(url, data, size))
        return true;
    pictureShows(url);
    return true;
}

void View::fetchArrived(const std::wstring& url, const BYTE* data, size_t size, UINT type)
{
    // A fetch let go of may still have finished before it was dropped.
    if (m_fetched.count(url))
        dataReady(url, data, size, type, true);
}

bool View::pictureArrived(const std::wstring& url, const BYTE* data, size_t size)
{
    // A big picture is decoded away from this thread and comes back through pictureDecoded.
    startImageDecoder();
    int w = 0, h = 0;
    const bool told = pictureSize(data, size, w, h);
    const long long pixels = static_cast<long long>(w) * h;
    if ((!told || pixels > kDecodeAtOncePixels) && pixels <= pictureBudget().perPicture) {
        m_images[url] = nullptr;
        decodeLater(hwnd, url, std::string(reinterpret_cast<const char*>(data), size));
        return false;
    }
    std::shared_ptr<Image> image = told && pixels > pictureBudget().perPicture ? nullptr : Image::decode(data, size);
    m_images[url] = admit(std::move(image));
    return true;
}

std::shared_ptr<Image> View::admit(std::shared_ptr<Image> image)
{
    // All of a page's pictures together stay within the page's budget; one past it shows as none.
    if (!image || m_picturePixels + image->pixels() > pictureBudget().perPage)
        return nullptr;
    m_picturePixels += image->pixels();
    return image;
}

void View::pictureDecoded(const std::wstring& url, std::shared_ptr<Image> image)
{
    // Only a picture still waited for: the page may have changed meanwhile.
    auto found = m_images.find(url);
    if (destroyed || found == m_images.end() || found->second)
        return;
    found->second = admit(std::move(image));
    pictureShows(url);
}

void View::pictureShows(const std::wstring& url)
{
    auto users = m_imageUsers.find(url);
    if (users != m_imageUsers.end())
        for (Element* user : users->second)
            if (liveElement(user) && user->view() == this)
                invalidateStyle(user);
    // However many pictures arrive before the next paint, the page is laid out once for them.
    requestLayout();
    if (!loading)
        updateStyles();
    invalidateAll();
}

void View::letGoOfPicture(const std::wstring& url)
{
    m_imageUsers.erase(url);
    forgetImage(url);
    delivered.erase(url);
}

void View::forgetImage(const std::wstring& url)
{
    auto found = m_images.find(url);
    if (found != m_images.end() && found->second)
        m_picturePixels -= std::min(m_picturePixels, found->second->pixels());
    m_images.erase(url);
    m_requested.erase(url);
}

std::shared_ptr<Image> View::image(const std::wstring& url, Element* user)
{
    if (url.empty())
        return nullptr;
    auto& users = m_imageUsers[url];
    if (user && users.insert(user).second)
        m_picturesOf[user].push_back(url);
    auto found = m_images.find(url);
    if (found != m_images.end())
        return found->second;
    if (m_requested.insert(url).second) {
        m_images[url] = nullptr;
        delivered.erase(url);
        requestData(url, HL_RT_DATA_IMAGE, user);
        if (destroyed)
            return nullptr;
        auto got = delivered.find(url);
        if (got != delivered.end()) {
            const std::string bytes = std::move(got->second);
            delivered.erase(got);
            pictureArrived(url, reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
        }
        return m_images[url];
    }
    return nullptr;
}

} // namespace hl
