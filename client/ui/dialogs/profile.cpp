/*
 * Shows a profile in two stages: onInitDialog displays the nick and starts a worker, and the
 * worker posts the parsed reply to the window, where onAppMessage passes it to showFields on the
 * UI thread. m_userId stays 0 until a reply brings an id; the friend buttons and the site page
 * depend on it. Pictures take a separate path: loadHttpData queues a request with the dialog as
 * listener, and onReply hands the bytes to the HTML engine. Those requests refer to the dialog, so
 * they are cancelled when its window or the object goes.
 */
#include "client/ui/dialogs/profile.h"

#include "client/base/text/convert.h"
#include "client/base/text/format.h"
#include "client/base/text/texttable.h"
#include "client/base/threads/mainthread.h"
#include "client/base/threads/tasks.h"
#include "client/ui/dom/dom.h"
#include "client/ui/engine/binding.h"
#include "client/ui/engine/events.h"
#include "client/ui/text/counts.h"
#include "client/web/forms.h"
#include "client/web/hosts.h"
#include "client/web/links.h"
#include "client/web/results.h"
#include "client/web/web_client.h"

#include <shellapi.h>

#include <cwchar>

namespace {

constexpr ktTextId kProfileTexts[] = {"NAME_DESC"_id,  "ADDRESS_DESC"_id, "OCCUPATION_DESC"_id,
                                      "MOTTO_DESC"_id, "URL_DESC"_id,     "OK"_id};
constexpr ktTaskId kFetchTask = TASK_GROUP_DIALOGS | 0x28;
constexpr UINT WM_KT_FRIENDS_UPDATED = 0x8007;

// Pairs the class word of a reply with the text shown for it.
struct UserClass {
    const wchar_t* level;
    ktTextId text;
};
// Several words share one text: "normal" and "publisher" both show STATUS_USER_DESC. The
// comparison is exact, including case.
constexpr UserClass kUserClasses[] = {
    {L"frozen", "STATUS_FROZEN_DESC"_id},       {L"reader", "STATUS_READER_DESC"_id},
    {L"fastregister", "STATUS_USER_DESC"_id},   {L"normal", "STATUS_USER_DESC"_id},
    {L"special", "STATUS_USER_DESC"_id},        {L"publisher", "STATUS_USER_DESC"_id},
    {L"moderator", "STATUS_MODERATOR_DESC"_id}, {L"admin", "STATUS_ADMIN_DESC"_id},
    {L"god", "STATUS_ADMIN_DESC"_id},
};

// What the fetch task takes along: copies, so that a dialog closed meanwhile is never touched.
struct FetchRequest {
    ktWString nick;
    ktWString titleId;
    HWND window;
};

// Treats a missing and an empty field alike. `value` is overwritten even when the result is false,
// so showFields can reuse one variable for all its fields.
bool present(const ktReplyFields& fields, const char* key, ktWString& value)
{
    value = replyField(fields, key);
    return !value.empty();
}

} // namespace

// The two views are kept as pointers and not owned, so they must outlive the dialog; either may be
// null, which counts as an empty list. DLG_LOADS_HTTP makes the base class bind this dialog as the
// page's loader.
ktProfileDlg::ktProfileDlg(const ktWString& nick, const ktWString& titleId, const ktUserMapView* friends,
                           const ktUserMapView* blacklist)
    : ktHTMLBasedDlg(kProfileTexts, static_cast<std::int32_t>(std::size(kProfileTexts)),
                     DLG_MODAL | DLG_BRING_TO_FRONT | DLG_LOADS_HTTP),
      m_nick(nick), m_titleId(titleId), m_friends(friends), m_blacklist(blacklist)
{}

ktProfileDlg::~ktProfileDlg()
{
    m_requests.cancelAll();
}

ktWString ktProfileDlg::homePageLink(const ktWString& value)
{
    // The lengths include "://", so a value such as "httpd" is not mistaken for a full address and
    // still gets the prefix.
    if (_wcsnicmp(value.c_str(), L"http://", 7) == 0 || _wcsnicmp(value.c_str(), L"https://", 8) == 0)
        return value;
    return L"http://" + value;
}

// `text` is written only when the result is true; for an unknown class showFields leaves the level
// element alone.
bool ktProfileDlg::userClassText(const ktWString& level, ktTextId& text)
{
    for (const UserClass& userClass : kUserClasses) {
        if (level == userClass.level) {
            text = userClass.text;
            return true;
        }
    }
    return false;
}

