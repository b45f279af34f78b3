#include "client/gameapi/pipes.h"

#include "client/base/threads/crashguard.h"
#include "client/base/threads/mainthread.h"
#include "client/gameapi/status.h"
#include "client/gameapi/windowmessages.h"
#include "platform/win/handles.h"
#include "platform/win/pipe_instance.h"

#include <tlhelp32.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <process.h>
#include <utility>

namespace {

constexpr DWORD kPipeBuffer = 512;
constexpr DWORD kPipeTimeoutMs = 500;
// A sender that had nothing to do for this long ends; the next message for its game starts another.
constexpr DWORD kSenderIdleMs = 2000;
// Replies whose route is remembered; a request that never gets its reply gives its place up to newer ones.
constexpr std::size_t kRoutesKept = 1024;

constexpr std::uint32_t EVENT_CLIENT_STARTED = 1;
constexpr std::uint32_t EVENT_LOGGED_IN = 3;
constexpr std::uint32_t EVENT_LOGGED_OUT = 4;
constexpr std::uint32_t CMD_GAME_ITEM_DIALOG = 0xC;

std::uint32_t g_pendingLoginRequestId = 0;
// The sender of the request that this thread handles now (the UI thread's dispatcher sets it).
thread_local std::uint32_t g_currentSender = 0;

template <typename T>
using ktDeque = std::deque<T, ktAllocator<T>>;

struct SharedLock {
    explicit SharedLock(SRWLOCK& lock) : m_lock(lock) { AcquireSRWLockExclusive(&m_lock); }
    ~SharedLock() { ReleaseSRWLockExclusive(&m_lock); }
    SRWLOCK& m_lock;
};

std::uint32_t wordAt(const ktByteBuffer& bytes, std::size_t offset)
{
    if (bytes.size() < offset + 4)
        return 0;
    return bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16) |
           (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

// ---- Requests read and not yet handled: who wrote each, and how many each game holds

struct HeldRequests {
    SRWLOCK lock = SRWLOCK_INIT;
    ktMap<const ktByteBuffer*, std::uint32_t> senders;
    ktMap<std::uint32_t, std::uint32_t> perGame;
    std::uint32_t inAll = 0;
};

HeldRequests& heldRequests()
{
    static HeldRequests* const held = new HeldRequests();
    return *held;
}

// Takes a place for a request of the process; false when the game or everyone together holds the most.
bool holdRequest(const ktByteBuffer* message, std::uint32_t processId)
{
    HeldRequests& held = heldRequests();
    const SharedLock lock(held.lock);
    std::uint32_t& mine = held.perGame[processId];
    if (mine >= kHeldRequestsPerGame || held.inAll >= kHeldRequestsInAll) {
        if (mine == 0)
            held.perGame.erase(processId);
        return false;
    }
    ++mine;
    ++held.inAll;
    held.senders[message] = processId;
    return true;
}

// ---- Where replies go

struct Route {
    std::uint32_t requestId;
    std::uint32_t replyCode;
    std::uint32_t processId;
};

struct Routes {
    SRWLOCK lock = SRWLOCK_INIT;
    ktDeque<Route> kept;
};

Routes& routes()
{
    static Routes* const table = new Routes();
    return *table;
}

// The process of the oldest route of the reply, the preferred one when it has one; 0 when none is known.
std::uint32_t takeRoute(std::uint32_t requestId, std::uint32_t replyCode, std::uint32_t preferred)
{
    Routes& table = routes();
    const SharedLock lock(table.lock);
    auto chosen = table.kept.end();
    for (auto route = table.kept.begin(); route != table.kept.end(); ++route) {
        if (route->requestId != requestId || route->replyCode != replyCode)
            continue;
        if (chosen == table.kept.end() || route->processId == preferred)
            chosen = route;
        if (route->processId == preferred)
            break;
    }
    if (chosen == table.kept.end())
        return 0;
    const std::uint32_t processId = chosen->processId;
    table.kept.erase(chosen);
    return processId;
}

// Forgets the route of a reply that goes to its asker by name.
void dropRoute(std::uint32_t requestId, std::uint32_t replyCode, std::uint32_t processId)
{
    Routes& table = routes();
    const SharedLock lock(table.lock);
    const auto found = std::find_if(table.kept.begin(), table.kept.end(), [&](const Route& route) {
        return route.requestId == requestId && route.replyCode == replyCode && route.processId == processId;
    });
    if (found != table.kept.end())
        table.kept.erase(found);
}

// ---- One sender for each game

struct Outgoing {
    ktByteBuffer bytes;
    ULONGLONG deadline;
};

struct Sender {
    ktDeque<Outgoing> queue;
    bool running = false;
};

struct Senders {
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
    ktMap<std::uint32_t, Sender> byProcess;
    // Queued and being written, for every game.
    std::size_t unfinished = 0;
};

Senders& senders()
{
    static Senders* const all = new Senders();
    return *all;
}

// Opens the game's outcome pipe and checks that the game itself serves it; null when it does not within the time.
UniqueFile openOutcomePipe(const ktWString& pipeName, HANDLE event, std::uint32_t processId, ULONGLONG deadline)
{
    for (;;) {
        SetEvent(event);
        const DWORD wait = remainingUntil(deadline);
        if (wait == 0)
            return {};
        if (WaitNamedPipeW(pipeName.c_str(), wait < kPipeTimeoutMs ? wait : kPipeTimeoutMs)) {
            UniqueFile pipe(CreateFileW(pipeName.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
            if (pipe) {
                ULONG server = 0;
                // Another program that serves the same name gets nothing; the game's own instance may be next.
                if (processId == 0 || (GetNamedPipeServerProcessId(pipe.get(), &server) && server == processId))
                    return pipe;
            } else if (GetLastError() != ERROR_PIPE_BUSY) {
                return {};
            }
        } else if (GetLastError() == ERROR_FILE_NOT_FOUND) {
            return {};
        }
    }
}

// One message to one game: its own names when it made them, else the shared ones. `self` is the sending thread.
void deliver(std::uint32_t processId, const Outgoing& message, HANDLE self)
{
    ktWString eventName = nameForProcess(kOutcomeEventName, processId);
    ktWString pipeName = nameForProcess(kOutcomePipeName, processId);
    UniqueHandle event(processId ? OpenEventW(EVENT_MODIFY_STATE, FALSE, eventName.c_str()) : nullptr);
    if (!event) {
        eventName = kOutcomeEventName;
        pipeName = kOutcomePipeName;
        // The game only makes this event; while it does not exist, no game listens.
        event.reset(OpenEventW(EVENT_MODIFY_STATE, FALSE, eventName.c_str()));
        if (!event)
            return;
    }
    const UniqueFile pipe = openOutcomePipe(pipeName, event.get(), processId, message.deadline);
    if (!pipe)
        return;
    // The write and the flush wait for the game to read, so the next message cannot overtake this one; at the
    // message's deadline they are broken off, and a message not taken by then is dropped.
    writeMessageWithin(pipe.get(), message.bytes.data(), static_cast<DWORD>(message.bytes.size()), message.deadline,
                       self);
}

void senderLoop(std::uint32_t processId)
{
    HANDLE thread = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    const UniqueHandle self(thread);
    Senders& all = senders();
    AcquireSRWLockExclusive(&all.lock);
    for (;;) {
        Sender& sender = all.byProcess[processId];
        if (sender.queue.empty()) {
            if (!SleepConditionVariableSRW(&all.changed, &all.lock, kSenderIdleMs, 0) &&
                all.byProcess[processId].queue.empty())
                break;
            continue;
        }
        Outgoing message = std::move(sender.queue.front());
        sender.queue.pop_front();
        ReleaseSRWLockExclusive(&all.lock);
        if (GetTickCount64() < message.deadline)
            deliver(processId, message, self.get());
        AcquireSRWLockExclusive(&all.lock);
        --all.unfinished;
        WakeAllConditionVariable(&all.changed);
    }
    all.byProcess.erase(processId);
    ReleaseSRWLockExclusive(&all.lock);
}

unsigned __stdcall senderThread(void* argument)
{
    const auto processId = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(argument));
    if (!runGuarded([&] { senderLoop(processId); }))
        static_cast<void>(postFatalReport());
    return 0;
}

// Every process that listens on names of its own, and (as 0) the shared names while a game serves them.
ktVector<std::uint32_t> listeningGames()
{
    ktVector<std::uint32_t> games;
    if (const UniqueHandle shared(OpenEventW(EVENT_MODIFY_STATE, FALSE, kOutcomeEventName)); shared)
        games.push_back(0);
    const UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return games;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        const ktWString name = nameForProcess(kOutcomeEventName, entry.th32ProcessID);
        if (entry.th32ProcessID != 0 && UniqueHandle(OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str())))
            games.push_back(entry.th32ProcessID);
    }
    return games;
}

// A message to every listening game but one.
void sendToEveryGame(const ktByteBuffer& bytes, std::uint32_t except = UINT32_MAX)
{
    for (const std::uint32_t processId : listeningGames()) {
        if (processId != except)
            sendToProcess(processId, bytes);
    }
}

void sendEvent(std::uint32_t code)
{
    sendToEveryGame(ktReplyMessage(0, code, 0).bytes());
}

} // namespace

