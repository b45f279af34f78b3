// COM for the calling thread for the length of one step, and the owner of a COM string.
#pragma once

#include <windows.h>

#include <objbase.h>
#include <oleauto.h>

#include "prog/_launcher/debugOut.h"

#include <utility>

namespace launcher {

class ComScope {
public:
    // A thread already in another mode is accepted; COM is given back only when this scope took it.
    ComScope()
    {
        const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        m_owned = SUCCEEDED(hr);
        m_usable = m_owned || hr == RPC_E_CHANGED_MODE;
        if (!m_usable)
            outDebugPrintf("CoInitializeEx failed: 0x%08lx\n", static_cast<unsigned long>(hr));
    }
    ~ComScope()
    {
        if (m_owned)
            CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

    bool usable() const { return m_usable; }

private:
    bool m_owned = false;
    bool m_usable = false;
};

class ComString {
public:
    explicit ComString(const wchar_t* text) : m_text(text ? SysAllocString(text) : nullptr) {}
    ~ComString() { SysFreeString(m_text); }
    ComString(const ComString&) = delete;
    ComString& operator=(const ComString&) = delete;

    BSTR get() const { return m_text; }
    explicit operator bool() const { return m_text != nullptr; }

private:
    BSTR m_text;
};

// Releases an interface pointer at the end of its scope.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { reset(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    T* get() const { return m_pointer; }
    T* operator->() const { return m_pointer; }
    explicit operator bool() const { return m_pointer != nullptr; }
    T** put()
    {
        reset();
        return &m_pointer;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }
    void reset()
    {
        if (m_pointer)
            m_pointer->Release();
        m_pointer = nullptr;
    }

private:
    T* m_pointer = nullptr;
};

} // namespace launcher
