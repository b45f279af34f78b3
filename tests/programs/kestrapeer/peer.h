// A scripted stand-in for the Kestra client's side of the game channels: its mutex, its ready main window with the
// registered message, the income pipe it serves and the outcome pipe it writes to. It shares no code with the
// game-side library, so tests of the library meet the wire as the client speaks it. Any thread.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace peer {

struct Request {
    int32_t kind;
    int32_t second;
    uint32_t id;
    std::vector<uint8_t> bytes;
    DWORD writer = 0; // the process that wrote it
};

struct SyncCall {
    uintptr_t code;
    intptr_t argument;
    std::vector<uint8_t> guid, version, exchange; // the mappings' bytes, as the client found them
};

// Builds a reply message: request id, kind, status, then the payload fields.
class Message {
public:
    Message(uint32_t id, int32_t kind, int32_t status);
    Message& u32(uint32_t value);
    Message& f32(float value);
    Message& text(const std::wstring& text);
    Message& blob(const std::vector<uint8_t>& bytes);
    Message& raw(const std::vector<uint8_t>& bytes);
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

class KestraPeer {
public:
    struct Script {
        std::wstring nick = L"Peer";
        bool loggedIn = false;
        // A login asked for on either channel succeeds after this long; negative: it never does.
        int loginDelayMs = 100;
        // Answers on the pipe as the client does; off, requests are only recorded.
        bool answerRequests = true;
        // Each synchronous call is answered only after this long, as by a client that hangs.
        int syncDelayMs = 0;
    };

    explicit KestraPeer(Script script);
    ~KestraPeer();

    // Mutex, window with the ready bit, and the pipe task; sends "client started".
    bool start();
    // Sends "client stopping" when told, then takes everything down.
    void stop(bool announce = true);

    void setReady(bool ready);
    // Sends the logged-in or logged-out event when the state changes.
    void setLoggedIn(bool loggedIn);
    bool loggedIn() const;

    // Writes one message to a game's outcome pipe, as the client's sender does: to that process (on its own names,
    // else the shared ones), or with 0 to every listening game. False when none took it.
    static bool sendToGame(const std::vector<uint8_t>& message, DWORD processId = 0);

    std::vector<Request> requests() const;
    std::vector<SyncCall> syncCalls() const;
    // Waits until `count` requests of the kind have arrived.
    bool waitForRequests(int32_t kind, size_t count, int timeoutMs) const;

private:
    void windowThread();
    void pipeThread();
    void onRequest(Request request);
    LRESULT onSync(WPARAM code, LPARAM argument);
    void loginSoon(uint32_t pendingId);
    static LRESULT CALLBACK windowProc(HWND, UINT, WPARAM, LPARAM);

    Script m_script;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<Request> m_requests;
    std::vector<SyncCall> m_syncCalls;
    bool m_loggedIn;
    uint32_t m_pendingLogin = 0;
    HANDLE m_mutex = nullptr;
    HANDLE m_stop = nullptr;
    HWND m_window = nullptr;
    bool m_listening = false; // the income pipe is up
    UINT m_message = 0;
    std::thread m_windowThread, m_pipeThread;
    std::vector<std::thread> m_helpers;
};

} // namespace peer
