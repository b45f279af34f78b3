// What the updaters need from the client above them: where the service is, whose signature a downloaded program
// must carry, the client's folder and account. The core defines these; a unit test its own. Any thread.
#pragma once

#include "client/base/strings.h"

// The full address of a path on the update server (plain HTTP), the files server and the web API.
ktString updatePageUrl();
ktString filesServerUrl(const char* path);
ktString apiServerUrl(const char* path);
// The "Kestra.ini" setting; empty means that no program passes.
ktWString programPublisher();
// Without a trailing separator.
ktWString clientFolder();
// The stored login name (the account's e-mail address) and whether a user is logged in.
ktWString storedLogin();
bool userLoggedIn();
// The service's result word that begins a zero-terminated reply.
std::uint32_t getResultCode(const char* reply);
// The web client's form encoding: every byte but an ASCII letter or digit as "%xx".
ktString urlEncode(const ktString& text);
