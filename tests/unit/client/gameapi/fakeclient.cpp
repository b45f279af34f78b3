/*
 * Defines the client functions that the code under test calls, so that it can run with no real
 * session, network or windows. Session state and recorded calls live in the one object behind
 * fakeClient(): logins and logouts change its fields, and the session questions read them back. A
 * service call is first recorded in posts and then answered from brokenReplies or replies. The
 * form writers and reply parsers do real work on their input, while the dialog, progress and
 * clipboard functions give fixed answers or do nothing. State carries over from one test to the
 * next until reset() is called.
 */
#include "tests/unit/client/gameapi/fakeclient.h"

#include "client/base/host.h"
#include "client/base/text/convert.h"
#include "client/gameapi/host.h"
#include "client/system/report/host.h"
#include "client/system/update/host.h"
#include "client/ui/host.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <cwchar>

ktFakeClient& fakeClient()
{
    // Built on the first call and shared by the whole process, so a reference to it stays good
    // across a reset(), which assigns into the same object.
    static ktFakeClient client;
    return client;
}

std::vector<ktFakePost> ktFakeClient::postsTo(const std::string& path) const
{
    std::vector<ktFakePost> found;
    for (const ktFakePost& post : posts) {
        // Compares only the end of the URL, so "/iteminfo.php" finds posts to either host. The
        // size check comes first because the subtraction would wrap for a URL shorter than the
        // path. A URL with a query behind the path does not match.
        if (post.url.size() >= path.size() && post.url.compare(post.url.size() - path.size(), path.size(), path) == 0)
            found.push_back(post);
    }
    return found;
}

// The session.
bool isUserLoggedIn()
{
    return fakeClient().loggedIn;
}
ktWString currentLogin()
{
    return fakeClient().login;
}
ktWString currentPassword()
{
    return fakeClient().password;
}
std::int64_t currentUserId()
{
    return fakeClient().userId;
}
ktWString currentNick()
{
    ktFakeClient& client = fakeClient();
    // Counted before the delay, so a call that is still sleeping is already included.
    ++client.nicksAsked;
    if (client.nickDelayMs)
        Sleep(client.nickDelayMs);
    return client.nick;
}
ktWString currentLanguage()
{
    return L"en";
}
bool statusSendingEnabled()
{
    return true;
}
bool acceptsGameRequests()
{
    return fakeClient().accepting;
}
ktWString clientProgramFolder()
{
    return L"d:\\programs\\client";
}
ktWString signaturePublisher()
{
    return L"Kestra Test Publisher";
}
HANDLE applicationStopEvent()
{
    return nullptr;
}

// The service.
ktString serviceUrl(ktServer server, const char* path)
{
    // Only Stats has a host of its own; every other server value shares api.test.
    ktString url = server == ktServer::Stats ? "https://stats.test" : "https://api.test";
    return url + path;
}

bool postToService(const ktString& url, const ktByteBuffer* body, ktByteBuffer& reply, const char* boundary)
{
    ktFakeClient& client = fakeClient();
    // Recorded before a reply is looked up, so transfers that fail appear in posts too. A null
    // body or boundary is kept as an empty string.
    client.posts.push_back({std::string(url.c_str()), body ? std::string(body->begin(), body->end()) : std::string(),
                            boundary ? boundary : ""});
    const std::string path = url.substr(url.find('/', 8)).c_str();
    // Takes precedence over replies for the same path, and hands over the partial bytes although
    // the call reports failure.
    if (const auto broken = client.brokenReplies.find(path); broken != client.brokenReplies.end()) {
        reply.assign(broken->second.begin(), broken->second.end());
        return false;
    }
    auto found = client.replies.find(path);
    if (found == client.replies.end() || found->second.empty())
        return false;
    // Copied because the erase below destroys the front element.
    const std::string text = found->second.front();
    // The last reply is never removed and repeats: a list of A and B answers A, B, B and so on.
    if (found->second.size() > 1)
        found->second.erase(found->second.begin());
    reply.assign(text.begin(), text.end());
    return true;
}

bool sendWebRequest(const char* url, const ktByteBuffer* form, ktByteBuffer& reply, const char* boundary,
                    ktTransferProgress)
{
    return postToService(ktString(url), form, reply, boundary);
}

