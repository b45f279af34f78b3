#include "tests/programs/htmlview/memload.h"

#include <cstring>

struct MappedImage {
    BYTE* base;
    IMAGE_NT_HEADERS32* nt;
    bool attached;
};

namespace {

using DllEntry = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);

bool relocate(BYTE* base, IMAGE_NT_HEADERS32* nt)
{
    const DWORD delta = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(base) - nt->OptionalHeader.ImageBase);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC];
    if (delta == 0)
        return true;
    if (dir.Size == 0)
        return false;
    auto* block = reinterpret_cast<IMAGE_BASE_RELOCATION*>(base + dir.VirtualAddress);
    const BYTE* end = base + dir.VirtualAddress + dir.Size;
    while (reinterpret_cast<BYTE*>(block) < end && block->SizeOfBlock) {
        const WORD* entries = reinterpret_cast<WORD*>(block + 1);
        const DWORD count = (block->SizeOfBlock - sizeof(IMAGE_BASE_RELOCATION)) / sizeof(WORD);
        for (DWORD i = 0; i < count; ++i) {
            const int type = entries[i] >> 12;
            if (type == IMAGE_REL_BASED_HIGHLOW) {
                auto* target = reinterpret_cast<DWORD*>(base + block->VirtualAddress + (entries[i] & 0xFFF));
                *target += delta;
            }
        }
        block = reinterpret_cast<IMAGE_BASE_RELOCATION*>(reinterpret_cast<BYTE*>(block) + block->SizeOfBlock);
    }
    return true;
}

bool resolveImports(BYTE* base, IMAGE_NT_HEADERS32* nt)
{
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.Size == 0)
        return true;
    for (auto* desc = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); desc->Name; ++desc) {
        HMODULE module = LoadLibraryA(reinterpret_cast<const char*>(base + desc->Name));
        if (!module)
            return false;
        auto* thunk = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + desc->FirstThunk);
        auto* lookup = reinterpret_cast<IMAGE_THUNK_DATA32*>(
            base + (desc->OriginalFirstThunk ? desc->OriginalFirstThunk : desc->FirstThunk));
        for (; lookup->u1.AddressOfData; ++lookup, ++thunk) {
            FARPROC proc;
            if (IMAGE_SNAP_BY_ORDINAL32(lookup->u1.Ordinal))
                proc = GetProcAddress(module, reinterpret_cast<LPCSTR>(IMAGE_ORDINAL32(lookup->u1.Ordinal)));
            else
                proc = GetProcAddress(module,
                                      reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + lookup->u1.AddressOfData)->Name);
            if (!proc)
                return false;
            thunk->u1.Function = reinterpret_cast<DWORD>(proc);
        }
    }
    return true;
}

} // namespace

MappedImage* mapImage(const std::string& bytes)
{
    if (bytes.size() < sizeof(IMAGE_DOS_HEADER))
        return nullptr;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
    if (dos->e_magic != IMAGE_DOS_SIGNATURE ||
        static_cast<size_t>(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS32) > bytes.size())
        return nullptr;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(bytes.data() + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE)
        return nullptr;
    BYTE* base = static_cast<BYTE*>(
        VirtualAlloc(nullptr, nt->OptionalHeader.SizeOfImage, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE));
    if (!base)
        return nullptr;
    std::memcpy(base, bytes.data(), nt->OptionalHeader.SizeOfHeaders);
    const auto* section = IMAGE_FIRST_SECTION(nt);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
        if (section->SizeOfRawData && section->PointerToRawData + section->SizeOfRawData <= bytes.size())
            std::memcpy(base + section->VirtualAddress, bytes.data() + section->PointerToRawData,
                        section->SizeOfRawData);
    }
    auto* image = new MappedImage{base, reinterpret_cast<IMAGE_NT_HEADERS32*>(base + dos->e_lfanew), false};
    if (!relocate(base, image->nt) || !resolveImports(base, image->nt)) {
        unmapImage(image);
        return nullptr;
    }
    auto entry = reinterpret_cast<DllEntry>(base + image->nt->OptionalHeader.AddressOfEntryPoint);
    if (!entry(reinterpret_cast<HINSTANCE>(base), DLL_PROCESS_ATTACH, nullptr)) {
        unmapImage(image);
        return nullptr;
    }
    image->attached = true;
    return image;
}

void* mappedExport(MappedImage* image, const char* name)
{
    const IMAGE_DATA_DIRECTORY& dir = image->nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (!dir.Size)
        return nullptr;
    BYTE* base = image->base;
    const auto* exports = reinterpret_cast<IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    const auto* names = reinterpret_cast<DWORD*>(base + exports->AddressOfNames);
    const auto* ordinals = reinterpret_cast<WORD*>(base + exports->AddressOfNameOrdinals);
    const auto* functions = reinterpret_cast<DWORD*>(base + exports->AddressOfFunctions);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        if (lstrcmpiA(reinterpret_cast<const char*>(base + names[i]), name) == 0)
            return base + functions[ordinals[i]];
    return nullptr;
}

void unmapImage(MappedImage* image)
{
    if (!image)
        return;
    if (image->attached) {
        auto entry = reinterpret_cast<DllEntry>(image->base + image->nt->OptionalHeader.AddressOfEntryPoint);
        entry(reinterpret_cast<HINSTANCE>(image->base), DLL_PROCESS_DETACH, nullptr);
    }
    VirtualFree(image->base, 0, MEM_RELEASE);
    delete image;
}
