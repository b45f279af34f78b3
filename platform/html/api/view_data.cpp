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
    if (answer == HL_LOAD_OK && !got && (startsWithNoCase(url, L"http://") || startsWithNoCase(url, L"https://")))
        startFetch(hwnd, url, type);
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
    m_images[url] = Image::decode(data, size);
    m_requested.insert(url);
    auto users = m_imageUsers.find(url);
    if (users != m_imageUsers.end())
        for (Element* user : users->second)
            if (liveElement(user) && user->view() == this)
                invalidateStyle(user);
    m_needLayout = true;
    if (!loading)
        updateNow();
    invalidateAll();
    return true;
}

void View::forgetImage(const std::wstring& url)
{
    m_images.erase(url);
    m_requested.erase(url);
}

std::shared_ptr<Image> View::image(const std::wstring& url, Element* user)
{
    if (url.empty())
        return nullptr;
    auto& users = m_imageUsers[url];
    if (user && std::find(users.begin(), users.end(), user) == users.end())
        users.push_back(user);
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
            m_images[url] = Image::decode(reinterpret_cast<const BYTE*>(got->second.data()), got->second.size());
            delivered.erase(got);
        }
        return m_images[url];
    }
    return nullptr;
}

} // namespace hl
