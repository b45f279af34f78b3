#include <windows.h>

#include "client/base/loader/memorymodule.h"

#include <cstdint>
#include <cstring>
#include <new>

struct ktMemoryModule {
    IMAGE_NT_HEADERS32* headers = nullptr;
    unsigned char* imageBase = nullptr;
    HMODULE* importLibraries = nullptr;
    int importLibraryCount = 0;
    int attached = 0;
};

namespace {

using DllEntry = BOOL(WINAPI*)(HINSTANCE, DWORD, void*);

std::uint32_t imageSize(const ktMemoryModule& module)
{
    return module.headers->OptionalHeader.SizeOfImage;
}

// True when [rva, rva + length) lies inside the mapped image.
bool insideImage(const ktMemoryModule& module, std::uint32_t rva, std::uint32_t length)
{
    const std::uint32_t size = imageSize(module);
    return rva <= size && length <= size - rva;
}

// A zero-terminated name that ends inside the image.
const char* imageName(const ktMemoryModule& module, std::uint32_t rva)
{
    if (!insideImage(module, rva, 1))
        return nullptr;
    const char* name = reinterpret_cast<const char*>(module.imageBase + rva);
    return std::memchr(name, 0, imageSize(module) - rva) ? name : nullptr;
}

IMAGE_SECTION_HEADER* sectionTable(IMAGE_NT_HEADERS32* headers)
{
    return IMAGE_FIRST_SECTION(headers);
}

// The source image's headers, checked against the bytes given.
const IMAGE_NT_HEADERS32* checkedHeaders(const unsigned char* image, std::size_t size)
{
    if (size < sizeof(IMAGE_DOS_HEADER))
        return nullptr;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew < 0 || size < sizeof(IMAGE_NT_HEADERS32) ||
        static_cast<std::size_t>(dos->e_lfanew) > size - sizeof(IMAGE_NT_HEADERS32))
        return nullptr;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(image + dos->e_lfanew);
    const IMAGE_OPTIONAL_HEADER32& optional = nt->OptionalHeader;
    if (nt->Signature != IMAGE_NT_SIGNATURE || nt->FileHeader.Machine != IMAGE_FILE_MACHINE_I386 ||
        optional.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC || optional.SizeOfImage == 0 ||
        optional.SectionAlignment == 0 || optional.SizeOfHeaders > size ||
        optional.SizeOfHeaders > optional.SizeOfImage ||
        optional.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_BASERELOC)
        return nullptr;
    const std::size_t tableStart = static_cast<std::size_t>(dos->e_lfanew) +
                                   offsetof(IMAGE_NT_HEADERS32, OptionalHeader) + nt->FileHeader.SizeOfOptionalHeader;
    const std::size_t tableEnd = tableStart + nt->FileHeader.NumberOfSections * sizeof(IMAGE_SECTION_HEADER);
    if (tableEnd > optional.SizeOfHeaders)
        return nullptr;
    const auto* sections = reinterpret_cast<const IMAGE_SECTION_HEADER*>(image + tableStart);
    for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
        const IMAGE_SECTION_HEADER& s = sections[i];
        const std::uint64_t mapped = s.SizeOfRawData ? s.SizeOfRawData : optional.SectionAlignment;
        if (s.VirtualAddress + mapped > optional.SizeOfImage ||
            (s.SizeOfRawData && std::uint64_t{s.PointerToRawData} + s.SizeOfRawData > size))
            return nullptr;
    }
    return nt;
}

bool relocate(ktMemoryModule& module, std::uint32_t delta)
{
    const IMAGE_DATA_DIRECTORY& directory =
        module.headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC];
    if (directory.Size == 0)
        return true;
    if (!insideImage(module, directory.VirtualAddress, directory.Size))
        return false;
    std::uint32_t offset = 0;
    while (offset + sizeof(IMAGE_BASE_RELOCATION) <= directory.Size) {
        const auto* block =
            reinterpret_cast<const IMAGE_BASE_RELOCATION*>(module.imageBase + directory.VirtualAddress + offset);
        if (block->VirtualAddress == 0)
            break;
        if (block->SizeOfBlock < sizeof(IMAGE_BASE_RELOCATION) || block->SizeOfBlock > directory.Size - offset)
            return false;
        const auto* entries = reinterpret_cast<const std::uint16_t*>(block + 1);
        const std::uint32_t count = (block->SizeOfBlock - sizeof(IMAGE_BASE_RELOCATION)) / 2;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t type = entries[i] >> 12;
            const std::uint32_t target = block->VirtualAddress + (entries[i] & 0xFFF);
            if (type != IMAGE_REL_BASED_HIGHLOW)
                continue;
            if (!insideImage(module, target, 4))
                return false;
            std::uint32_t value;
            std::memcpy(&value, module.imageBase + target, 4);
            value += delta;
            std::memcpy(module.imageBase + target, &value, 4);
        }
        offset += block->SizeOfBlock;
    }
    return true;
}

