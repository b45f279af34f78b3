// A scripted IRC server for the engine's tests: one listening socket on 127.0.0.1 with an ephemeral port. Each
// accepted client gets a reader thread that records its lines; the test answers with whatever bytes it wants.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakeIrcServer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kWait{8000};

    FakeIrcServer();
    ~FakeIrcServer();
    FakeIrcServer(const FakeIrcServer&) = delete;
    FakeIrcServer& operator=(const FakeIrcServer&) = delete;

    unsigned short port() const { return m_port; }

    // Waits until `count` clients have connected in all.
    bool waitClients(size_t count, std::chrono::milliseconds wait = kWait);
    size_t clientCount() const;

    // Waits for NICK and USER of the client, answers with the welcome (001), and returns the nick it registered.
    std::string welcome(size_t client = 0);

    // The lines a client sent so far, without CR LF, in order.
    std::vector<std::string> lines(size_t client = 0) const;
    // Waits for a line of the client that starts with `prefix`, counting from line `from`; returns its index or -1.
    int waitLine(const std::string& prefix, size_t client = 0, size_t from = 0, std::chrono::milliseconds wait = kWait);
    // How many lines of the client start with `prefix`.
    size_t countLines(const std::string& prefix, size_t client = 0) const;
    // Waits until the client has closed its side of the connection.
    bool waitClosed(size_t client = 0, std::chrono::milliseconds wait = kWait);

    // Sends raw bytes; `sendLine` adds CR LF.
    void sendRaw(const std::string& bytes, size_t client = 0);
    void sendLine(const std::string& line, size_t client = 0) { sendRaw(line + "\r\n", client); }
    // Ends the connection with a clean close. (A reset cannot be made from here: Wine closes cleanly.)
    void closeClient(size_t client = 0);
    // While held, the client's lines stay unread in the socket, which fills, and then the client's own output.
    void holdReading(bool held, size_t client = 0);
    // Stops accepting: later connection attempts are refused.
    void stopListening();

    // When set, runs on the reader thread for every line received (after it is recorded).
    void onLine(std::function<void(size_t client, const std::string& line)> handler);

private:
    struct Client {
        SOCKET socket = INVALID_SOCKET;
        std::vector<std::string> lines;
        bool closed = false;
        std::atomic<bool> stopReading{false};
        std::atomic<bool> readingHeld{false};
        std::thread reader;
    };

    void acceptLoop();
    void readLoop(size_t index);
    Client* client(size_t index) const;

    SOCKET m_listener = INVALID_SOCKET;
    unsigned short m_port = 0;
    std::thread m_acceptor;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<Client>> m_clients;
    std::function<void(size_t, const std::string&)> m_handler;
    bool m_stopping = false;
};
