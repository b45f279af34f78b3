// A game built on the game library, as the end-to-end tests play it against the real client. It prints "ready" once
// the library runs, every event the library hands it ("event KIND REQUEST CODE"), and follows the commands on its
// standard input, one a line:
//   nick N               N nick requests one after another; "nicks ANSWERED OF N", and "nick TEXT" for the first
//   blob TITLE SIZE      stores SIZE bytes of a known pattern as the user's data of the title (command 9), reads them
//                        back (command 0xA) through the library's listener; "blob SIZE same|differs|none CODE"
//   ask CODE N TITLE     N requests of the command with the title id as argument; "asked ANSWERED of N"
//   status               "status N" from ktgcGetStatus
// It ends when its standard input does.
#include <windows.h>

#include "ktgameclient/src/ktgameclient.h"
#include "ktgameclient/src/requests.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex g_lock;
// What came back for each request: the nick, or the blob.
std::map<ktgcRequestHandle, std::string> g_nicks;
std::map<ktgcRequestHandle, std::vector<uint8_t>> g_blobs;
std::map<ktgcRequestHandle, int32_t> g_codes;

void say(const std::string& line)
{
    const std::lock_guard lock(g_lock);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void onEvent(int32_t kind, ktgcRequestHandle request, int32_t code, const void* payload)
{
    if (request == 0) {
        say("event " + std::to_string(kind) + " 0 " + std::to_string(code));
        return;
    }
    const std::lock_guard lock(g_lock);
    g_codes[request] = code;
    if (kind == KTGC_REPLY_NICK && payload)
        g_nicks[request] = static_cast<const char*>(payload);
    if (kind == 10 && payload) {
        const auto* blob = static_cast<const ktGcBlob*>(payload);
        g_blobs[request].assign(blob->bytes, blob->bytes + blob->size);
    }
}

uint8_t patternAt(size_t i)
{
    return static_cast<uint8_t>(i * 7 + 3);
}

void appendU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int b = 0; b < 4; ++b)
        out.push_back(static_cast<uint8_t>(value >> (8 * b)));
}

void appendString(std::vector<uint8_t>& out, const std::string& ascii)
{
    appendU32(out, static_cast<uint32_t>(ascii.size()));
    for (const char c : ascii) {
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(0);
    }
}

// A request of any command through the library's own pending list and writer; the code its reply carried, or -1.
int32_t ask(uint32_t command, const std::vector<uint8_t>& arguments, ktgcRequestHandle& handle)
{
    using namespace ktgc;
    const RequestId id = pendingRequests().add(TextWidth::Utf16);
    handle = id;
    std::vector<uint8_t> bytes = requestBytes(static_cast<RequestKind>(command), id);
    bytes.insert(bytes.end(), arguments.begin(), arguments.end());
    if (!ktgcSendRequest(bytes) || ktgcWaitRequest(id, 60000) != KTGC_WAIT_DONE) {
        pendingRequests().complete(id);
        return -1;
    }
    const std::lock_guard lock(g_lock);
    return g_codes[id];
}

void nicks(int count)
{
    int answered = 0;
    std::string first;
    for (int i = 0; i < count; ++i) {
        ktgcRequestHandle request = 0;
        if (ktgcRequestLoggedNick(&request) != KTGC_OK || ktgcWaitRequest(request, 10000) != KTGC_WAIT_DONE)
            continue;
        const std::lock_guard lock(g_lock);
        if (g_nicks.count(request)) {
            ++answered;
            if (first.empty())
                first = g_nicks[request];
        }
    }
    say("nick " + first);
    say("nicks " + std::to_string(answered) + " of " + std::to_string(count));
}

void blob(const std::string& title, size_t size)
{
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i)
        data[i] = patternAt(i);
    std::vector<uint8_t> store;
    appendString(store, title);
    appendU32(store, static_cast<uint32_t>(size));
    store.insert(store.end(), data.begin(), data.end());
    ktgcRequestHandle handle = 0;
    const int32_t stored = ask(9, store, handle);
    std::vector<uint8_t> read;
    appendString(read, title);
    const int32_t code = stored == 0 ? ask(0xA, read, handle) : stored;
    const std::lock_guard lock(g_lock);
    const auto found = g_blobs.find(handle);
    const char* verdict = found == g_blobs.end() ? "none" : found->second == data ? "same" : "differs";
    std::printf("blob %zu %s %d\n", size, verdict, code);
    std::fflush(stdout);
}

void asks(uint32_t command, int count, const std::string& title)
{
    int answered = 0;
    for (int i = 0; i < count; ++i) {
        std::vector<uint8_t> arguments;
        appendString(arguments, title);
        ktgcRequestHandle handle = 0;
        answered += ask(command, arguments, handle) >= 0 ? 1 : 0;
    }
    say("asked " + std::to_string(answered) + " of " + std::to_string(count));
}

} // namespace

int wmain()
{
    if (ktgcInit(onEvent) != KTGC_OK) {
        say("no library");
        return 2;
    }
    say("ready");
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        char word[32] = {};
        char text[64] = {};
        unsigned long number = 0;
        if (std::sscanf(line, "nick %lu", &number) == 1)
            nicks(static_cast<int>(number));
        else if (unsigned long code = 0; std::sscanf(line, "ask %lu %lu %63s", &code, &number, text) == 3)
            asks(static_cast<uint32_t>(code), static_cast<int>(number), text);
        else if (std::sscanf(line, "blob %63s %lu", text, &number) == 2)
            blob(text, number);
        else if (std::sscanf(line, "%31s", word) == 1 && std::strcmp(word, "status") == 0)
            say("status " + std::to_string(ktgcGetStatus()));
    }
    ktgcShutdown();
    return 0;
}
