// The asynchronous game channel: the income pipe that games write their requests into, served by one task, and the
// senders of every reply and event into the outcome pipe of the game they are for. A game that listens on the names
// with its process id appended gets what is meant for it there; the shared names serve a game that made no others.
#pragma once

#include <windows.h>

#include "client/base/strings.h"
#include "client/gameapi/messages.h"

#include <cstdint>

inline constexpr wchar_t kIncomePipeName[] = L"\\\\.\\pipe\\Kestra_client_income_pipe__";
inline constexpr wchar_t kOutcomePipeName[] = L"\\\\.\\pipe\\Kestra_client_outcome_pipe__";
inline constexpr wchar_t kIncomeEventName[] = L"Kestra_client_income_data_ready_event__";
inline constexpr wchar_t kOutcomeEventName[] = L"Kestra_client_outcome_data_ready_event__";

// The limits that a game meets on the channel.
inline constexpr std::uint32_t kIncomeInstances = 8;
// From connecting to the end of its request; a writer that is slower loses the connection.
inline constexpr std::uint32_t kRequestLimitMs = 5000;
// The library's own limit on one message; a longer request is refused.
inline constexpr std::size_t kMaxRequestBytes = 16u << 20;
// Requests read but not yet handled by the UI thread; the rest are answered 18 at once.
inline constexpr std::uint32_t kHeldRequestsPerGame = 32;
inline constexpr std::uint32_t kHeldRequestsInAll = 128;
// From queueing a message to its last byte written; a game that does not take it by then loses it.
inline constexpr std::uint32_t kDeliveryLimitMs = 3000;
inline constexpr std::uint32_t kQueuedMessagesPerGame = 256;
// How long the stopping event may hold the exit, for every game together.
inline constexpr std::uint32_t kStoppingBudgetMs = 1000;

// "<name><decimal process id>": the outcome pipe and event of one game.
ktWString nameForProcess(const wchar_t* name, std::uint32_t processId);

// Task 0x20013. The argument is the application's stop event (manual reset); every wait of the task includes it, so
// a game that connects and stalls cannot hold up the shut-down. Every instance waits for a writer at all times, so a
// game is served whether or not its signal of the income event came through. Each request goes to the main window
// as WM_KT_PIPE_REQUEST. Exit code 0 after the stop, 1 when the pipe could not be made.
std::uint32_t incomePipeThread(void* stopEvent);
// Any thread. Waits until the task's event and pipe exist, so that a game that finds the client ready can write at
// once. False when they are not there within `timeoutMs`, or when the task has ended.
bool waitForIncomePipe(std::uint32_t timeoutMs);

// UI thread, once per posted request: the process that wrote it (0 when unknown, as for a request that did not
// come through the pipe). `releaseHeldRequest` gives its place in the bound back once it has been handled.
std::uint32_t takeRequestSender(const ktByteBuffer* message);
void releaseHeldRequest(std::uint32_t processId);

// While one lives, replies sent from this thread go to the process that sent the request being handled.
class ktRequestSenderScope {
public:
    explicit ktRequestSenderScope(std::uint32_t processId);
    ~ktRequestSenderScope();
    ktRequestSenderScope(const ktRequestSenderScope&) = delete;
    ktRequestSenderScope& operator=(const ktRequestSenderScope&) = delete;

private:
    std::uint32_t m_previous;
};
// UI thread: the reply (request id, reply code) that a worker or a later step sends goes to this process.
void noteRequestRoute(std::uint32_t requestId, std::uint32_t replyCode, std::uint32_t processId);

// Any thread, and it never waits on a game: queues the message for the game it is for and returns. A reply goes to
// the process that sent its request; a message with request id 0 goes to every listening game. Each game's messages
// go out whole and in order on a thread of its own; one not written within kDeliveryLimitMs is dropped.
void sendToGame(const ktReplyMessage& message);
// The reply to a request that `processId` sent: it goes to that process, whatever routes other games left with the
// same id and code (0: routed as sendToGame routes it).
void sendReplyTo(std::uint32_t processId, const ktReplyMessage& message);
// The process whose request this thread handles now, 0 when none.
std::uint32_t currentRequestSender();
// A reply without payload.
void replyToGame(std::uint32_t requestId, std::uint32_t code, std::uint32_t status);
// Queues a message for one process (0: whoever serves the shared names).
void sendToProcess(std::uint32_t processId, const ktByteBuffer& bytes);
// Waits, at most `budgetMs`, until every queued message has been written or dropped; true when none is left.
bool waitForGameSenders(std::uint32_t budgetMs);

// The events that games get without asking (request id 0, status 0), sent by the core at those moments.
void notifyGamesClientStarted();
// Also answers 18 to every request still held, and holds the caller until the event is out or kStoppingBudgetMs has
// passed: the exit waits on no game longer. (Defined beside the dispatcher, whose requests it refuses.)
void notifyGamesClientStopping();
// The game whose login request waits gets it with that request's id; every other game gets it as an event.
void notifyGamesLoggedIn();
void notifyGamesLoggedOut();

// The deferred answer of command 0xC once the game-item dialog has closed.
void replyGameItemDialog(std::uint32_t requestId, bool accepted);

// The pipe login request (command 3 or 0x1D) that waits for the login to end; 0 when none. UI thread.
std::uint32_t pendingLoginRequestId();
void setPendingLoginRequestId(std::uint32_t requestId);
