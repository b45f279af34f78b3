// What the game channels need from the client above them: the session and its settings, the service's web calls,
// the login and the dialogs of the core. The core defines these; a unit test defines its own. UI thread unless a line
// says otherwise.
#pragma once

#include <windows.h>

#include "client/base/strings.h"
#include "client/base/text/replyfields.h"

#include <cstdint>
#include <list>
#include <map>

// ---- The session (the settings record)

bool isUserLoggedIn();
// Copies of the stored values; any thread.
ktWString currentLogin();
// Held in heap units (never a string's short buffer, which lies wherever the string does); the caller takes it into a
// ktHeldPassword, which wipes it when it goes.
ktWString currentPassword();
std::int64_t currentUserId(); // -1 while no profile gave one
ktWString currentNick();
ktWString currentLanguage();
bool statusSendingEnabled();
// False for the rest of the run once a critical client update is known.
bool acceptsGameRequests();
// The folder of the client's program, without a trailing separator; any thread.
ktWString clientProgramFolder();
// The signer's name that downloaded programs must carry (the "Kestra.ini" setting); any thread.
ktWString signaturePublisher();
// The application's stop event, set at shut-down (manual reset); any thread.
HANDLE applicationStopEvent();

// ---- The service (any thread; each call blocks its thread until the transfer ends)

enum class ktServer { Api, Stats, Update, Files };
// The full address of a path on one of the service's servers.
ktString serviceUrl(ktServer server, const char* path);
// Posts a URL-encoded form (or a multipart body when `boundary` is given); a null body is a GET. True when the whole
// reply arrived; ends early at the shut-down.
bool postToService(const ktString& url, const ktByteBuffer* body, ktByteBuffer& reply, const char* boundary);

// ---- The web client's readers and forms, as it defines them

// The service's result word that begins a zero-terminated reply; 0xFFFF when it begins with none, 1 for null.
std::uint32_t getResultCode(const char* reply);
// URL-encoded forms: every byte but an ASCII letter or digit as "%xx". A field added with `first` clear is preceded
// by "&".
ktString urlEncode(const ktString& text);
void addFormString(ktByteBuffer& form, const char* name, const ktWString& value, bool first);
void addFormInt(ktByteBuffer& form, const char* name, std::int64_t value, bool first);
// The key=value lines of a data reply, keys and values kept as the reply's UTF-8 bytes.
using ktReplyFieldsNarrow =
    std::map<ktString, ktString, ktReplyKeyLess, ktAllocator<std::pair<const ktString, ktString>>>;
bool parseReplyFieldsNarrow(const ktByteBuffer& text, ktReplyFieldsNarrow& fields);
// One item per ";" and one for the end: an empty text gives one empty item.
using ktWordList = ktVector<ktWString>;
void parseWordList(const wchar_t* text, ktWordList& items);
// One record per line (runs of CR and LF break lines), each read with parseWordList.
using ktRecordList = std::list<ktWordList, ktAllocator<ktWordList>>;
bool parseFriendList(const ktWideBuffer& text, ktRecordList& records);

// ---- The core's actions

// The login dialog, or the stored pair when allowed; returns when the login has ended.
void showLoginDialog(bool force, bool silent);
void requestLogin();
void requestUserChange();
// False, with nothing done, while another change of the session or the exit runs.
bool logOut(bool forgetPassword);
// A log-out, a login or the exit is running: a game's request to change the session is refused meanwhile.
bool sessionChangeRunning();
void logOutAndClose();
// A game's own login: makes the pair the current account, checks it and starts the session on success; the
// service's result code. A failed check leaves a running session as it was.
std::uint32_t loginWithCredentials(const ktWString& login, const ktWString& password, bool remember);
// The service's registration; on 0 the new password.
std::uint32_t registerAccount(const wchar_t* login, ktWString& password);
// True while a dialog of that page is open.
bool isDialogOpen(const ktWString& document);
// Opens the item's page in the browser, through a login token while logged in; any thread.
void openItemPage(const ktWString& guid);
// Starts the news of one game and version on the news task; false when the task still runs. Takes both texts.
bool startItemNews(const ktWString& guid, const ktWString& version);
// Any thread: queues the popup of an unlocked achievement on the UI thread.
void queueAchievementPopup(const ktWString& titleId, const ktWString& achievementId);
// The status values of a running game, one entry per process: a later filing replaces the process's earlier one.
// Takes the process handle (opened for waiting). Re-arms the status timer and sweeps the registry.
void fileGameStatus(HANDLE process, std::uint32_t processId, const ktVector<ktWString>& keys,
                    const ktVector<ktWString>& values, const ktWStringSet& clearKeys);
// An item's purchase flags from the service (bit 1: the user owns it); the service's result code.
std::uint32_t fetchItemOwnerFlags(const ktWString& login, const ktWString& password, const ktWString& guid,
                                  bool purchaseOnly, std::uint32_t& flags);
// The item's torrent; 0 when the service sent one. The bytes are not kept.
std::uint32_t fetchTorrent(const wchar_t* login, const wchar_t* password, const wchar_t* uid);
// Adds (or removes) a friend by id; the service's result code.
std::uint32_t manageFriendById(bool add, bool ban, std::int64_t userId);

// ---- The HTML engine

// Renders the window's page area into the bitmap, the area's top-left corner at the bitmap's; false on failure.
bool renderWindowContent(HWND window, HBITMAP bitmap, const RECT& area);

// ---- Content metainfo (the publishing tools' bencode reader)

// One entry of a metainfo file's info/files list.
struct ktMetainfoEntry {
    std::uint32_t pathItems = 0; // the items of its "path", of any kind
    ktWStringList components;    // the string items of "path", in order, as UTF-16
    std::int64_t length = 0;     // 0 without a "length"
};
// The entries of info/files in list order; an empty list for bytes that hold no such list.
ktVector<ktMetainfoEntry> listMetainfoFiles(const ktByteBuffer& metainfo);
