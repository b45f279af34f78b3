// The made-up world of the dialog test program: the settings record, the accounts, the user maps and the log of what
// the dialogs asked for.
#pragma once

#include "client/base/strings.h"
#include "client/ui/host.h"

class ktProgressDlg;

// Appends "key=value" to the --out file, flushed at once.
void record(const wchar_t* key, const ktWString& value);
void setRecordFile(const wchar_t* path);

// The settings the dialogs see; installFakeSettings puts them in place of the registry's.
ktUiSettings& fakeSettings();
void installFakeSettings();
// A window place stored before the run, "NAME=X,Y" or "NAME=X,Y,WIDTH,HEIGHT", as a former run would leave it.
void storeWindowPlace(const ktWString& place);

const ktUserMapView& fakeFriends();
const ktUserMapView& fakeBlacklist();
ktWString fakeCrashReport();
// Reports rising progress from a worker thread, then closes the window; with `hold` it stays at 60 %.
void runFakeProgress(ktProgressDlg& dialog, bool hold);
// The first news item's HTML in place of the made-up one, when set.
ktWString& fakeNewsHtml();
// The avatar address of the profile's made-up reply.
ktWString& fakeAvatarUrl();

// The chat window over a made-up server, in the interface language, until it is closed.
void showChatWindow(const ktWString& language);
// The dialogs that need the web client's types, when this build has them.
bool showWebDialog(const ktWString& name);

unsigned long handleCount();
unsigned long privateBytes();
