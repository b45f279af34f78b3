// The fuzz driver: mutates each reader's seeds from a given random seed and feeds every input to the reader, each
// against a guard page. A fault, a failed check of the standard library or of the undefined-behaviour traps, an
// escaped exception and an input that runs past the time limit end the run with the input kept.
//   kestra_fuzz [--seed N] [--count N] [--seconds S] [--timeout-ms MS] [--out DIR] [--keep-current] [--list]
//               [READER...]
// Paths are relative to the source tree, where the driver runs; every kept case and seed is replayed first.
// --keep-current writes each input to <out>/<reader>-current.bin before it runs.
#include <windows.h>

#include "tests/fuzz/finding.h"
#include "tests/fuzz/guard.h"
#include "tests/fuzz/mutate.h"
#include "tests/fuzz/readers.h"

#include "prog/_launcher/engineStart.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kGuardCapacity = 1 << 20;

struct Options {
    std::uint64_t seed = 1;
    std::uint64_t count = 0; // 0: no limit of inputs
    double seconds = -1;     // below 0: no limit of time; 10 s when neither limit is given
    DWORD timeoutMs = 10000;
    std::string outDir = "build/fuzz/found";
    std::vector<std::string> readers;
    bool list = false;
    bool keepCurrent = false; // for deaths that no handler of the process sees, such as Wine's own aborts
};

// What the fault handlers and the watchdog need; written by the main thread before each input.
struct Current {
    const char* reader = "";
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::uint64_t index = 0;
    char outPrefix[MAX_PATH] = {}; // "<out>/<reader>-"
    std::atomic<DWORD> startTick{0};
    std::atomic<bool> busy{false};
    std::atomic<bool> ending{false};
};
Current g_current;

} // namespace

// Keeps the input that ended the run as <out>/<reader>-<hash>.bin; allocates nothing, as it runs inside handlers.
void keepInputAndExit(const char* what, unsigned long code)
{
    if (g_current.ending.exchange(true)) {
        TerminateProcess(GetCurrentProcess(), 1);
        for (;;)
            Sleep(INFINITE);
    }
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (std::size_t i = 0; i < g_current.size; ++i)
        hash = (hash ^ g_current.data[i]) * 0x100000001B3ull;
    char path[MAX_PATH + 32];
    std::snprintf(path, sizeof path, "%s%016llx.bin", g_current.outPrefix, static_cast<unsigned long long>(hash));
    const HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    if (file != INVALID_HANDLE_VALUE) {
        WriteFile(file, g_current.data, static_cast<DWORD>(g_current.size), &written, nullptr);
        CloseHandle(file);
    }
    std::fprintf(stdout, "\n%s in %s (0x%08lx) at input %llu of %u bytes; kept as %s\n", what, g_current.reader, code,
                 static_cast<unsigned long long>(g_current.index), static_cast<unsigned>(g_current.size), path);
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 1);
    for (;;)
        Sleep(INFINITE);
}

void reportFinding(const char* what, const char* detail)
{
    std::fprintf(stdout, "\n%s\n", detail ? detail : "");
    keepInputAndExit(what, 6);
}

namespace {

LONG WINAPI onFault(EXCEPTION_POINTERS* info)
{
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    const char* what = code == EXCEPTION_ILLEGAL_INSTRUCTION ? "undefined behaviour trapped"
                       : code == EXCEPTION_ACCESS_VIOLATION  ? "access violation"
                       : code == EXCEPTION_STACK_OVERFLOW    ? "stack overflow"
                                                             : "fault";
    // The place, for addr2line on the driver; an access violation also tells the address it touched.
    const EXCEPTION_RECORD& record = *info->ExceptionRecord;
    std::fprintf(stdout, "\nat %p", record.ExceptionAddress);
    if (code == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2)
        std::fprintf(stdout, ", %s %p", record.ExceptionInformation[0] ? "writing" : "reading",
                     reinterpret_cast<void*>(record.ExceptionInformation[1]));
    // Words on the faulting stack that point into the driver's code: candidates for return addresses.
    const auto image = reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr));
    const auto* stack = reinterpret_cast<const std::uintptr_t*>(info->ContextRecord->Esp);
    std::fprintf(stdout, "\nstack:");
    for (int i = 0, shown = 0; i < 2048 && shown < 24; ++i) {
        MEMORY_BASIC_INFORMATION page{};
        if (VirtualQuery(stack + i, &page, sizeof page) == 0 || page.State != MEM_COMMIT)
            break;
        if (stack[i] > image && stack[i] < image + 0x2000000) {
            std::fprintf(stdout, " %p", reinterpret_cast<void*>(stack[i]));
            ++shown;
        }
    }
    keepInputAndExit(what, code);
    return EXCEPTION_EXECUTE_HANDLER;
}

// A reader that ends the process through exit().
void onExit()
{
    if (g_current.busy)
        keepInputAndExit("exit from inside the reader", 5);
}

void onAbort(int)
{
    keepInputAndExit("abort (a failed library check or std::terminate)", 3);
}

DWORD WINAPI watchdog(void* limit)
{
    const DWORD timeoutMs = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(limit));
    for (;;) {
        Sleep(timeoutMs / 10 + 1);
        if (g_current.busy && GetTickCount() - g_current.startTick > timeoutMs)
            keepInputAndExit("hang", timeoutMs);
    }
}

