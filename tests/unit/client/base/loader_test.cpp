#include <windows.h>

#include "client/base/files/files.h"
#include "client/base/loader/memorymodule.h"
#include "client/base/text/convert.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

ktByteBuffer imageOf(const wchar_t* resource)
{
    ktByteBuffer image;
    EXPECT_TRUE(loadResourceData(resource, image)) << "the test program carries the library as a resource";
    return image;
}

std::uint32_t preferredBase(const ktByteBuffer& image)
{
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
    return reinterpret_cast<const IMAGE_NT_HEADERS32*>(image.data() + dos->e_lfanew)->OptionalHeader.ImageBase;
}

IMAGE_NT_HEADERS32* headersOf(ktByteBuffer& image)
{
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
    return reinterpret_cast<IMAGE_NT_HEADERS32*>(image.data() + dos->e_lfanew);
}

template <typename Function>
Function exportOf(ktMemoryModule* module, const char* name)
{
    return reinterpret_cast<Function>(getMemoryProcAddress(module, name));
}

void expectWorks(ktMemoryModule* module)
{
    ASSERT_NE(module, nullptr);
    const auto add = exportOf<int (*)(int, int)>(module, "LoaderTestAdd");
    const auto count = exportOf<int (*)()>(module, "LoaderTestCount");
    const auto word = exportOf<const char* (*)(int)>(module, "LoaderTestWord");
    const auto greeting = exportOf<const char* (*)()>(module, "LoaderTestGreeting");
    const auto upper = exportOf<wchar_t (*)(wchar_t)>(module, "LoaderTestUpper");
    const auto caught = exportOf<int (*)(int)>(module, "LoaderTestCatch");
    ASSERT_TRUE(add && count && word && greeting && upper && caught);
    EXPECT_EQ(add(2, 3), 5);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(count(), 2);
    EXPECT_STREQ(word(2), "gamma");
    EXPECT_STREQ(greeting(), "hello from the image");
    EXPECT_EQ(upper(L'q'), L'Q');
    EXPECT_EQ(caught(41), 42) << "exceptions unwind inside the mapped image";
}

} // namespace

TEST(MemoryLoader, MapsAndRunsAtThePreferredBase)
{
    const ktByteBuffer image = imageOf(L"loadertest");
    ktMemoryModule* module = loadLibraryFromMemory(image.data(), image.size());
    expectWorks(module);
    freeMemoryLibrary(module);
}

