// Exports for the in-memory loader's tests. Every export reaches memory through absolute addresses, so it works only
// when the image was relocated correctly.
#include <windows.h>

#include <stdexcept>
#include <string>

namespace {

int g_calls = 0;
int* const g_callsAddress = &g_calls;
const char* const g_words[] = {"alpha", "beta", "gamma"};
int g_attached = 0;
int* g_detachWatch = nullptr;
// Built by the image's own start-up code.
const std::string g_greeting = std::string("hello from ") + "the image";

} // namespace

extern "C" __declspec(dllexport) int LoaderTestAdd(int a, int b)
{
    return a + b;
}

extern "C" __declspec(dllexport) int LoaderTestCount()
{
    return ++*g_callsAddress;
}

extern "C" __declspec(dllexport) const char* LoaderTestWord(int index)
{
    return g_words[index];
}

extern "C" __declspec(dllexport) const char* LoaderTestGreeting()
{
    return g_greeting.c_str();
}

// user32 is not loaded by every program, so the loader must bring it in.
extern "C" __declspec(dllexport) wchar_t LoaderTestUpper(wchar_t c)
{
    return static_cast<wchar_t>(
        reinterpret_cast<UINT_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(static_cast<UINT_PTR>(c)))));
}

extern "C" __declspec(dllexport) int LoaderTestCatch(int value)
{
    try {
        throw std::runtime_error(std::to_string(value));
    } catch (const std::exception& e) {
        return std::stoi(e.what()) + 1;
    }
}

extern "C" __declspec(dllexport) int LoaderTestAttachCount()
{
    return g_attached;
}

// The detach call adds one to the caller's counter.
extern "C" __declspec(dllexport) void LoaderTestWatchDetach(int* counter)
{
    g_detachWatch = counter;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void*)
{
    if (reason == DLL_PROCESS_ATTACH) {
        ++g_attached;
#ifdef LOADERTEST_REFUSE_ATTACH
        return FALSE;
#endif
    }
    if (reason == DLL_PROCESS_DETACH && g_detachWatch)
        ++*g_detachWatch;
    return TRUE;
}
