// A probe that tests load into a running program (the client) to ask about its engine windows by element id, with
// the questions of the test host (query.h). Loaded, it finds the engine in the process, also one mapped from
// memory, and takes over the window procedure of the program's windows so that the questions are answered on
// their own thread. Not shipped.
#include <windows.h>

#include "tests/programs/htmlview/query.h"

#include <cstring>
#include <map>

namespace {

std::map<HWND, WNDPROC>& originals()
{
    static std::map<HWND, WNDPROC> procs;
    return procs;
}

CRITICAL_SECTION g_lock;

bool readable(const void* p, size_t size)
{
    MEMORY_BASIC_INFORMATION info{};
    if (!p || VirtualQuery(p, &info, sizeof info) != sizeof info || info.State != MEM_COMMIT)
        return false;
    if (info.Protect & (PAGE_GUARD | PAGE_NOACCESS))
        return false;
    return static_cast<const BYTE*>(p) + size <= static_cast<const BYTE*>(info.BaseAddress) + info.RegionSize;
}

// An image in memory whose export table names the engine's entries: the DLL the system loaded, or one a program
// mapped by itself. Every read is checked first: most of the memory looked at holds no image.
void* findExport(void* base, const char* name)
{
    auto* bytes = static_cast<BYTE*>(base);
    {
        if (!readable(bytes, sizeof(IMAGE_DOS_HEADER)))
            return nullptr;
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes);
        if (dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew <= 0 || dos->e_lfanew > 4096)
            return nullptr;
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(bytes + dos->e_lfanew);
        if (!readable(nt, sizeof *nt) || nt->Signature != IMAGE_NT_SIGNATURE)
            return nullptr;
        const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
        if (!dir.Size || dir.VirtualAddress > nt->OptionalHeader.SizeOfImage)
            return nullptr;
        const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(bytes + dir.VirtualAddress);
        if (!readable(exports, sizeof *exports))
            return nullptr;
        const auto* names = reinterpret_cast<const DWORD*>(bytes + exports->AddressOfNames);
        const auto* ordinals = reinterpret_cast<const WORD*>(bytes + exports->AddressOfNameOrdinals);
        const auto* functions = reinterpret_cast<const DWORD*>(bytes + exports->AddressOfFunctions);
        const DWORD count = exports->NumberOfNames < 4096 ? exports->NumberOfNames : 4096;
        if (!readable(names, count * sizeof(DWORD)) || !readable(ordinals, count * sizeof(WORD)))
            return nullptr;
        for (DWORD i = 0; i < count; ++i) {
            const char* entry = reinterpret_cast<const char*>(bytes + names[i]);
            if (readable(entry, std::strlen(name) + 1) && std::strcmp(entry, name) == 0 &&
                readable(functions + ordinals[i], sizeof(DWORD)))
                return bytes + functions[ordinals[i]];
        }
    }
    return nullptr;
}

void* g_engineBase = nullptr;

void* lookupEngine(void*, const char* name)
{
    return findExport(g_engineBase, name);
}

bool findEngine()
{
    if (g_engineBase)
        return true;
    if (HMODULE loaded = GetModuleHandleW(L"htmlayout.dll")) {
        g_engineBase = loaded;
        return bindQueryEngine(lookupEngine, nullptr);
    }
    MEMORY_BASIC_INFORMATION info{};
    for (BYTE* p = nullptr; VirtualQuery(p, &info, sizeof info) == sizeof info;
         p = static_cast<BYTE*>(info.BaseAddress) + info.RegionSize) {
        if (info.State == MEM_COMMIT && info.BaseAddress == info.AllocationBase &&
            !(info.Protect & (PAGE_GUARD | PAGE_NOACCESS)) && findExport(info.BaseAddress, "HTMLayoutGetRootElement")) {
            g_engineBase = info.BaseAddress;
            return bindQueryEngine(lookupEngine, nullptr);
        }
        if (static_cast<BYTE*>(info.BaseAddress) + info.RegionSize < p)
            break;
    }
    return false;
}

LRESULT CALLBACK probeProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WNDPROC original = nullptr;
    EnterCriticalSection(&g_lock);
    auto found = originals().find(window);
    if (found != originals().end())
        original = found->second;
    LeaveCriticalSection(&g_lock);
    if (msg == WM_COPYDATA && findEngine() && answerCopyData(window, wParam, lParam))
        return TRUE;
    return original ? CallWindowProcW(original, window, msg, wParam, lParam)
                    : DefWindowProcW(window, msg, wParam, lParam);
}

BOOL CALLBACK takeOver(HWND window, LPARAM)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId())
        return TRUE;
    EnterCriticalSection(&g_lock);
    const bool known = originals().count(window) != 0;
    LeaveCriticalSection(&g_lock);
    if (known)
        return TRUE;
    auto previous =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(probeProc)));
    EnterCriticalSection(&g_lock);
    originals()[window] = previous;
    LeaveCriticalSection(&g_lock);
    return TRUE;
}

DWORD WINAPI watch(LPVOID)
{
    // Windows open and close while the tests run: new ones are taken over as they come.
    for (;;) {
        EnumWindows(takeOver, 0);
        Sleep(100);
    }
}

} // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        InitializeCriticalSection(&g_lock);
        if (HANDLE thread = CreateThread(nullptr, 0, watch, nullptr, 0, nullptr))
            CloseHandle(thread);
    }
    return TRUE;
}