ktWString nameForProcess(const wchar_t* name, std::uint32_t processId)
{
    ktWString text = name;
    wchar_t digits[12] = {};
    int count = 0;
    do {
        digits[count++] = static_cast<wchar_t>(L'0' + processId % 10);
        processId /= 10;
    } while (processId);
    while (count)
        text.push_back(digits[--count]);
    return text;
}

namespace {

// Hands one request to the UI thread, or answers it 18 when the game or everyone holds the most already.
void handOver(std::unique_ptr<ktByteBuffer> message, std::uint32_t processId)
{
    if (message->size() < 12)
        return;
    if (!holdRequest(message.get(), processId)) {
        const std::uint32_t code = wordAt(*message, 0);
        sendToProcess(processId, ktReplyMessage(wordAt(*message, 8), code == 0x1D ? 3 : code, STATUS_BUSY).bytes());
        return;
    }
    const ktByteBuffer* posted = message.get();
    if (!postRecord(WM_KT_PIPE_REQUEST, message)) {
        takeRequestSender(posted);
        releaseHeldRequest(processId);
    }
}

// One instance of the income pipe; every whole request goes to handOver with the process that wrote it.
using IncomeInstance = ktPipeInstance<ktByteBuffer, kPipeBuffer>;

constexpr IncomeInstance::Shape kIncomeShape{kIncomePipeName, kIncomeInstances, 0,
                                             kPipeTimeoutMs,  kMaxRequestBytes, kRequestLimitMs};

void handOverRequest(ktByteBuffer&& message, ULONG writer)
{
    handOver(std::make_unique<ktByteBuffer>(std::move(message)), writer);
}

HANDLE incomePipeServing()
{
    static const UniqueHandle serving(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    return serving.get();
}

} // namespace

std::uint32_t incomePipeThread(void* stopEvent)
{
    const HANDLE stop = static_cast<HANDLE>(stopEvent);
    // Kept for games that signal it before they write; the instances do not depend on it.
    const UniqueHandle income(CreateEventW(nullptr, FALSE, FALSE, kIncomeEventName));
    const auto instances = std::make_unique<IncomeInstance[]>(kIncomeInstances);
    for (std::uint32_t i = 0; i < kIncomeInstances; ++i) {
        if (!income || !instances[i].open(kIncomeShape, i == 0, handOverRequest)) {
            if (i == 0)
                OutputDebugStringW(L"Kestra: the games' income pipe could not be made; another program may serve it\n");
            return 1;
        }
    }
    SetEvent(incomePipeServing());
    struct EndOfService {
        ~EndOfService() { ResetEvent(incomePipeServing()); }
    } endOfService;

    HANDLE waits[kIncomeInstances + 1];
    for (std::uint32_t i = 0; i < kIncomeInstances; ++i)
        waits[i] = instances[i].event();
    waits[kIncomeInstances] = stop;
    const DWORD count = stop ? kIncomeInstances + 1 : kIncomeInstances;
    for (;;) {
        ULONGLONG next = GetTickCount64() + kPipeTimeoutMs;
        for (std::uint32_t i = 0; i < kIncomeInstances; ++i) {
            if (instances[i].reading() && instances[i].deadline() < next)
                next = instances[i].deadline();
        }
        const DWORD woke = WaitForMultipleObjects(count, waits, FALSE, remainingUntil(next));
        if (woke == WAIT_OBJECT_0 + kIncomeInstances || woke == WAIT_FAILED)
            break;
        for (std::uint32_t i = 0; i < kIncomeInstances; ++i) {
            IncomeInstance& instance = instances[i];
            if (WaitForSingleObject(instance.event(), 0) == WAIT_OBJECT_0)
                instance.advance();
            else if (instance.reading() && GetTickCount64() >= instance.deadline())
                instance.giveUp();
            else if (instance.idle())
                instance.awaitWriter();
        }
    }
    for (std::uint32_t i = 0; i < kIncomeInstances; ++i)
        instances[i].stop();
    return 0;
}

bool waitForIncomePipe(std::uint32_t timeoutMs)
{
    return WaitForSingleObject(incomePipeServing(), timeoutMs) == WAIT_OBJECT_0;
}

std::uint32_t takeRequestSender(const ktByteBuffer* message)
{
    HeldRequests& held = heldRequests();
    const SharedLock lock(held.lock);
    const auto found = held.senders.find(message);
    if (found == held.senders.end())
        return 0;
    const std::uint32_t processId = found->second;
    held.senders.erase(found);
    return processId;
}

void releaseHeldRequest(std::uint32_t processId)
{
    HeldRequests& held = heldRequests();
    const SharedLock lock(held.lock);
    const auto found = held.perGame.find(processId);
    if (found == held.perGame.end())
        return;
    if (--found->second == 0)
        held.perGame.erase(found);
    --held.inAll;
}

ktRequestSenderScope::ktRequestSenderScope(std::uint32_t processId) : m_previous(g_currentSender)
{
    g_currentSender = processId;
}

ktRequestSenderScope::~ktRequestSenderScope()
{
    g_currentSender = m_previous;
}

void noteRequestRoute(std::uint32_t requestId, std::uint32_t replyCode, std::uint32_t processId)
{
    Routes& table = routes();
    const SharedLock lock(table.lock);
    if (table.kept.size() >= kRoutesKept)
        table.kept.pop_front();
    table.kept.push_back({requestId, replyCode, processId});
}

void sendToProcess(std::uint32_t processId, const ktByteBuffer& bytes)
{
    Senders& all = senders();
    const SharedLock lock(all.lock);
    Sender& sender = all.byProcess[processId];
    if (sender.queue.size() >= kQueuedMessagesPerGame)
        return;
    sender.queue.push_back({bytes, GetTickCount64() + kDeliveryLimitMs});
    ++all.unfinished;
    if (!sender.running) {
        const auto thread = reinterpret_cast<HANDLE>(_beginthreadex(
            nullptr, 0, senderThread, reinterpret_cast<void*>(static_cast<std::uintptr_t>(processId)), 0, nullptr));
        if (!thread) {
            all.unfinished -= sender.queue.size();
            all.byProcess.erase(processId);
            return;
        }
        CloseHandle(thread);
        sender.running = true;
    }
    WakeAllConditionVariable(&all.changed);
}

void sendToGame(const ktReplyMessage& message)
{
    const ktByteBuffer& bytes = message.bytes();
    const std::uint32_t requestId = wordAt(bytes, 0);
    if (requestId == 0) {
        sendToEveryGame(bytes);
        return;
    }
    const std::uint32_t routed = takeRoute(requestId, wordAt(bytes, 4), g_currentSender);
    sendToProcess(routed ? routed : g_currentSender, bytes);
}

void sendReplyTo(std::uint32_t processId, const ktReplyMessage& message)
{
    const ktByteBuffer& bytes = message.bytes();
    const std::uint32_t requestId = wordAt(bytes, 0);
    if (processId == 0 || requestId == 0) {
        sendToGame(message);
        return;
    }
    dropRoute(requestId, wordAt(bytes, 4), processId);
    sendToProcess(processId, bytes);
}

std::uint32_t currentRequestSender()
{
    return g_currentSender;
}

void replyToGame(std::uint32_t requestId, std::uint32_t code, std::uint32_t status)
{
    sendToGame(ktReplyMessage(requestId, code, status));
}

bool waitForGameSenders(std::uint32_t budgetMs)
{
    Senders& all = senders();
    const ULONGLONG deadline = GetTickCount64() + budgetMs;
    const SharedLock lock(all.lock);
    while (all.unfinished > 0) {
        const DWORD left = remainingUntil(deadline);
        if (left == 0)
            return false;
        SleepConditionVariableSRW(&all.changed, &all.lock, left, 0);
    }
    return true;
}

void notifyGamesClientStarted()
{
    sendEvent(EVENT_CLIENT_STARTED);
}

void notifyGamesLoggedIn()
{
    const std::uint32_t pending = std::exchange(g_pendingLoginRequestId, 0);
    if (pending == 0) {
        sendEvent(EVENT_LOGGED_IN);
        return;
    }
    const std::uint32_t asker = takeRoute(pending, EVENT_LOGGED_IN, g_currentSender);
    sendToProcess(asker, ktReplyMessage(pending, EVENT_LOGGED_IN, 0).bytes());
    sendToEveryGame(ktReplyMessage(0, EVENT_LOGGED_IN, 0).bytes(), asker);
}

void notifyGamesLoggedOut()
{
    sendEvent(EVENT_LOGGED_OUT);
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
