// The asynchronous game channel: the income pipe that games write their requests into, served by one task, and the
// sender of every reply and event into the outcome pipe of the game that listens. The names are shared with the
// game side.
#pragma once

#include <windows.h>

#include "client/base/strings.h"
#include "client/gameapi/messages.h"

#include <cstdint>

inline constexpr wchar_t kIncomePipeName[] = L"\\\\.\\pipe\\Kestra_client_income_pipe__";
inline constexpr wchar_t kOutcomePipeName[] = L"\\\\.\\pipe\\Kestra_client_outcome_pipe__";
inline constexpr wchar_t kIncomeEventName[] = L"Kestra_client_income_data_ready_event__";
inline constexpr wchar_t kOutcomeEventName[] = L"Kestra_client_outcome_data_ready_event__";

// Task 0x20013. The argument is the application's stop event (manual reset); every wait of the task includes it, so
// a game that connects and stalls cannot hold up the shut-down. Each request goes to the main window as
// WM_KT_PIPE_REQUEST. Exit code 0 after the stop, 1 when the pipe could not be made.
std::uint32_t incomePipeThread(void* stopEvent);
// Any thread. Waits until the task's event and pipe exist, so that a game that finds the client ready can write at
// once. False when they are not there within `timeoutMs`, or when the task has ended.
bool waitForIncomePipe(std::uint32_t timeoutMs);

// Appends everything the writer sends on this connection until it closes its end. False on a read error, when the
// stop event is set, or when no byte came for `idleMs`. `pipe` must be opened for overlapped reads.
bool readPipe(HANDLE pipe, ktByteBuffer& out, HANDLE stopEvent, std::uint32_t idleMs);
// One write of the whole buffer and a flush; true when every byte went out.
bool writePipe(HANDLE pipe, const ktByteBuffer& bytes);

// Any thread. Delivers one message to the game that listens, if any; a message that cannot be delivered is dropped.
// Senders take turns, so two threads never race for the game's one pipe instance.
void sendToGame(const ktReplyMessage& message);
// A reply without payload.
void replyToGame(std::uint32_t requestId, std::uint32_t code, std::uint32_t status);

// The events that games get without asking (request id 0, status 0), sent by the core at those moments.
void notifyGamesClientStarted();
void notifyGamesClientStopping();
// Carries the id of the pipe login request that waits, and clears it.
void notifyGamesLoggedIn();
void notifyGamesLoggedOut();

// The deferred answer of command 0xC once the game-item dialog has closed.
void replyGameItemDialog(std::uint32_t requestId, bool accepted);

// The pipe login request (command 3 or 0x1D) that waits for the login to end; 0 when none. UI thread.
std::uint32_t pendingLoginRequestId();
void setPendingLoginRequestId(std::uint32_t requestId);
