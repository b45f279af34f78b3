// The strings, conversions and locked containers that the engine is written against, in their simplest form.
#pragma once
#include <windows.h>
#include <mutex>
#include <string>
using ktString = std::string;
using ktWString = std::wstring;
ktString utf8FromWide(const wchar_t* text, int length = -1);
ktWString utf8ToWide(const char* text, int length);

template <typename T>
class ktLockedContainer {
public:
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
    T& get() { return m_items; }

private:
    std::recursive_mutex m_mutex;
    T m_items;
};
