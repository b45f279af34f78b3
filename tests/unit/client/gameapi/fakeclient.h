// The client around the game channels, as a test plays it: a session that a test sets, and a service that answers
// each path with a reply the test chose and keeps what was posted.
#pragma once

#include <windows.h>

#include "client/base/strings.h"

#include <map>
#include <string>
#include <vector>

struct ktFakePost {
    std::string url;
    std::string body;
    std::string boundary;
};

struct ktFakeClient {
    bool loggedIn = false;
    ktWString login = L"alice@example.com";
    ktWString password = L"secret";
    std::int64_t userId = 1001;
    ktWString nick = L"alice";
    // How often the nick was asked for, and how long each answer takes the UI thread.
    std::uint32_t nicksAsked = 0;
    DWORD nickDelayMs = 0;
    bool accepting = true;
    // Replies by path ("/iteminfo.php"); a path without one fails the transfer.
    std::map<std::string, std::vector<std::string>> replies;
    // Paths whose transfer fails after these bytes have arrived.
    std::map<std::string, std::string> brokenReplies;
    std::vector<ktFakePost> posts;
    std::vector<std::pair<ktWString, ktWString>> popups;
    std::uint32_t loginResult = 0;

    // A copy, not a move: the strings' allocator does not promise a move that cannot throw.
    void reset()
    {
        const ktFakeClient fresh;
        *this = fresh;
    }
    std::vector<ktFakePost> postsTo(const std::string& path) const;
};

ktFakeClient& fakeClient();
