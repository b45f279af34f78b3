#include "tests/programs/kestrapeer/peer.h"

#include <tlhelp32.h>

#include <chrono>
#include <cstring>
#include <utility>

namespace peer {

namespace {

constexpr wchar_t kMutex[] = L"Kestra_client_mutex__";
constexpr wchar_t kWindowClass[] = L"Kestra_main_window_class__";
constexpr wchar_t kMessageName[] = L"Kestra_client_crossprocess_msg__";
constexpr wchar_t kIncomePipe[] = L"\\\\.\\pipe\\Kestra_client_income_pipe__";
constexpr wchar_t kOutcomePipe[] = L"\\\\.\\pipe\\Kestra_client_outcome_pipe__";
constexpr wchar_t kIncomeEvent[] = L"Kestra_client_income_data_ready_event__";
constexpr wchar_t kOutcomeEvent[] = L"Kestra_client_outcome_data_ready_event__";
constexpr wchar_t kMappingPrefix[] = L"Kestra_client_crossprocess_mapping_";

std::vector<uint8_t> readMapping(const wchar_t* field, size_t size)
{
    const std::wstring name = std::wstring(kMappingPrefix) + field + L"__";
    std::vector<uint8_t> bytes;
    const HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
    if (!mapping)
        return bytes;
    if (const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size)) {
        bytes.assign(static_cast<const uint8_t*>(view), static_cast<const uint8_t*>(view) + size);
        UnmapViewOfFile(view);
    }
    CloseHandle(mapping);
    return bytes;
}

// Overlapped I/O that gives up when the peer stops or the time runs out.
bool finish(HANDLE pipe, OVERLAPPED& overlapped, HANDLE stop, DWORD timeoutMs, DWORD& transferred)
{
    const HANDLE handles[] = {overlapped.hEvent, stop};
    if (WaitForMultipleObjects(2, handles, FALSE, timeoutMs) != WAIT_OBJECT_0) {
        CancelIo(pipe);
        GetOverlappedResult(pipe, &overlapped, &transferred, TRUE);
        return false;
    }
    return GetOverlappedResult(pipe, &overlapped, &transferred, FALSE);
}

} // namespace

Message::Message(uint32_t id, int32_t kind, int32_t status)
{
    u32(id).u32(static_cast<uint32_t>(kind)).u32(static_cast<uint32_t>(status));
}

Message& Message::u32(uint32_t value)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    m_bytes.insert(m_bytes.end(), p, p + 4);
    return *this;
}

Message& Message::f32(float value)
{
    uint32_t raw = 0;
    std::memcpy(&raw, &value, 4);
    return u32(raw);
}

Message& Message::text(const std::wstring& text)
{
    u32(static_cast<uint32_t>(text.size()));
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    m_bytes.insert(m_bytes.end(), p, p + text.size() * 2);
    return *this;
}

Message& Message::blob(const std::vector<uint8_t>& bytes)
{
    u32(static_cast<uint32_t>(bytes.size()));
    return raw(bytes);
}