// Turns the word at the start of a reply into its index in kWords. A null reply gives 1, the same
// as "ERROR"; an unknown word or a reply of 512 or more characters gives 0xFFFF.
std::uint32_t getResultCode(const char* reply)
{
    static const char* const kWords[] = {
        "DONE",   "ERROR",    "LOGINERROR", "NOMONEY",  "NOITEMS",    "",      "OVERFLOW",  "",      "ALREADYTORRENT",
        "NOITEM", "NOTLOGIN", "NICKERROR",  "OPPOSITE", "DUPLICATED", "WRONG", "BADDOMAIN", "EMPTY", "ALREADY"};
    if (!reply)
        return 1;
    if (std::strlen(reply) >= 512)
        return 0xFFFF;
    std::uint32_t best = 0xFFFF;
    std::size_t bestLength = 0;
    for (std::uint32_t i = 0; i < std::size(kWords); ++i) {
        const std::size_t length = std::strlen(kWords[i]);
        // The longest match wins, because some words begin others: "NOITEMS" matches both entry 9
        // and entry 4 and must give 4. The empty entries hold their index but are never chosen,
        // since their length 0 does not exceed bestLength.
        if (length > bestLength && std::strncmp(reply, kWords[i], length) == 0) {
            best = i;
            bestLength = length;
        }
    }
    return best;
}

ktString urlEncode(const ktString& text)
{
    ktString out;
    for (const char c : text) {
        // isalnum needs a value in the unsigned char range; a plain char of a UTF-8 sequence can
        // be negative.
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) && byte < 0x80) {
            out += c;
        } else {
            // Room for the percent sign, two digits and the terminator. The digits are lower case,
            // and punctuation is escaped as well: "a.b" becomes "a%2eb".
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02x", byte);
            out += hex;
        }
    }
    return out;
}

// Appends one name=value pair, with an ampersand in front unless it is the first. The value is
// turned into UTF-8 and then escaped; the name goes in as it is, so it must need no escaping.
void addFormString(ktByteBuffer& form, const char* name, const ktWString& value, bool first)
{
    ktString field = first ? "" : "&";
    field += name;
    field += "=";
    field += urlEncode(wideToUtf8(value));
    form.insert(form.end(), field.begin(), field.end());
}

// Goes through the text path, so a minus sign is escaped: -5 is written as "%2d5".
void addFormInt(ktByteBuffer& form, const char* name, std::int64_t value, bool first)
{
    addFormString(form, name, ktWString(std::to_wstring(value).c_str()), first);
}

bool parseReplyFieldsNarrow(const ktByteBuffer& text, ktReplyFieldsNarrow& fields)
{
    fields.clear();
    std::string all(text.begin(), text.end());
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string::npos)
            end = all.size();
        const std::string line = all.substr(start, end - start);
        // Splits at the first equals sign, so "a=b=c" stores "b=c" under "a". A line without one
        // is skipped, and a carriage return before the line feed stays in the value.
        if (const std::size_t equals = line.find('='); equals != std::string::npos)
            fields[ktString(line.substr(0, equals).c_str())] = ktString(line.substr(equals + 1).c_str());
        start = end + 1;
    }
    return true;
}

// Appends to items without clearing it. Empty pieces are kept: "a;;b" gives three items, and an
// empty text gives one empty item. The text must be non-null and terminated.
void parseWordList(const wchar_t* text, ktWordList& items)
{
    const wchar_t* start = text;
    for (const wchar_t* p = text;; ++p) {
        if (*p == L';' || *p == 0) {
            items.emplace_back(start, p);
            if (*p == 0)
                break;
            start = p + 1;
        }
    }
}

bool parseFriendList(const ktWideBuffer& text, ktRecordList& records)
{
    records.clear();
    ktWString line;
    // Ends the current line. Empty lines make no record, so the pair "\r\n" ends a line just once.
    auto flush = [&] {
        if (!line.empty()) {
            ktWordList fields;
            parseWordList(line.c_str(), fields);
            records.push_back(fields);
        }
        line.clear();
    };
    for (const wchar_t unit : text) {
        if (unit == L'\r' || unit == L'\n')
            flush();
        else
            line += unit;
    }
    // The last line may have no line break behind it.
    flush();
    return true;
}

