#include "client/ui/engine/binding.h"

#include "client/base/files/files.h"
#include "client/base/loader/memorymodule.h"

#include "platform/html/include/exports.h"
#include "platform/htmlkit/engine.h"

#include <cstddef>
#include <cstring>

namespace {

// The binding takes the engine's standard exports, in the order of its table of names.
static_assert(static_cast<int>(hl::kHtmlStandardExportCount) == kHtmlEntryCount);
constexpr const char* const* kEntryNames = hl::kHtmlExportNames;

// The entries follow the module field as one run of pointers, in the order of the names.
static_assert(sizeof(ktHtmlLayoutApi) == sizeof(void*) * (kHtmlEntryCount + 1));
static_assert(offsetof(ktHtmlLayoutApi, HTMLayoutGetElementHwnd) == sizeof(void*));
static_assert(offsetof(ktHtmlLayoutApi, HTMLayoutRender) == sizeof(void*) * kHtmlEntryCount);

ktHtmlLayoutApi g_api{};

void* lookupExport(void* module, const char* name)
{
    return getMemoryProcAddress(static_cast<ktMemoryModule*>(module), name);
}

void** entrySlot(int index)
{
    return reinterpret_cast<void**>(reinterpret_cast<char*>(&g_api) + sizeof(void*) * (index + 1));
}

} // namespace

ktHtmlLayoutApi& htmlApi()
{
    return g_api;
}

const char* htmlEntryName(int index)
{
    return index >= 0 && index < kHtmlEntryCount ? kEntryNames[index] : nullptr;
}

void* htmlEntryAddress(int index)
{
    return index >= 0 && index < kHtmlEntryCount ? *entrySlot(index) : nullptr;
}

bool loadHtmlEngine()
{
    if (g_api.module)
        return true;

    // The copy of the image goes when this function returns; the mapping keeps what it needs.
    ktByteBuffer image;
    if (!loadResourceData(L"HTMLAYOUT", image))
        return false;
    ktMemoryModule* module = loadLibraryFromMemory(image.empty() ? nullptr : image.data(), image.size());
    if (!module)
        return false;

    g_api.module = module;
    for (int i = 0; i < kHtmlEntryCount; ++i)
        *entrySlot(i) = getMemoryProcAddress(module, kEntryNames[i]);
    // The kit's standard behaviours reach the engine through a table of their own.
    htmlKitBind(lookupExport, module);
    return true;
}

void unloadHtmlEngine()
{
    if (!g_api.module)
        return;
    htmlKitUnbind();
    freeMemoryLibrary(static_cast<ktMemoryModule*>(g_api.module));
    std::memset(&g_api, 0, sizeof(g_api));
}