Message& Message::raw(const std::vector<uint8_t>& bytes)
{
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

KestraPeer::KestraPeer(Script script) : m_script(std::move(script)), m_loggedIn(m_script.loggedIn) {}

KestraPeer::~KestraPeer()
{
    stop(false);
}

bool KestraPeer::start()
{
    m_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_mutex = CreateMutexW(nullptr, FALSE, kMutex);
    m_message = RegisterWindowMessageW(kMessageName);
    {
        std::unique_lock lock(m_lock);
        m_windowThread = std::thread([this] { windowThread(); });
        m_changed.wait(lock, [this] { return m_window != nullptr; });
    }
    // A game that sees the window may write at once: the pipe is there before start returns, as in the client.
    {
        std::unique_lock lock(m_lock);
        m_pipeThread = std::thread([this] { pipeThread(); });
        m_changed.wait(lock, [this] { return m_listening; });
    }
    sendToGame(Message(0, 1, 0).bytes());
    return m_mutex != nullptr;
}

void KestraPeer::stop(bool announce)
{
    if (!m_stop)
        return;
    if (announce)
        sendToGame(Message(0, 2, 0).bytes());
    SetEvent(m_stop);
    if (m_window)
        PostMessageW(m_window, WM_CLOSE, 0, 0);
    for (std::thread* t : {&m_windowThread, &m_pipeThread})
        if (t->joinable())
            t->join();
    for (std::thread& t : m_helpers)
        if (t.joinable())
            t.join();
    m_helpers.clear();
    if (m_mutex)
        CloseHandle(m_mutex);
    CloseHandle(m_stop);
    m_mutex = m_stop = nullptr;
    m_window = nullptr;
    m_listening = false;
}

void KestraPeer::setReady(bool ready)
{
    SetWindowLongPtrW(m_window, GWLP_USERDATA, ready ? 1 : 0);
}

void KestraPeer::setLoggedIn(bool loggedIn)
{
    uint32_t pending = 0;
    bool changed = false;
    {
        const std::lock_guard lock(m_lock);
        changed = m_loggedIn != loggedIn;
        m_loggedIn = loggedIn;
        if (loggedIn)
            pending = std::exchange(m_pendingLogin, 0);
    }
    if (loggedIn && (changed || pending))
        sendToGame(Message(pending, 3, 0).bytes());
    else if (!loggedIn && changed)
        sendToGame(Message(0, 4, 0).bytes());
}

bool KestraPeer::loggedIn() const
{
    const std::lock_guard lock(m_lock);
    return m_loggedIn;
}

namespace {

// One message over one connection of the game's pipe, while the game's event exists.
bool writeTo(const std::wstring& eventName, const std::wstring& pipeName, const std::vector<uint8_t>& message)
{
    const HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, eventName.c_str());
    if (!event)
        return false;
    SetEvent(event);
    bool written = false;
    if (WaitNamedPipeW(pipeName.c_str(), NMPWAIT_USE_DEFAULT_WAIT)) {
        const HANDLE pipe = CreateFileW(pipeName.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (pipe != INVALID_HANDLE_VALUE) {
            DWORD count = 0;
            written = WriteFile(pipe, message.data(), static_cast<DWORD>(message.size()), &count, nullptr) &&
                      count == message.size();
            FlushFileBuffers(pipe);
            CloseHandle(pipe);
        }
    }
    CloseHandle(event);
    return written;
}

std::wstring withProcessId(const wchar_t* name, DWORD processId)
{
    return name + std::to_wstring(processId);
}

bool writeToProcess(DWORD processId, const std::vector<uint8_t>& message)
{
    const std::wstring own = withProcessId(kOutcomeEvent, processId);
    if (const HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, own.c_str())) {
        CloseHandle(event);
        return writeTo(own, withProcessId(kOutcomePipe, processId), message);
    }
    return writeTo(kOutcomeEvent, kOutcomePipe, message);
}

} // namespace

bool KestraPeer::sendToGame(const std::vector<uint8_t>& message, DWORD processId)
{
    if (processId != 0)
        return writeToProcess(processId, message);
    bool written = writeTo(kOutcomeEvent, kOutcomePipe, message);
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return written;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        const std::wstring own = withProcessId(kOutcomeEvent, entry.th32ProcessID);
        if (const HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, own.c_str())) {
            CloseHandle(event);
            written = writeTo(own, withProcessId(kOutcomePipe, entry.th32ProcessID), message) || written;
        }
    }
    CloseHandle(snapshot);
    return written;
}

std::vector<Request> KestraPeer::requests() const
{
    const std::lock_guard lock(m_lock);
    return m_requests;
}

std::vector<SyncCall> KestraPeer::syncCalls() const
{
    const std::lock_guard lock(m_lock);
    return m_syncCalls;
}

bool KestraPeer::waitForRequests(int32_t kind, size_t count, int timeoutMs) const
{
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        size_t n = 0;
        for (const Request& r : m_requests)
            n += r.kind == kind;
        return n >= count;
    });
}

LRESULT CALLBACK KestraPeer::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<KestraPeer*>(GetPropW(window, L"peer"));
    if (self && message == self->m_message)
        return self->onSync(wParam, lParam);
    if (message == WM_CLOSE) {
        DestroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void KestraPeer::windowThread()
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassW(&windowClass);
    const HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, kWindowClass, L"Kestra", WS_POPUP, 0, 0, 1, 1, nullptr,
                                        nullptr, windowClass.hInstance, nullptr);
    SetPropW(window, L"peer", this);
    SetWindowLongPtrW(window, GWLP_USERDATA, 1);
    {
        const std::lock_guard lock(m_lock);
        m_window = window;
    }
    m_changed.notify_all();
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    RemovePropW(window, L"peer");
}

LRESULT KestraPeer::onSync(WPARAM code, LPARAM argument)
{
    SyncCall call{code, argument, {}, {}, {}};
    LRESULT answer = 0;
    if (m_script.syncDelayMs > 0)
        WaitForSingleObject(m_stop, static_cast<DWORD>(m_script.syncDelayMs));
    switch (code) {
    case 1: // the login dialog runs inside the call
        if (!loggedIn() && m_script.loginDelayMs >= 0) {
            Sleep(static_cast<DWORD>(m_script.loginDelayMs));
            setLoggedIn(true);
        }
        answer = 1;
        break;
    case 3:
        answer = loggedIn() ? 1 : 0;
        break;
    case 5:
        call.guid = readMapping(L"guid", 74);
        call.version = readMapping(L"version", 64);
        answer = 1;
        break;
    case 23:
        call.exchange = readMapping(L"exchange", static_cast<size_t>(argument));
        break;
    default:
        break;
    }
    {
        const std::lock_guard lock(m_lock);
        m_syncCalls.push_back(std::move(call));
    }
    m_changed.notify_all();
    return answer;
}