void ktProfileDlg::onInitDialog()
{
    HWND w = window();
    // Profile dialogs share this one task slot, and closing a dialog does not stop its fetch, so
    // an earlier task is joined before the slot is used again.
    joinTask(taskSlot(kFetchTask));
    auto* request = new FetchRequest{m_nick, m_titleId, w};
    // A started task owns the request and deletes it; if none started, it is still ours to delete.
    if (!startTask(kFetchTask, fetchProfileDataTask, request))
        delete request;
    addElementClass(w, "DLG_FRAME"_id, ktWString(L"progress"));
    setElementText(w, "NICK"_id, m_nick);
    for (ktTextId id : {"MENU_ADD_FRIEND"_id, "MENU_REMOVE_FRIEND"_id, "MENU_ADD_BLACK"_id, "MENU_REMOVE_BLACK"_id})
        setElementAttribute(w, id, "title", lookupText(id));
    setElementAttribute(w, "MENU_PROFILE"_id, "title", lookupText("VIEW_ON_SITE"_id));
}

// Runs on the worker and works from the request alone, never from the dialog. If sending fails or
// the reply carries another result code, nothing is posted.
std::uint32_t ktProfileDlg::fetchProfileDataTask(void* argument)
{
    FetchRequest* request = static_cast<FetchRequest*>(argument);
    ktFormParams form;
    addFormString(form, "nick", request->nick, true);
    if (!request->titleId.empty())
        addFormString(form, "title_id", request->titleId, false);
    ktByteBuffer reply;
    const ktString url = apiUrl("profile.php");
    if (ktWebClient::instance().sendRequest(url.c_str(), &form, &reply, nullptr, nullptr)) {
        // The result code is read from a copy, so the parser gets the reply as it arrived,
        // whatever terminatedBytes does to its buffer.
        ktByteBuffer bytes = reply;
        if (getResultCode(terminatedBytes(bytes)) == RESULT_NO_WORD) {
            auto* fields = new ktReplyFields;
            parseReplyFields(utf8StringToWide(reply), *fields);
            const auto avatar = fields->find(ktString("ava"));
            // The reply's avatar value is completed with the site's host here, so showFields can
            // use it as the picture's address directly.
            if (avatar != fields->end())
                avatar->second = buildQueryUrl(kestraHosts().site.c_str(), avatar->second.c_str());
            // A successful post passes ownership to the message, and onAppMessage deletes the
            // fields.
            if (!postRecordTo(request->window, WM_KT_PROFILE_DATA, 0, fields))
                delete fields;
        }
    }
    delete request;
    return 0;
}

void ktProfileDlg::onAppMessage(UINT message, WPARAM, LPARAM lParam)
{
    // Application messages of other kinds arrive here too. lParam may be used as a pointer only
    // after takePostedRecord has accepted it, so this check must stay ahead of the cast.
    if (message != WM_KT_PROFILE_DATA || !takePostedRecord(message, lParam))
        return;
    ktReplyFields* fields = reinterpret_cast<ktReplyFields*>(lParam);
    showFields(*fields);
    delete fields;
}

void ktProfileDlg::showFields(const ktReplyFields& fields)
{
    HWND w = window();
    removeElementClass(w, "DLG_FRAME"_id, ktWString(L"progress"));
    ktWString value;
    // Text that is no number gives 0, which the rest of the class takes as an unknown user.
    if (present(fields, "id", value))
        m_userId = std::wcstoll(value.c_str(), nullptr, 10);
    if (present(fields, "ava", value))
        setElementAttribute(w, "USER_AVATAR"_id, "src", value);
    const struct {
        const char* key;
        ktTextId frame;
        ktTextId text;
    } rows[] = {
        {"name", "NAME_FRAME"_id, "NAME"_id},
        {"location", "ADDRESS_FRAME"_id, "ADDRESS"_id},
        {"motto", "MOTTO_FRAME"_id, "MOTTO"_id},
    };
    for (const auto& row : rows) {
        if (present(fields, row.key, value)) {
            setElementDisplayed(w, row.frame, true);
            setElementText(w, row.text, value);
        }
    }
    if (present(fields, "url", value)) {
        setElementDisplayed(w, "URL_FRAME"_id, true);
        setElementText(w, "USER_URL"_id, value);
        // The element's text stays as the user wrote it; only the link is completed.
        setElementAttribute(w, "USER_URL"_id, "href", homePageLink(value));
    }
    ktTextId level{};
    if (present(fields, "level", value) && userClassText(value, level)) {
        setElementDisplayed(w, "USER_LEVEL"_id, true);
        setElementText(w, "USER_LEVEL"_id, lookupText(level));
    }
    const std::int32_t achievements =
        present(fields, "ach_cnt", value) ? static_cast<std::int32_t>(std::wcstol(value.c_str(), nullptr, 10)) : 0;
    const std::int32_t games =
        present(fields, "game_cnt", value) ? static_cast<std::int32_t>(std::wcstol(value.c_str(), nullptr, 10)) : 0;
    // The sentence needs both numbers: 12 achievements in 3 games are shown, while 12 with no game
    // count, which reads as 0, are not.
    if (achievements > 0 && games > 0) {
        setElementDisplayed(w, "ACHIEVEMENTS_FRAME"_id, true);
        setElementText(w, "ACHIEVEMENTS_DESC"_id, formatLocaleText2("ACHIEVEMENTS_DESC"_id, achievements, games));
    }
    setElementDisplayed(w, "PROFILE_BUTTONS"_id, true);
    updateFriendButtons();
}