// The core's actions.
void showLoginDialog(bool, bool) {}
void requestLogin() {}
void requestUserChange() {}
bool logOut(bool)
{
    // Only the flag changes; login and password stay, so storedLogin() still answers with the
    // name.
    fakeClient().loggedIn = false;
    return true;
}
void logOutAndClose()
{
    fakeClient().loggedIn = false;
}
bool sessionChangeRunning()
{
    return false;
}
std::uint32_t loginWithCredentials(const ktWString& login, const ktWString& password, bool)
{
    ktFakeClient& client = fakeClient();
    // Any other preset loginResult is returned with the session left untouched.
    if (client.loginResult == 0) {
        client.login = login;
        client.password = password;
        client.loggedIn = true;
    }
    return client.loginResult;
}
std::uint32_t registerAccount(const wchar_t*, ktWString& password)
{
    password = L"generated";
    return 0;
}
bool isDialogOpen(const ktWString&)
{
    return false;
}
void openItemPage(const ktWString&) {}
bool startItemNews(const ktWString&, const ktWString&)
{
    return true;
}
void queueAchievementPopup(const ktWString& titleId, const ktWString& achievementId)
{
    fakeClient().popups.emplace_back(titleId, achievementId);
}
void fileGameStatus(HANDLE process, std::uint32_t, const ktVector<ktWString>&, const ktVector<ktWString>&,
                    const ktWStringSet&)
{
    // Closes the handle it is given, so the caller must not use or close it afterwards.
    CloseHandle(process);
}
std::uint32_t fetchItemOwnerFlags(const ktWString&, const ktWString&, const ktWString&, bool, std::uint32_t& flags)
{
    flags = 1;
    return 0;
}
std::uint32_t fetchTorrent(const wchar_t*, const wchar_t*, const wchar_t*)
{
    return 0;
}
std::uint32_t manageFriendById(bool, bool, std::int64_t)
{
    return 0;
}
// The line "12 a\b" becomes an entry of length 12 with components "a" and "b" and two added to
// pathItems.
ktVector<ktMetainfoEntry> listMetainfoFiles(const ktByteBuffer& metainfo)
{
    // The tests' metainfo: one "length path\\parts" line per file.
    ktVector<ktMetainfoEntry> entries;
    std::string all(metainfo.begin(), metainfo.end());
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string::npos)
            end = all.size();
        const std::string line = all.substr(start, end - start);
        const std::size_t space = line.find(' ');
        ktMetainfoEntry& entry = entries.emplace_back();
        // stoll throws when the line does not begin with a number, so a blank line between entries
        // is not allowed. Without a space the whole line is the length and the path stays empty.
        entry.length = std::stoll(line.substr(0, space));
        std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        for (std::size_t p = 0; !rest.empty();) {
            const std::size_t next = rest.find('\\', p);
            // For the last component next is npos, and substr cuts the oversized count at the end
            // of the string.
            entry.components.push_back(utf8ToWide(rest.substr(p, next - p).c_str()));
            ++entry.pathItems;
            if (next == std::string::npos)
                break;
            p = next + 1;
        }
        start = end + 1;
    }
    return entries;
}
bool renderWindowContent(HWND, HBITMAP bitmap, const RECT& area)
{
    // Every pixel white, as a page with a white background renders.
    BITMAP info{};
    // GetObjectW gives a pixel pointer only for a DIB section; for any other bitmap bmBits is null
    // and the call fails.
    if (!GetObjectW(bitmap, sizeof info, &info) || !info.bmBits)
        return false;
    // Fills the whole bitmap whatever the area is; bmWidthBytes includes the padding of each row.
    std::memset(info.bmBits, 0xFF, static_cast<std::size_t>(info.bmWidthBytes) * info.bmHeight);
    return area.right > area.left;
}

// The updaters and the report.
ktString updatePageUrl()
{
    return "http://update.test/kestra/update.php";
}
ktString filesServerUrl(const char* path)
{
    return ktString("http://files.test") + path;
}
ktString apiServerUrl(const char* path)
{
    return ktString("https://api.test") + path;
}
ktWString programPublisher()
{
    return L"Kestra Test Publisher";
}
ktWString clientFolder()
{
    return L"d:\\programs\\client";
}
ktWString storedLogin()
{
    return fakeClient().login;
}
bool userLoggedIn()
{
    return fakeClient().loggedIn;
}
int runFatalReportDialog(const ktWString&, bool, bool& attachEmail)
{
    attachEmail = true;
    return 1;
}

// The interface and the foundation's needs.
void setDialogOverlay(ktDialogOverlay*) {}
void pumpMessagesModal() {}
ktProgressDlg* openProgressWindow(ktTextId)
{
    // No window is ever handed out, so the two progress functions below have nothing to update.
    return nullptr;
}
void setProgressWindow(ktProgressDlg*, std::int32_t, const ktWString&) {}
void closeProgressWindow(ktProgressDlg*, bool) {}
void cutFocusedText(HWND) {}
void copyFocusedText(HWND) {}
void pasteIntoFocused(HWND) {}
void deleteFocusedText(HWND) {}
void selectAllFocused(HWND) {}
