#include <winsock2.h>
#include <windows.h>

#include "client/web/connectivity.h"

// The address types first: the echo header does not bring them.
#include <iphlpapi.h>

#include <icmpapi.h>

#include "client/base/threads/event.h"
#include "client/base/threads/mainthread.h"
#include "client/base/threads/tasks.h"
#include "client/web/hosts.h"
#include "client/web/messages.h"

namespace {

constexpr ktTaskId kProbeTask = 0x20014;
constexpr std::uint32_t kFirstProbeMs = 10000;
constexpr std::int32_t kProbePeriodMs = 20000;
constexpr DWORD kEchoTimeoutMs = 5000;
constexpr char kPayload[] = "ktPing"; // seven bytes with its zero
constexpr DWORD kReplyBufferBytes = 60;

constexpr std::uint32_t kWsaNetDown = 10050;
constexpr std::uint32_t kWsaHostNotFound = 11001;
constexpr std::uint32_t kWsaNoData = 11004;
constexpr std::uint32_t kIpSuccess = 0;
constexpr std::uint32_t kIpBufTooSmall = 11001;
constexpr std::uint32_t kIpDestNetUnreachable = 11002;
constexpr std::uint32_t kIpDestHostUnreachable = 11003;

using IcmpCreateFileFn = HANDLE(WINAPI*)();
using IcmpCloseHandleFn = BOOL(WINAPI*)(HANDLE);
using IcmpSendEchoFn = DWORD(WINAPI*)(HANDLE, IPAddr, LPVOID, WORD, PIP_OPTION_INFORMATION, LPVOID, DWORD, DWORD);

struct IcmpBinding {
    HMODULE libraries[2] = {};
    IcmpCreateFileFn create = nullptr;
    IcmpCloseHandleFn close = nullptr;
    IcmpSendEchoFn send = nullptr;

    bool complete() const { return create && close && send; }
    // The libraries go again after each probe, and with them what they brought.
    void release()
    {
        for (HMODULE& library : libraries) {
            if (library)
                FreeLibrary(library);
            library = nullptr;
        }
        create = nullptr;
        close = nullptr;
        send = nullptr;
    }
};

// The three entry points may come from different libraries.
IcmpBinding bindIcmp()
{
    IcmpBinding binding;
    int loaded = 0;
    for (const wchar_t* name : {L"icmp.dll", L"iphlpapi.dll"}) {
        const HMODULE library = LoadLibraryW(name);
        if (!library)
            continue;
        binding.libraries[loaded++] = library;
        if (!binding.create)
            binding.create = reinterpret_cast<IcmpCreateFileFn>(GetProcAddress(library, "IcmpCreateFile"));
        if (!binding.close)
            binding.close = reinterpret_cast<IcmpCloseHandleFn>(GetProcAddress(library, "IcmpCloseHandle"));
        if (!binding.send)
            binding.send = reinterpret_cast<IcmpSendEchoFn>(GetProcAddress(library, "IcmpSendEcho"));
        if (binding.complete())
            break;
    }
    return binding;
}

bool probe(const IcmpBinding& icmp, const char* host, bool current)
{
    const hostent* entry = gethostbyname(host);
    if (!entry)
        return nextVerdict(current, ktProbeOutcome::lookupFailed, static_cast<std::uint32_t>(WSAGetLastError()));
    if (!entry->h_addr_list || !entry->h_addr_list[0])
        return nextVerdict(current, ktProbeOutcome::badAddress, 0);
    in_addr first{};
    memcpy(&first, entry->h_addr_list[0], sizeof first);
    const unsigned long address = inet_addr(inet_ntoa(first));
    if (address == INADDR_NONE)
        return nextVerdict(current, ktProbeOutcome::badAddress, 0);
    if (!icmp.complete())
        return current;
    const HANDLE handle = icmp.create();
    if (!handle || handle == INVALID_HANDLE_VALUE)
        return nextVerdict(current, ktProbeOutcome::noIcmpHandle, 0);
    alignas(ICMP_ECHO_REPLY) unsigned char replies[kReplyBufferBytes + sizeof(ICMP_ECHO_REPLY)] = {};
    char payload[sizeof kPayload];
    memcpy(payload, kPayload, sizeof payload);
    const DWORD count =
        icmp.send(handle, address, payload, sizeof payload, nullptr, replies, kReplyBufferBytes, kEchoTimeoutMs);
    const DWORD error = GetLastError();
    icmp.close(handle);
    if (count > 0)
        return nextVerdict(current, ktProbeOutcome::echoReply,
                           reinterpret_cast<const ICMP_ECHO_REPLY*>(replies)->Status);
    return nextVerdict(current, ktProbeOutcome::echoNoReply, error);
}

} // namespace

bool nextVerdict(bool current, ktProbeOutcome outcome, std::uint32_t code)
{
    switch (outcome) {
    case ktProbeOutcome::lookupFailed:
        return (code == kWsaNetDown || code == kWsaHostNotFound || code == kWsaNoData) ? false : current;
    case ktProbeOutcome::badAddress:
    case ktProbeOutcome::noIcmpHandle:
        return current;
    case ktProbeOutcome::echoReply:
        if (code == kIpSuccess)
            return true;
        return (code == kIpDestNetUnreachable || code == kIpDestHostUnreachable) ? false : current;
    case ktProbeOutcome::echoNoReply:
        return (code == kIpBufTooSmall || code == kIpDestHostUnreachable) ? false : current;
    }
    return current;
}

void ktConnectivityMonitor::start()
{
    m_stopped = false;
    m_timer.startTimer(kFirstProbeMs, kProbePeriodMs);
}

void ktConnectivityMonitor::onTick()
{
    // A late tick finds one signal, never a backlog: probes are not caught up.
    if (m_stopped || !m_timer.isTimerSignalled())
        return;
    startTask(kProbeTask, &ktConnectivityMonitor::probeTask, this);
}

void ktConnectivityMonitor::stop()
{
    m_stopped = true;
    m_timer.closeTimer();
}

std::uint32_t ktConnectivityMonitor::probeTask(void* argument)
{
    auto* monitor = static_cast<ktConnectivityMonitor*>(argument);
    IcmpBinding icmp = bindIcmp();
    const bool current = monitor->m_reachable.load();
    const bool verdict = probe(icmp, apiHostName().c_str(), current);
    icmp.release();
    if (verdict != current) {
        monitor->m_reachable.store(verdict);
        if (const HWND window = mainWindowHandle())
            PostMessageW(window, WM_KT_CONNECTIVITY, verdict ? 1 : 0, 0);
    }
    return 0;
}