bool addImportLibrary(ktMemoryModule& module, HMODULE library)
{
    auto* grown = static_cast<HMODULE*>(
        HeapAlloc(GetProcessHeap(), 0, sizeof(HMODULE) * (static_cast<std::size_t>(module.importLibraryCount) + 1)));
    if (!grown)
        return false;
    if (module.importLibraryCount)
        std::memcpy(grown, module.importLibraries, sizeof(HMODULE) * module.importLibraryCount);
    HeapFree(GetProcessHeap(), 0, module.importLibraries);
    module.importLibraries = grown;
    module.importLibraries[module.importLibraryCount++] = library;
    return true;
}

bool resolveImports(ktMemoryModule& module)
{
    const IMAGE_DATA_DIRECTORY& directory = module.headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.Size == 0)
        return true;
    for (std::uint32_t at = directory.VirtualAddress;; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        if (!insideImage(module, at, sizeof(IMAGE_IMPORT_DESCRIPTOR)))
            return false;
        const auto* descriptor = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(module.imageBase + at);
        if (descriptor->Name == 0)
            return true;
        const char* libraryName = imageName(module, descriptor->Name);
        if (!libraryName)
            return false;
        const HMODULE library = LoadLibraryA(libraryName);
        if (!library)
            return false;
        if (!addImportLibrary(module, library)) {
            FreeLibrary(library);
            return false;
        }
        const std::uint32_t names =
            descriptor->OriginalFirstThunk ? descriptor->OriginalFirstThunk : descriptor->FirstThunk;
        for (std::uint32_t i = 0;; ++i) {
            const std::uint32_t nameSlot = names + i * 4;
            const std::uint32_t addressSlot = descriptor->FirstThunk + i * 4;
            if (!insideImage(module, nameSlot, 4) || !insideImage(module, addressSlot, 4))
                return false;
            std::uint32_t entry;
            std::memcpy(&entry, module.imageBase + nameSlot, 4);
            if (entry == 0)
                break;
            FARPROC function = nullptr;
            if (entry & IMAGE_ORDINAL_FLAG32) {
                function = GetProcAddress(library, MAKEINTRESOURCEA(entry & 0xFFFF));
            } else {
                const char* functionName = imageName(module, entry + 2);
                if (!functionName)
                    return false;
                function = GetProcAddress(library, functionName);
            }
            if (!function)
                return false;
            const auto address = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(function));
            std::memcpy(module.imageBase + addressSlot, &address, 4);
        }
    }
}

DWORD protectionOf(DWORD characteristics)
{
    // Indexed by execute, read, write.
    static constexpr DWORD table[2][2][2] = {
        {{PAGE_NOACCESS, PAGE_WRITECOPY}, {PAGE_READONLY, PAGE_READWRITE}},
        {{PAGE_EXECUTE, PAGE_EXECUTE_WRITECOPY}, {PAGE_EXECUTE_READ, PAGE_EXECUTE_READWRITE}},
    };
    const bool execute = characteristics & IMAGE_SCN_MEM_EXECUTE;
    const bool read = characteristics & IMAGE_SCN_MEM_READ;
    const bool write = characteristics & IMAGE_SCN_MEM_WRITE;
    DWORD protection = table[execute][read][write];
    if (characteristics & IMAGE_SCN_MEM_NOT_CACHED)
        protection |= PAGE_NOCACHE;
    return protection;
}

void protectSections(ktMemoryModule& module)
{
    IMAGE_SECTION_HEADER* section = sectionTable(module.headers);
    const IMAGE_OPTIONAL_HEADER32& optional = module.headers->OptionalHeader;
    for (int i = 0; i < module.headers->FileHeader.NumberOfSections; ++i, ++section) {
        // The mapped address was kept in the no longer needed virtual-size field.
        void* address = reinterpret_cast<void*>(static_cast<std::uintptr_t>(section->Misc.PhysicalAddress));
        if (section->Characteristics & IMAGE_SCN_MEM_DISCARDABLE) {
            if (section->SizeOfRawData)
                VirtualFree(address, section->SizeOfRawData, MEM_DECOMMIT);
            continue;
        }
        DWORD size = section->SizeOfRawData;
        if (size == 0) {
            if (section->Characteristics & IMAGE_SCN_CNT_INITIALIZED_DATA)
                size = optional.SizeOfInitializedData;
            else if (section->Characteristics & IMAGE_SCN_CNT_UNINITIALIZED_DATA)
                size = optional.SizeOfUninitializedData;
        }
        if (size == 0)
            continue;
        DWORD previous = 0;
        VirtualProtect(address, size, protectionOf(section->Characteristics), &previous);
    }
}

} // namespace