// A user on neither list gets the two add buttons; one on a list gets that list's remove button
// and no add button. Without an id or a window nothing changes.
void ktProfileDlg::updateFriendButtons()
{
    if (m_userId == 0 || !window())
        return;
    HWND w = window();
    ktUserRow row;
    const bool isFriend = m_friends && m_friends->findUser(m_userId, row);
    const bool isBlocked = m_blacklist && m_blacklist->findUser(m_userId, row);
    setElementDisplayed(w, "MENU_ADD_FRIEND"_id, !isFriend && !isBlocked);
    setElementDisplayed(w, "MENU_REMOVE_FRIEND"_id, isFriend);
    setElementDisplayed(w, "MENU_ADD_BLACK"_id, !isFriend && !isBlocked);
    setElementDisplayed(w, "MENU_REMOVE_BLACK"_id, isBlocked);
    refreshElement(w, "PROFILE_BUTTONS"_id);
}

// The modal loop calls this for each message before dispatching it, so the update is noticed
// whichever window it was posted to. The base class still decides whether the message is
// dispatched.
bool ktProfileDlg::isInputForOtherWindow(const MSG& message)
{
    if (message.message == WM_KT_FRIENDS_UPDATED)
        updateFriendButtons();
    return ktHTMLBasedDlg::isInputForOtherWindow(message);
}

// The add and remove branches leave the buttons as they are; those change when
// WM_KT_FRIENDS_UPDATED arrives. The flag of startManageFriendByNick picks the blacklist when
// true.
void ktProfileDlg::onButtonClick(ktTextId id)
{
    if (id == "OK"_id)
        endDialog(DLG_RESULT_OK);
    else if (id == "MENU_PROFILE"_id)
        openProfileOnSite();
    else if (id == "MENU_ADD_FRIEND"_id)
        startManageFriendByNick(m_nick, false);
    else if (id == "MENU_ADD_BLACK"_id)
        startManageFriendByNick(m_nick, true);
    else if (id == "MENU_REMOVE_FRIEND"_id || id == "MENU_REMOVE_BLACK"_id)
        removeFriendByNick(m_nick);
}

void ktProfileDlg::openProfileOnSite()
{
    if (m_userId == 0)
        return;
    // User id 42 gives the path "/user.php?login=42".
    const ktWString address = buildSiteUrl(formatWString(L"/user.php?login=%I64i", m_userId));
    openUrlWithShell(nullptr, address.c_str(), L"open", SW_SHOWNORMAL);
}

bool ktProfileDlg::loadHttpData(const ktWString& url)
{
    return m_requests.queueGet(url, this);
}

void ktProfileDlg::onReply(const ktString& url, const ktByteBuffer& reply)
{
    const ktWString wide = ansiToWide(url.c_str());
    // An empty reply is handed over as well, as null with size 0, so the engine gets an answer for
    // that address. The cast is there because the engine's parameter is not const.
    htmlApi().HTMLayoutDataReadyAsync(window(), wide.c_str(), reply.empty() ? nullptr : const_cast<BYTE*>(reply.data()),
                                      static_cast<DWORD>(reply.size()), kDataImage);
}

void ktProfileDlg::onFinish(const ktString& url)
{
    m_requests.finished(url);
}

void ktProfileDlg::onDestroyed()
{
    // Closing must not wait for a stalled avatar: the requests are cancelled, and no listener call follows.
    m_requests.cancelAll();
}
