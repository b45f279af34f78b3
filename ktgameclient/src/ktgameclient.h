// The game-side client library: what a game links to find, start and query the Kestra client. Every entry may be
// called from any thread. The event callback runs on the library's own threads (the reply listener or a request's
// thread), never on the caller's, and may run on two threads at once; it may call the library again.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Names one pending request; 0 never does. The value is opaque: the client sees it only as the request's id.
typedef uintptr_t ktgcRequestHandle;

// A reply's text: UTF-8 (char) for the requests that ask for it, UTF-16 (wchar_t) otherwise; always terminated.
typedef const void* ktgcText;

// kind: the reply kind or client event; request: the handle it answers, 0 for an event; code: the client's status,
// or KTGC_CODE_NOT_SENT / KTGC_CODE_NOT_READY set by the library; payload: a view that lives only during the call,
// or null.
typedef void (*ktgcEventCallback)(int32_t kind, ktgcRequestHandle request, int32_t code, const void* payload);

enum ktgcResult {
    KTGC_OK = 0,
    KTGC_FAILED = 1,      // nothing found, already initialised, thread not started, nothing sent
    KTGC_UNAVAILABLE = 2, // the client is not installed or cannot be brought up, or nobody logs in
    KTGC_NULL_ARGUMENT = 14,
    KTGC_ALREADY_LOGGED_IN = 17,
};

// ktgcWaitRequest.
enum ktgcWaitResult {
    KTGC_WAIT_DONE = 0,
    KTGC_WAIT_TIMEOUT = 1,
    KTGC_WAIT_UNKNOWN = -1, // not pending (never issued, or already answered), or the wait failed
};

enum ktgcStatus {
    KTGC_STATUS_NONE = 0,      // no client is known
    KTGC_STATUS_INSTALLED = 1, // its program is known, but it does not run
    KTGC_STATUS_RUNNING = 2,   // it runs and its main window is ready
    KTGC_STATUS_LOGGED_IN = 3, // it runs and a user is logged in
};

// Client events (request 0, code 0) and the reply kinds of the requests this library sends.
enum ktgcKind {
    KTGC_EVENT_CLIENT_STARTED = 1,
    KTGC_EVENT_CLIENT_STOPPING = 2,
    KTGC_EVENT_LOGGED_IN = 3, // also the reply to a login or forced login
    KTGC_EVENT_LOGGED_OUT = 4,
    KTGC_REPLY_NICK = 5,
};

// Codes the library sets itself when a request did not reach the client.
enum ktgcLibraryCode {
    KTGC_CODE_NOT_SENT = 1,  // the client's pipe could not be written
    KTGC_CODE_NOT_READY = 3, // the client did not run, or nobody logged in, in time
};

// Views of the decoded replies, by kind. Kinds 5, 15, 18, 19, 21 and 22 give the text itself; kind 24 a pointer
// to an int32_t.
typedef struct ktGcBlob { // kinds 10, 11
    const uint8_t* bytes; // null for 0 bytes
    int32_t size;
} ktGcBlob;

typedef struct ktGcTextTriple { // kind 13: the second and third texts of the wire come swapped
    ktgcText first;
    ktgcText third;
    ktgcText second;
} ktGcTextTriple;

typedef struct ktGcTextQuad { // kind 14
    ktgcText texts[4];
    float value;
} ktGcTextQuad;

typedef struct ktGcTextList { // kind 17, and an item's tags
    const ktgcText* texts;    // null when count is 0
    int32_t count;
} ktGcTextList;

typedef struct ktGcItemView {
    ktgcText texts[5];
    float value;
    int32_t i1, i2, i3;
    uint8_t flag; // 1 when the wire's fourth integer was not 0
    int32_t i5, i6, i7;
    const ktGcTextList* tags;
} ktGcItemView;

typedef struct ktGcItemMenuNode {
    ktgcText first;
    ktgcText second;
    const struct ktGcItemMenuNode* children; // null when none
    int32_t childCount;
    const ktGcItemView* items; // null when none
    int32_t itemCount;
    int32_t value;
} ktGcItemMenuNode;

typedef struct ktGcItemMenu { // kind 20
    ktgcText title;
    const ktGcItemMenuNode* root;
} ktGcItemMenu;

typedef struct ktGcStatEntry {
    int32_t type; // 0 a named value, 1 a plain text
    ktgcText text;
    int32_t valueLow;
    int32_t valueHigh;
} ktGcStatEntry;

typedef struct ktGcStatList {     // kind 28: the named values first, then the texts
    const ktGcStatEntry* entries; // null when count is 0
    int32_t count;
} ktGcStatList;

typedef struct ktGcDownloaderInfo { // kind 0xFFFFFF
    ktgcText texts[3];
    int32_t first;
    int32_t second;
    const ktGcBlob* blob;
} ktGcDownloaderInfo;

// 0 started; 1 already initialised or the listener could not start; 14 null callback.
int32_t ktgcInit(ktgcEventCallback callback);
// Ends the listener (5 s, then it is terminated) and every wait of the library's threads; no callback follows.
void ktgcShutdown(void);

// 0 stored; 1 no client program found; 14 null argument. A folder name is taken beside the game's program.
int32_t ktgcSetClientPath(const wchar_t* folder);
// The folder that the uninstall notice names and where the client is looked for last.
int32_t ktgcSetBaseDir(const wchar_t* folder);

// Status 0 to 3 from the client's mutex, its window and the stored program path.
int32_t ktgcGetStatus(void);
// Status 0 to 3 from the synchronous channel and the file system.
int32_t ktgcProbeStatus(void);

// 0 the login was started; 2 the client is not installed or cannot be brought up; 17 a user is logged in.
int32_t ktgcLogin(void);
// 0 sent on a request thread; 1 the thread could not start; 2 the client is unavailable. The reply is kind 3.
int32_t ktgcForceLogin(ktgcRequestHandle* request);
// The same; the reply is kind 5 with the nick as UTF-8.
int32_t ktgcRequestLoggedNick(ktgcRequestHandle* request);
// Waits until the request's callback has returned.
int32_t ktgcWaitRequest(ktgcRequestHandle request, int32_t timeoutMs);

// 0 the check was asked for; 1 nothing was sent; 2 the client is unavailable or nobody logged in.
int32_t ktgcCheckUpdates(const wchar_t* gameGuid, const wchar_t* version);
// Tells a running client that the game is being uninstalled; true when the client's program exists.
int32_t ktgcNotifyUninstall(void);

#ifdef __cplusplus
}
#endif
