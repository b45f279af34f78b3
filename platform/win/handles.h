// Owner types for the system's handles. A folder that needs another kind declares it with `UniqueResource`.
#pragma once

#include <windows.h>

#include <utility>

// Owns one handle and gives it to `Close` at the end. `MinusOneIsEmpty` is for the kinds whose failure value is
// INVALID_HANDLE_VALUE instead of null.
template <typename Handle, auto Close, bool MinusOneIsEmpty = false>
class UniqueResource {
public:
    constexpr UniqueResource() = default;
    explicit UniqueResource(Handle handle) { reset(handle); }
    UniqueResource(UniqueResource&& other) noexcept : m_handle(std::exchange(other.m_handle, Handle{})) {}
    ~UniqueResource() { reset(); }

    UniqueResource& operator=(UniqueResource&& other) noexcept
    {
        reset(std::exchange(other.m_handle, Handle{}));
        return *this;
    }

    // Null while empty, for both kinds: INVALID_HANDLE_VALUE also names the current process.
    Handle get() const { return m_handle; }
    explicit operator bool() const { return m_handle != Handle{}; }

    // Hands the handle to a new owner without closing it.
    Handle release() { return std::exchange(m_handle, Handle{}); }

    void reset(Handle handle = Handle{})
    {
        if constexpr (MinusOneIsEmpty) {
            if (handle == INVALID_HANDLE_VALUE)
                handle = Handle{};
        }
        if (const Handle old = std::exchange(m_handle, handle))
            Close(old);
    }

    // Empties the owner and gives the address for a call that returns its handle through a parameter.
    Handle* put()
    {
        reset();
        return &m_handle;
    }

private:
    Handle m_handle{};
};

// Events, mutexes, threads, processes, timers and mappings: null on failure.
using UniqueHandle = UniqueResource<HANDLE, CloseHandle>;
// Files, pipes and snapshots: INVALID_HANDLE_VALUE on failure.
using UniqueFile = UniqueResource<HANDLE, CloseHandle, true>;
using UniqueFind = UniqueResource<HANDLE, FindClose, true>;
using UniqueView = UniqueResource<void*, UnmapViewOfFile>;
using UniqueModule = UniqueResource<HMODULE, FreeLibrary>;
using UniqueRegKey = UniqueResource<HKEY, RegCloseKey>;
using UniqueLocal = UniqueResource<HLOCAL, LocalFree>;
using UniqueGlobal = UniqueResource<HGLOBAL, GlobalFree>;

using UniqueMenu = UniqueResource<HMENU, DestroyMenu>;
using UniqueIcon = UniqueResource<HICON, DestroyIcon>;
using UniqueHook = UniqueResource<HHOOK, UnhookWindowsHookEx>;
using UniqueMemoryDc = UniqueResource<HDC, DeleteDC>;
using UniqueBitmap = UniqueResource<HBITMAP, DeleteObject>;
using UniqueBrush = UniqueResource<HBRUSH, DeleteObject>;
using UniqueFont = UniqueResource<HFONT, DeleteObject>;
using UniquePen = UniqueResource<HPEN, DeleteObject>;
using UniqueRegion = UniqueResource<HRGN, DeleteObject>;