void KestraPeer::pipeThread()
{
    const HANDLE ready = CreateEventW(nullptr, FALSE, FALSE, kIncomeEvent);
    const HANDLE pipe = CreateNamedPipeW(kIncomePipe, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                         PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                                         PIPE_UNLIMITED_INSTANCES, 0, 512, 500, nullptr);
    const HANDLE io = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    {
        const std::lock_guard lock(m_lock);
        m_listening = true;
    }
    m_changed.notify_all();
    const HANDLE wake[] = {ready, m_stop};
    // As the client does: it connects only after a writer has signalled the event.
    for (;;) {
        const DWORD woke = WaitForMultipleObjects(2, wake, FALSE, 500);
        if (woke == WAIT_OBJECT_0 + 1)
            break;
        if (woke != WAIT_OBJECT_0)
            continue;
        OVERLAPPED overlapped{};
        overlapped.hEvent = io;
        ResetEvent(io);
        DWORD unused = 0;
        bool connected = ConnectNamedPipe(pipe, &overlapped) || GetLastError() == ERROR_PIPE_CONNECTED ||
                         GetLastError() == ERROR_NO_DATA ||
                         (GetLastError() == ERROR_IO_PENDING && finish(pipe, overlapped, m_stop, 2000, unused));
        if (!connected) {
            DisconnectNamedPipe(pipe);
            continue;
        }
        std::vector<uint8_t> bytes;
        for (;;) {
            uint8_t piece[512];
            OVERLAPPED readOverlapped{};
            readOverlapped.hEvent = io;
            ResetEvent(io);
            DWORD read = 0;
            bool ok = ReadFile(pipe, piece, sizeof piece, &read, &readOverlapped);
            DWORD error = ok ? 0 : GetLastError();
            if (!ok && error == ERROR_IO_PENDING) {
                ok = finish(pipe, readOverlapped, m_stop, 2000, read);
                error = ok ? 0 : GetLastError();
            }
            bytes.insert(bytes.end(), piece, piece + read);
            // A whole message is the request; the close of the writer's end need not be awaited.
            if (error == ERROR_MORE_DATA)
                continue;
            break;
        }
        ULONG writer = 0;
        GetNamedPipeClientProcessId(pipe, &writer);
        DisconnectNamedPipe(pipe);
        if (bytes.size() >= 12) {
            Request request{};
            request.writer = writer;
            std::memcpy(&request.kind, bytes.data(), 4);
            std::memcpy(&request.second, bytes.data() + 4, 4);
            std::memcpy(&request.id, bytes.data() + 8, 4);
            request.bytes = std::move(bytes);
            onRequest(std::move(request));
        }
    }
    CloseHandle(io);
    CloseHandle(pipe);
    CloseHandle(ready);
}

void KestraPeer::onRequest(Request request)
{
    const DWORD writer = request.writer;
    const uint32_t id = request.id;
    const int32_t kind = request.kind;
    {
        const std::lock_guard lock(m_lock);
        m_requests.push_back(std::move(request));
    }
    m_changed.notify_all();
    if (!m_script.answerRequests)
        return;
    switch (kind) {
    case 5:
        if (loggedIn())
            sendToGame(Message(id, 5, 0).text(m_script.nick).bytes(), writer);
        else
            sendToGame(Message(id, 5, 16).bytes(), writer);
        break;
    case 3:
        if (loggedIn()) {
            sendToGame(Message(id, 3, 0).bytes(), writer);
            break;
        }
        [[fallthrough]];
    case 29: {
        bool refused = false;
        {
            const std::lock_guard lock(m_lock);
            refused = m_pendingLogin != 0;
            if (!refused)
                m_pendingLogin = id;
        }
        if (refused)
            sendToGame(Message(id, 3, 18).bytes(), writer);
        else
            loginSoon(id);
        break;
    }
    default:
        break;
    }
}

void KestraPeer::loginSoon(uint32_t pendingId)
{
    if (m_script.loginDelayMs < 0)
        return;
    const std::lock_guard lock(m_lock);
    m_helpers.emplace_back([this, pendingId] {
        if (WaitForSingleObject(m_stop, static_cast<DWORD>(m_script.loginDelayMs)) == WAIT_OBJECT_0)
            return;
        if (loggedIn()) {
            // A forced login while logged in ends with the same user.
            {
                const std::lock_guard inner(m_lock);
                m_pendingLogin = 0;
            }
            sendToGame(Message(pendingId, 3, 0).bytes());
        } else {
            setLoggedIn(true);
        }
    });
}

} // namespace peer
