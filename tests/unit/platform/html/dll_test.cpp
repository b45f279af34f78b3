// The DLL as the programs get it: every export by its plain name, relocations for mapping it anywhere, and a load,
// unload and load again in one process.
#include <windows.h>

#include "platform/html/include/exports.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring dllPath()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p = path;
    // The test runs from tests/unit/platform/html of the build folder; the engine is in platform/html.
    for (int i = 0; i < 5; ++i)
        p = p.substr(0, p.find_last_of(L"\\/"));
    return p + L"\\platform\\html\\htmlayout.dll";
}

using ProcND = LRESULT(WINAPI*)(HWND, UINT, WPARAM, LPARAM, BOOL*);
using LoadHtml = BOOL(WINAPI*)(HWND, const BYTE*, UINT);
using MinWidth = UINT(WINAPI*)(HWND);

ProcND g_proc = nullptr;

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    BOOL handled = FALSE;
    const LRESULT r = g_proc ? g_proc(hwnd, msg, wParam, lParam, &handled) : 0;
    return handled ? r : DefWindowProcW(hwnd, msg, wParam, lParam);
}

} // namespace

TEST(EngineDll, ExportsEveryNameAndKeepsItsRelocations)
{
    HMODULE dll = LoadLibraryW(dllPath().c_str());
    ASSERT_NE(dll, nullptr);
    for (const char* name : hl::kHtmlExportNames)
        EXPECT_NE(GetProcAddress(dll, name), nullptr) << name;
    const auto* base = reinterpret_cast<const BYTE*>(dll);
    const auto* nt =
        reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    // Nothing is exported beyond the table, under a decorated name or any other.
    const IMAGE_DATA_DIRECTORY& exports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    ASSERT_GT(exports.Size, 0u);
    const auto* directory = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + exports.VirtualAddress);
    EXPECT_EQ(directory->NumberOfNames, hl::kHtmlExportCount);
    EXPECT_GT(nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC].Size, 0u);
    EXPECT_EQ(nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE].Size, 0u);
    FreeLibrary(dll);
}

TEST(EngineDll, LoadsUnloadsAndLoadsAgain)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KestraEngineDllTest";
    RegisterClassW(&wc);
    for (int round = 0; round < 3; ++round) {
        HMODULE dll = LoadLibraryW(dllPath().c_str());
        ASSERT_NE(dll, nullptr) << round;
        g_proc = reinterpret_cast<ProcND>(GetProcAddress(dll, "HTMLayoutProcND"));
        auto load = reinterpret_cast<LoadHtml>(GetProcAddress(dll, "HTMLayoutLoadHtml"));
        auto minWidth = reinterpret_cast<MinWidth>(GetProcAddress(dll, "HTMLayoutGetMinWidth"));
        HWND hwnd =
            CreateWindowW(wc.lpszClassName, L"", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, wc.hInstance, nullptr);
        const char page[] = "<body style='margin:0'><div style='width:123px'>x</div></body>";
        EXPECT_TRUE(load(hwnd, reinterpret_cast<const BYTE*>(page), sizeof page)) << round; // with its zero
        EXPECT_EQ(minWidth(hwnd), 123u) << round;
        DestroyWindow(hwnd);
        g_proc = nullptr;
        EXPECT_TRUE(FreeLibrary(dll)) << round;
    }
}