TEST(MemoryLoader, RelocatesWhenThePreferredBaseIsTaken)
{
    const ktByteBuffer image = imageOf(L"loadertest");
    void* taken = VirtualAlloc(reinterpret_cast<void*>(static_cast<std::uintptr_t>(preferredBase(image))), 0x10000,
                               MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_NE(taken, nullptr);
    for (int round = 0; round < 2; ++round) {
        ktMemoryModule* module = loadLibraryFromMemory(image.data(), image.size());
        expectWorks(module);
        int detached = 0;
        exportOf<void (*)(int*)>(module, "LoaderTestWatchDetach")(&detached);
        freeMemoryLibrary(module);
        EXPECT_EQ(detached, 1) << "freeing detaches the library once";
    }
    VirtualFree(taken, 0, MEM_RELEASE);
}

TEST(MemoryLoader, FindsExportsByNameWithoutCase)
{
    const ktByteBuffer image = imageOf(L"loadertest");
    ktMemoryModule* module = loadLibraryFromMemory(image.data(), image.size());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(getMemoryProcAddress(module, "loadertestadd"), getMemoryProcAddress(module, "LoaderTestAdd"));
    EXPECT_EQ(getMemoryProcAddress(module, "NoSuchExport"), nullptr);
    EXPECT_EQ(getMemoryProcAddress(module, ""), nullptr);
    freeMemoryLibrary(module);
    freeMemoryLibrary(nullptr);
}

TEST(MemoryLoader, RefusesALibraryWhoseEntryRefusesToAttach)
{
    const ktByteBuffer image = imageOf(L"loadertest_refuse");
    EXPECT_EQ(loadLibraryFromMemory(image.data(), image.size()), nullptr);
}

TEST(MemoryLoader, MapsALibraryWithoutEntryPoint)
{
    ktByteBuffer image = imageOf(L"loadertest");
    headersOf(image)->OptionalHeader.AddressOfEntryPoint = 0;
    ktMemoryModule* module = loadLibraryFromMemory(image.data(), image.size());
    ASSERT_NE(module, nullptr);
    // Nothing ran the library's start-up code, but plain code works.
    EXPECT_EQ(exportOf<int (*)(int, int)>(module, "LoaderTestAdd")(20, 22), 42);
    EXPECT_EQ(exportOf<int (*)()>(module, "LoaderTestAttachCount")(), 0);
    freeMemoryLibrary(module);
}

TEST(MemoryLoader, RefusesAMissingImportAndReleasesEverything)
{
    ktByteBuffer image = imageOf(L"loadertest");
    const char wanted[] = "USER32.dll";
    auto* at = static_cast<std::uint8_t*>(nullptr);
    for (std::size_t i = 0; i + sizeof wanted <= image.size() && !at; ++i)
        if (_strnicmp(reinterpret_cast<const char*>(image.data() + i), wanted, sizeof wanted) == 0)
            at = image.data() + i;
    ASSERT_NE(at, nullptr) << "the library imports from user32";
    std::memcpy(at, "NOSUCH.dll", sizeof wanted);

    MEMORYSTATUSEX before{sizeof before};
    GlobalMemoryStatusEx(&before);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(loadLibraryFromMemory(image.data(), image.size()), nullptr);
    MEMORYSTATUSEX after{sizeof after};
    GlobalMemoryStatusEx(&after);
    // Fifty leaked images would take several megabytes of address space.
    EXPECT_LT(static_cast<std::int64_t>(before.ullAvailVirtual) - static_cast<std::int64_t>(after.ullAvailVirtual),
              2 * 1024 * 1024);
    EXPECT_EQ(GetModuleHandleW(L"NOSUCH.dll"), nullptr);
}

TEST(MemoryLoader, RefusesDamagedImages)
{
    const ktByteBuffer good = imageOf(L"loadertest");
    const auto damaged = [&](auto change) {
        ktByteBuffer image = good;
        change(image);
        return loadLibraryFromMemory(image.data(), image.size()) == nullptr;
    };
    EXPECT_TRUE(damaged([](ktByteBuffer& image) { image[0] = 'X'; })) << "MZ signature";
    EXPECT_TRUE(damaged([](ktByteBuffer& image) { headersOf(image)->Signature = 0x4551; })) << "PE signature";
    EXPECT_TRUE(
        damaged([](ktByteBuffer& image) { reinterpret_cast<IMAGE_DOS_HEADER*>(image.data())->e_lfanew = 0x7FFFFFF0; }));
    EXPECT_TRUE(damaged([](ktByteBuffer& image) { image.resize(image.size() / 2); })) << "truncated";
    EXPECT_TRUE(damaged([](ktByteBuffer& image) { image.resize(200); })) << "headers only in part";
    EXPECT_TRUE(damaged([](ktByteBuffer& image) {
        IMAGE_SECTION_HEADER* first = IMAGE_FIRST_SECTION(headersOf(image));
        first->PointerToRawData = 0x7FFFFF00;
    })) << "section data outside the file";
    EXPECT_TRUE(damaged([](ktByteBuffer& image) {
        auto& reloc = headersOf(image)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        reloc.VirtualAddress = 0x7FFFFF00;
    })) << "imports outside the image";
    EXPECT_EQ(loadLibraryFromMemory(nullptr, 0), nullptr);
}

TEST(MemoryLoader, RunsARealLibraryAtAnotherAddressAgainAndAgain)
{
    const ktByteBuffer image = imageOf(L"encoder_image");
    const ktWString folder = tempFilePath(L"kestra-loader-encoder");
    CreateDirectoryW(folder.c_str(), nullptr);
    // One second of silence, 16-bit mono at 44.1 kHz.
    ktByteBuffer wave(44 + 88200, 0);
    const std::uint32_t header[] = {0x46464952, 36 + 88200, 0x45564157, 0x20746D66, 16,   0x00010001,
                                    44100,      88200,      0x00100002, 0x61746164, 88200};
    std::memcpy(wave.data(), header, sizeof header);
    const ktWString input = combinePath(folder, L"in.wav"), output = combinePath(folder, L"out.mp3");
    ASSERT_TRUE(writeWholeFile(input, wave.data(), static_cast<std::uint32_t>(wave.size())));

    void* taken = VirtualAlloc(reinterpret_cast<void*>(static_cast<std::uintptr_t>(preferredBase(image))), 0x10000,
                               MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_NE(taken, nullptr);
    for (int round = 0; round < 2; ++round) {
        DeleteFileW(output.c_str());
        ktMemoryModule* module = loadLibraryFromMemory(image.data(), image.size());
        ASSERT_NE(module, nullptr) << round;
        const auto encoderMain = exportOf<int(__cdecl*)(int, char**)>(module, "main");
        ASSERT_NE(encoderMain, nullptr);
        char program[] = "lame.dll", quiet[] = "--quiet";
        ktString in = wideToAnsi(input.c_str()), out = wideToAnsi(output.c_str());
        char* argv[] = {program, quiet, in.data(), out.data()};
        EXPECT_EQ(encoderMain(4, argv), 0) << round;
        freeMemoryLibrary(module);
        ktByteBuffer mp3;
        ASSERT_TRUE(readWholeFile(output, mp3)) << round;
        EXPECT_GT(mp3.size(), 1000u);
    }
    VirtualFree(taken, 0, MEM_RELEASE);
    DeleteFileW(input.c_str());
    DeleteFileW(output.c_str());
    RemoveDirectoryW(folder.c_str());
}