ktMemoryModule* loadLibraryFromMemory(const void* image, std::size_t size)
{
    const auto* source = static_cast<const unsigned char*>(image);
    const IMAGE_NT_HEADERS32* sourceHeaders = source ? checkedHeaders(source, size) : nullptr;
    if (!sourceHeaders)
        return nullptr;
    const IMAGE_OPTIONAL_HEADER32& sourceOptional = sourceHeaders->OptionalHeader;

    auto* base = static_cast<unsigned char*>(
        VirtualAlloc(reinterpret_cast<void*>(static_cast<std::uintptr_t>(sourceOptional.ImageBase)),
                     sourceOptional.SizeOfImage, MEM_RESERVE, PAGE_READWRITE));
    if (!base)
        base =
            static_cast<unsigned char*>(VirtualAlloc(nullptr, sourceOptional.SizeOfImage, MEM_RESERVE, PAGE_READWRITE));
    if (!base)
        return nullptr;
    void* record = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(ktMemoryModule));
    if (!record) {
        VirtualFree(base, 0, MEM_RELEASE);
        return nullptr;
    }
    auto* module = new (record) ktMemoryModule;
    module->imageBase = base;
    if (!VirtualAlloc(base, sourceOptional.SizeOfImage, MEM_COMMIT, PAGE_READWRITE)) {
        freeMemoryLibrary(module);
        return nullptr;
    }

    std::memcpy(base, source, sourceOptional.SizeOfHeaders);
    module->headers =
        reinterpret_cast<IMAGE_NT_HEADERS32*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(source)->e_lfanew);
    module->headers->OptionalHeader.ImageBase = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(base));

    IMAGE_SECTION_HEADER* section = sectionTable(module->headers);
    for (int i = 0; i < module->headers->FileHeader.NumberOfSections; ++i, ++section) {
        unsigned char* address = base + section->VirtualAddress;
        if (section->SizeOfRawData)
            std::memcpy(address, source + section->PointerToRawData, section->SizeOfRawData);
        section->Misc.PhysicalAddress = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(address));
    }

    const std::uint32_t delta =
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(base)) - sourceOptional.ImageBase;
    if ((delta != 0 && !relocate(*module, delta)) || !resolveImports(*module)) {
        freeMemoryLibrary(module);
        return nullptr;
    }
    protectSections(*module);

    if (const std::uint32_t entry = module->headers->OptionalHeader.AddressOfEntryPoint) {
        if (!insideImage(*module, entry, 1)) {
            freeMemoryLibrary(module);
            return nullptr;
        }
        const auto dllEntry = reinterpret_cast<DllEntry>(base + entry);
        if (!dllEntry(reinterpret_cast<HINSTANCE>(base), DLL_PROCESS_ATTACH, nullptr)) {
            freeMemoryLibrary(module);
            return nullptr;
        }
        module->attached = 1;
    }
    return module;
}

void* getMemoryProcAddress(ktMemoryModule* module, const char* name)
{
    if (!module || !name)
        return nullptr;
    const IMAGE_OPTIONAL_HEADER32& optional = module->headers->OptionalHeader;
    if (optional.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_EXPORT)
        return nullptr;
    const IMAGE_DATA_DIRECTORY& directory = optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (directory.Size == 0 || !insideImage(*module, directory.VirtualAddress, sizeof(IMAGE_EXPORT_DIRECTORY)))
        return nullptr;
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(module->imageBase + directory.VirtualAddress);
    if (exports->NumberOfNames == 0 || exports->NumberOfFunctions == 0 ||
        !insideImage(*module, exports->AddressOfNames, exports->NumberOfNames * 4) ||
        !insideImage(*module, exports->AddressOfNameOrdinals, exports->NumberOfNames * 2) ||
        !insideImage(*module, exports->AddressOfFunctions, exports->NumberOfFunctions * 4))
        return nullptr;
    const auto* names = reinterpret_cast<const std::uint32_t*>(module->imageBase + exports->AddressOfNames);
    const auto* ordinals = reinterpret_cast<const std::uint16_t*>(module->imageBase + exports->AddressOfNameOrdinals);
    const auto* functions = reinterpret_cast<const std::uint32_t*>(module->imageBase + exports->AddressOfFunctions);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        const char* exported = imageName(*module, names[i]);
        if (!exported || _stricmp(exported, name) != 0)
            continue;
        const std::uint16_t index = ordinals[i];
        if (index >= exports->NumberOfFunctions)
            return nullptr;
        return module->imageBase + functions[index];
    }
    return nullptr;
}

void freeMemoryLibrary(ktMemoryModule* module)
{
    if (!module)
        return;
    if (module->attached) {
        const auto dllEntry =
            reinterpret_cast<DllEntry>(module->imageBase + module->headers->OptionalHeader.AddressOfEntryPoint);
        dllEntry(reinterpret_cast<HINSTANCE>(module->imageBase), DLL_PROCESS_DETACH, nullptr);
        module->attached = 0;
    }
    for (int i = 0; i < module->importLibraryCount; ++i)
        FreeLibrary(module->importLibraries[i]);
    if (module->importLibraries)
        HeapFree(GetProcessHeap(), 0, module->importLibraries);
    VirtualFree(module->imageBase, 0, MEM_RELEASE);
    module->~ktMemoryModule();
    HeapFree(GetProcessHeap(), 0, module);
}