std::vector<Bytes> readFolder(const fs::path& folder)
{
    std::vector<fs::path> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.is_regular_file())
            names.push_back(entry.path());
    std::sort(names.begin(), names.end());
    std::vector<Bytes> out;
    for (fs::path name : names) {
        // A seed that is a file of the product names it in a ".from" file (its path from the top of the tree),
        // so that the seed is not a copy that drifts from the page.
        if (name.extension() == ".from") {
            std::ifstream from(name);
            std::string path;
            std::getline(from, path);
            name = fs::path(path);
        }
        std::ifstream in(name, std::ios::binary);
        out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
}

bool parseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--seed" && hasValue)
            options.seed = std::strtoull(argv[++i], nullptr, 0);
        else if (arg == "--count" && hasValue)
            options.count = std::strtoull(argv[++i], nullptr, 0);
        else if (arg == "--seconds" && hasValue)
            options.seconds = std::strtod(argv[++i], nullptr);
        else if (arg == "--timeout-ms" && hasValue)
            options.timeoutMs = static_cast<DWORD>(std::strtoul(argv[++i], nullptr, 0));
        else if (arg == "--out" && hasValue)
            options.outDir = argv[++i];
        else if (arg == "--keep-current")
            options.keepCurrent = true;
        else if (arg == "--list")
            options.list = true;
        else if (!arg.empty() && arg[0] != '-')
            options.readers.push_back(arg);
        else
            return false;
    }
    return true;
}

bool g_keepCurrent = false;

void runOne(GuardedBuffer& guard, std::span<const std::uint8_t> input, const FuzzReader& reader, std::uint64_t index)
{
    if (g_keepCurrent) {
        const std::string path = std::string(g_current.outPrefix) + "current.bin";
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
    }
    const std::span<const std::uint8_t> placed = guard.place(input);
    g_current.data = placed.data();
    g_current.size = placed.size();
    g_current.index = index;
    g_current.startTick = GetTickCount();
    g_current.busy = true;
    try {
        reader.read(placed);
    } catch (const std::exception& e) {
        std::fprintf(stdout, "\nexception escaped: %s\n", e.what());
        keepInputAndExit("escaped exception", 4);
    } catch (...) {
        keepInputAndExit("escaped exception", 4);
    }
    g_current.busy = false;
}

// Kept cases and seeds as they are, then mutations until the count or the time is reached.
std::uint64_t fuzzReader(const FuzzReader& reader, const Options& options, GuardedBuffer& guard)
{
    g_current.reader = reader.name;
    std::snprintf(g_current.outPrefix, sizeof g_current.outPrefix, "%s/%s-", options.outDir.c_str(), reader.name);
    if (reader.prepare)
        reader.prepare();
    std::vector<Bytes> seeds = readFolder(fs::path("tests/fuzz/seeds") / reader.name);
    const std::vector<Bytes> cases = readFolder(fs::path("tests/fuzz/cases") / reader.name);
    if (seeds.empty())
        seeds.emplace_back();
    std::uint64_t done = 0;
    for (const Bytes& input : cases)
        runOne(guard, input, reader, done++);
    for (const Bytes& input : seeds)
        runOne(guard, input, reader, done++);

    const std::size_t maxSize = std::min(reader.maxSize, guard.capacity());
    const DWORD start = GetTickCount();
    for (std::uint64_t index = 0;; ++index) {
        if ((options.count && index >= options.count) ||
            (options.seconds >= 0 && GetTickCount() - start >= options.seconds * 1000))
            break;
        Random random(inputSeed(options.seed, reader.name, index));
        const Bytes input = mutate(random, seeds, reader.tokens, maxSize);
        runOne(guard, input, reader, index);
        ++done;
    }
    std::printf("%-12s %10llu inputs %8.1f s  %zu seeds  %zu cases  ok\n", reader.name,
                static_cast<unsigned long long>(done), (GetTickCount() - start) / 1000.0, seeds.size(), cases.size());
    std::fflush(stdout);
    return done;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: kestra_fuzz [--seed N] [--count N] [--seconds S] [--timeout-ms MS] [--out DIR] "
                             "[--keep-current] [--list] [READER...]\n");
        return 2;
    }
    if (!options.count && options.seconds < 0)
        options.seconds = 10;
    if (options.list) {
        for (const FuzzReader& reader : fuzzReaders())
            std::printf("%s\n", reader.name);
        return 0;
    }
    std::vector<const FuzzReader*> chosen;
    for (const FuzzReader& reader : fuzzReaders())
        if (options.readers.empty() ||
            std::find(options.readers.begin(), options.readers.end(), reader.name) != options.readers.end())
            chosen.push_back(&reader);
    if (chosen.size() != (options.readers.empty() ? fuzzReaders().size() : options.readers.size())) {
        std::fprintf(stderr, "unknown reader; --list names them\n");
        return 2;
    }
    std::error_code error;
    fs::create_directories(options.outDir, error);
    g_keepCurrent = options.keepCurrent;

    // No dialog may stop a run: faults come to the filter, and the system shows no box for them.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(onFault);
    std::signal(SIGABRT, onAbort);
    std::atexit(onExit);
    std::set_terminate([] { keepInputAndExit("std::terminate", 3); });
    CreateThread(nullptr, 0, watchdog, reinterpret_cast<void*>(static_cast<UINT_PTR>(options.timeoutMs)), 0, nullptr);

    // The launcher's engine is linked in, and with it the operator new of its heap: that heap must take the locks
    // of a threaded program before any reader starts a thread, as the launcher makes it at start-up.
    launcher::startEngineKernel();
    GuardedBuffer guard(kGuardCapacity);
    for (const FuzzReader* reader : chosen)
        fuzzReader(*reader, options, guard);
    std::fflush(stdout);
    // Some readers leave engine windows and worker threads behind; their teardown is not what is being tested.
    TerminateProcess(GetCurrentProcess(), 0);
    return 0;
}
