#include <windows.h>

#include <d3d9.h>

#include "prog/_launcher/script/screenModes.h"

#include "platform/win/handles.h"
#include "prog/_launcher/appWnd/elementLookup.h"
#include "prog/_launcher/appWnd/guiTasks.h"
#include "prog/_launcher/textConv.h"

#include <set>
#include <utility>

namespace launcher {

namespace {

constexpr const char* kFixedModes[] = {"640 x 480",  "800 x 600",   "1024 x 768",  "1280 x 800",
                                       "1280 x 960", "1280 x 1024", "1400 x 1050", "1600 x 1200"};

std::string modeText(unsigned width, unsigned height)
{
    return std::to_string(width) + " x " + std::to_string(height);
}

std::string g_defaultResolution;

} // namespace

bool isWideMode(unsigned width, unsigned height)
{
    // In whole numbers, so that an exact 7:5 is wide whatever precision the floating-point unit keeps.
    return 5ull * width >= 7ull * height;
}

ScreenModes listScreenModes()
{
    ScreenModes modes;
    using Create = IDirect3D9*(WINAPI*)(UINT);
    const UniqueModule library(LoadLibraryW(L"d3d9.dll"));
    const auto create = library ? reinterpret_cast<Create>(GetProcAddress(library.get(), "Direct3DCreate9")) : nullptr;
    IDirect3D9* d3d = create ? create(D3D_SDK_VERSION) : nullptr;
    if (d3d) {
        std::set<std::pair<unsigned, unsigned>> taken;
        const UINT count = d3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8);
        for (UINT i = 0; i < count; ++i) {
            D3DDISPLAYMODE mode{};
            if (FAILED(d3d->EnumAdapterModes(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8, i, &mode)))
                continue;
            if (mode.Width < 800 || mode.Height < 600 || !taken.insert({mode.Width, mode.Height}).second)
                continue;
            const bool wide = isWideMode(mode.Width, mode.Height);
            (wide ? modes.wide : modes.standard).push_back(modeText(mode.Width, mode.Height));
        }
        d3d->Release();
    } else {
        modes.standard.assign(std::begin(kFixedModes), std::end(kFixedModes));
    }
    if (modes.standard.empty())
        modes.standard.push_back("640 x 480");
    return modes;
}

std::string screenModesHtml(const ScreenModes& modes)
{
    std::string html;
    auto option = [&](const std::string& mode) { html += "<option value=\"" + mode + "\">" + mode + "</option>"; };
    for (const std::string& mode : modes.standard)
        option(mode);
    html += "<br>";
    for (const std::string& mode : modes.wide)
        option(mode);
    return html;
}

void getVideoModes(const char* selectId)
{
    const std::string html = screenModesHtml(listScreenModes());
    const HELEMENT select = findElementById(selectId);
    if (!select)
        return;
    HELEMENT popup = nullptr;
    UINT count = 0;
    HTMLayoutGetChildrenCount(select, &count);
    for (UINT i = 0; i < count && !popup; ++i) {
        HELEMENT child = nullptr;
        if (HTMLayoutGetNthChild(select, i, &child) == HLDOM_OK && _stricmp(tagOf(child).c_str(), "popup") == 0)
            popup = child;
    }
    if (!popup)
        return;
    queueSetHtml(popup, ansiToUtf8(html));
    queueAttachBehavior(select);
    const std::wstring width = styleOf(select, "width");
    if (!width.empty())
        queueSetAttribute(popup, "width", width);
}

const char* getDefResolution()
{
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    g_defaultResolution = EnumDisplaySettingsA(nullptr, ENUM_REGISTRY_SETTINGS, &mode)
                              ? modeText(mode.dmPelsWidth, mode.dmPelsHeight)
                              : "1024 x 768";
    return g_defaultResolution.c_str();
}

} // namespace launcher
