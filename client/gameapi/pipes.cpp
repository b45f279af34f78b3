#include "client/gameapi/pipes.h"

#include "client/base/threads/mainthread.h"
#include "client/gameapi/windowmessages.h"
#include "platform/win/handles.h"

#include <memory>
#include <utility>

namespace {

constexpr DWORD kPipeBuffer = 512;
constexpr DWORD kPipeTimeoutMs = 500;
// A game that set the event must connect and send within these; otherwise the pipe serves the next one.
constexpr DWORD kConnectTimeoutMs = 2000;
constexpr DWORD kIdleTimeoutMs = 5000;

constexpr std::uint32_t EVENT_CLIENT_STARTED = 1;
constexpr std::uint32_t EVENT_CLIENT_STOPPING = 2;
constexpr std::uint32_t EVENT_LOGGED_IN = 3;
constexpr std::uint32_t EVENT_LOGGED_OUT = 4;
constexpr std::uint32_t CMD_GAME_ITEM_DIALOG = 0xC;

std::uint32_t g_pendingLoginRequestId = 0;
SRWLOCK g_sendTurn = SRWLOCK_INIT;

// Set while the income pipe task serves: from the moment its event and pipe exist until it ends.
HANDLE incomePipeServing()
{
    static const UniqueHandle serving(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    return serving.get();
}

// Waits for an overlapped operation, the stop event or the time-out. On anything but completion the operation is
// cancelled and its end awaited, so the OVERLAPPED may go away. True with the transferred count when it completed.
bool finishOverlapped(HANDLE pipe, OVERLAPPED& overlapped, HANDLE stopEvent, DWORD timeoutMs, DWORD& transferred,
                      DWORD& error)
{
    const HANDLE waits[] = {overlapped.hEvent, stopEvent};
    const DWORD count = stopEvent ? 2 : 1;
    const DWORD woke = WaitForMultipleObjects(count, waits, FALSE, timeoutMs);
    if (woke != WAIT_OBJECT_0) {
        CancelIo(pipe);
        GetOverlappedResult(pipe, &overlapped, &transferred, TRUE);
        error = ERROR_OPERATION_ABORTED;
        return false;
    }
    if (GetOverlappedResult(pipe, &overlapped, &transferred, FALSE)) {
        error = ERROR_SUCCESS;
        return true;
    }
    error = GetLastError();
    return false;
}

bool connectPipe(HANDLE pipe, HANDLE stopEvent)
{
    const UniqueHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED overlapped{};
    overlapped.hEvent = done.get();
    if (ConnectNamedPipe(pipe, &overlapped))
        return true;
    const DWORD error = GetLastError();
    if (error == ERROR_PIPE_CONNECTED)
        return true;
    if (error != ERROR_IO_PENDING)
        return false;
    DWORD transferred = 0;
    DWORD result = 0;
    return finishOverlapped(pipe, overlapped, stopEvent, kConnectTimeoutMs, transferred, result);
}

void sendEvent(std::uint32_t requestId, std::uint32_t code)
{
    sendToGame(ktReplyMessage(requestId, code, 0));
}

} // namespace

bool readPipe(HANDLE pipe, ktByteBuffer& out, HANDLE stopEvent, std::uint32_t idleMs)
{
    const UniqueHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!done)
        return false;
    std::uint8_t block[kPipeBuffer];
    for (;;) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = done.get();
        ResetEvent(done.get());
        DWORD got = 0;
        DWORD error = ERROR_SUCCESS;
        if (!ReadFile(pipe, block, sizeof block, &got, &overlapped)) {
            error = GetLastError();
            if (error == ERROR_IO_PENDING)
                finishOverlapped(pipe, overlapped, stopEvent, idleMs, got, error);
            else if (error == ERROR_MORE_DATA)
                GetOverlappedResult(pipe, &overlapped, &got, FALSE);
        } else {
            GetOverlappedResult(pipe, &overlapped, &got, FALSE);
        }
        out.insert(out.end(), block, block + got);
        if (error == ERROR_SUCCESS || error == ERROR_MORE_DATA)
            continue;
        return error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE;
    }
}

