#include "client/ui/behaviors/behaviors.h"

#include "client/ui/engine/adapter.h"
#include "client/ui/engine/registry.h"

#include <cwchar>
#include <cwctype>

namespace {

ktWString attributeText(HELEMENT element, const char* name)
{
    const wchar_t* value = elementAttribute(element, name);
    return value ? ktWString(value) : ktWString();
}

void readIconAttributes(HELEMENT element, ktWString& res, ktWString& type)
{
    ktHeldElement held(element);
    res = attributeText(element, "res");
    type = attributeText(element, "type");
}

// The number that "res" spells: white space and one sign skipped, decimal digits up to the first other character.
WORD resourceNumber(const ktWString& res)
{
    return static_cast<WORD>(std::wcstol(res.c_str(), nullptr, 10) & 0xFFFF);
}

// Only a bare file name is looked for, and only in the system folder: a page must not make the client load a
// library from anywhere else.
HMODULE systemModule(const ktWString& name, bool& loadedHere)
{
    loadedHere = false;
    if (name.empty() || name.find_first_of(L"\\/:") != ktWString::npos || name == L"." || name == L"..")
        return nullptr;
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return nullptr;
    ktWString path(folder, length);
    path += L'\\';
    path += name;
    if (HMODULE module = GetModuleHandleW(path.c_str()))
        return module;
    HMODULE module = LoadLibraryW(path.c_str());
    loadedHere = module != nullptr;
    return module;
}

} // namespace

ktExeResBehavior::ktExeResBehavior() : htmlBehavior("exe_res", kHtmlGroupDraw) {}

ktExeResBehavior::~ktExeResBehavior()
{
    for (auto& entry : m_iconCache)
        DestroyIcon(entry.second);
    for (HMODULE module : m_loadedModules)
        FreeLibrary(module);
}

HICON ktExeResBehavior::cachedIcon(const ktWString& key) const
{
    const auto found = m_iconCache.find(key);
    return found == m_iconCache.end() ? nullptr : found->second;
}

void ktExeResBehavior::attached(HELEMENT element)
{
    ktWString res;
    ktWString type;
    readIconAttributes(element, res, type);
    if (res.empty())
        return;
    if (type == L"icon")
        loadOwnIcon(res);
    else if (type == L"module_icon")
        loadModuleIcon(element, res);
}

void ktExeResBehavior::loadOwnIcon(const ktWString& res)
{
    if (m_iconCache.count(res))
        return;
    if (HICON icon = LoadIconW(GetModuleHandleW(nullptr), res.c_str()))
        m_iconCache.emplace(res, icon);
}

ktWString ktExeResBehavior::loadModuleIcon(HELEMENT element, const ktWString& res)
{
    ktHeldElement held(element);
    const wchar_t* module = elementAttribute(element, "module");
    if (!module)
        return {};
    const ktWString moduleName(module);
    const bool numeric = elementAttribute(element, "int_res") != nullptr;
    bool loadedHere = false;
    HMODULE handle = systemModule(moduleName, loadedHere);
    if (!handle)
        return {};
    if (loadedHere)
        m_loadedModules.push_back(handle);
    HICON icon = numeric ? LoadIconW(handle, MAKEINTRESOURCEW(resourceNumber(res))) : LoadIconW(handle, res.c_str());
    if (!icon)
        return {};
    ktWString key = moduleName + L"," + res;
    m_iconCache[key] = icon;
    return key;
}

bool ktExeResBehavior::onDraw(HELEMENT element, UINT layer, HDC dc, const RECT& area)
{
    if (layer != kDrawContent)
        return false;
    ktWString res;
    ktWString type;
    readIconAttributes(element, res, type);
    if (res.empty())
        return false;
    HICON icon = nullptr;
    if (type == L"icon") {
        loadOwnIcon(res);
        icon = cachedIcon(res);
    } else if (type == L"module_icon") {
        const ktWString key = loadModuleIcon(element, res);
        icon = key.empty() ? nullptr : cachedIcon(key);
        // A system without that module or icon (Wine has no netshell.dll) shows the program's own picture, which
        // the element names in "fallback".
        if (!icon) {
            ktWString fallback;
            {
                ktHeldElement held(element);
                fallback = attributeText(element, "fallback");
            }
            if (!fallback.empty()) {
                loadOwnIcon(fallback);
                icon = cachedIcon(fallback);
            }
        }
    }
    if (icon)
        DrawIconEx(dc, area.left, area.top, icon, area.right - area.left, area.bottom - area.top, 0, nullptr,
                   DI_NORMAL);
    return true;
}