bool writePipe(HANDLE pipe, const ktByteBuffer& bytes)
{
    DWORD written = 0;
    if (!WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
        return false;
    FlushFileBuffers(pipe);
    return written == bytes.size();
}

std::uint32_t incomePipeThread(void* stopEvent)
{
    const HANDLE stop = static_cast<HANDLE>(stopEvent);
    const UniqueHandle income(CreateEventW(nullptr, FALSE, FALSE, kIncomeEventName));
    const UniqueFile pipe(CreateNamedPipeW(kIncomePipeName, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                           PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                                           PIPE_UNLIMITED_INSTANCES, 0, kPipeBuffer, kPipeTimeoutMs, nullptr));
    if (!income || !pipe)
        return 1;
    SetEvent(incomePipeServing());
    struct EndOfService {
        ~EndOfService() { ResetEvent(incomePipeServing()); }
    } endOfService;

    const HANDLE waits[] = {stop, income.get()};
    for (;;) {
        const DWORD woke =
            stop ? WaitForMultipleObjects(2, waits, FALSE, INFINITE) : WaitForSingleObject(income.get(), INFINITE) + 1;
        if (woke != WAIT_OBJECT_0 + 1)
            break;
        auto message = std::make_unique<ktByteBuffer>();
        const bool read = connectPipe(pipe.get(), stop) && readPipe(pipe.get(), *message, stop, kIdleTimeoutMs);
        DisconnectNamedPipe(pipe.get());
        if (read && !message->empty()) {
            const HWND window = mainWindowHandle();
            // The UI thread owns a posted message; one that could not be posted comes back.
            ktByteBuffer* posted = message.release();
            if (!window || !PostMessageW(window, WM_KT_PIPE_REQUEST, 0, reinterpret_cast<LPARAM>(posted)))
                message.reset(posted);
        }
        if (stop && WaitForSingleObject(stop, 0) == WAIT_OBJECT_0)
            break;
    }
    return 0;
}

bool waitForIncomePipe(std::uint32_t timeoutMs)
{
    return WaitForSingleObject(incomePipeServing(), timeoutMs) == WAIT_OBJECT_0;
}

void sendToGame(const ktReplyMessage& message)
{
    AcquireSRWLockExclusive(&g_sendTurn);
    const UniqueHandle event(CreateEventW(nullptr, FALSE, FALSE, kOutcomeEventName));
    if (event && GetLastError() == ERROR_ALREADY_EXISTS) {
        SetEvent(event.get());
        if (WaitNamedPipeW(kOutcomePipeName, NMPWAIT_USE_DEFAULT_WAIT)) {
            const UniqueFile pipe(CreateFileW(kOutcomePipeName, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
            if (pipe)
                writePipe(pipe.get(), message.bytes());
        }
    }
    ReleaseSRWLockExclusive(&g_sendTurn);
}

void replyToGame(std::uint32_t requestId, std::uint32_t code, std::uint32_t status)
{
    sendToGame(ktReplyMessage(requestId, code, status));
}

void notifyGamesClientStarted()
{
    sendEvent(0, EVENT_CLIENT_STARTED);
}

void notifyGamesClientStopping()
{
    sendEvent(0, EVENT_CLIENT_STOPPING);
}

void notifyGamesLoggedIn()
{
    const std::uint32_t pending = std::exchange(g_pendingLoginRequestId, 0);
    sendEvent(pending, EVENT_LOGGED_IN);
}

void notifyGamesLoggedOut()
{
    sendEvent(0, EVENT_LOGGED_OUT);
}

void replyGameItemDialog(std::uint32_t requestId, bool accepted)
{
    replyToGame(requestId, CMD_GAME_ITEM_DIALOG, accepted ? 0 : 1);
}

std::uint32_t pendingLoginRequestId()
{
    return g_pendingLoginRequestId;
}

void setPendingLoginRequestId(std::uint32_t requestId)
{
    g_pendingLoginRequestId = requestId;
}
