#include "platform/html/layout/fonts.h"

#include "platform/html/style/values.h"

#include <cmath>
#include <map>
#include <string>
#include <tuple>

namespace hl {

namespace {

using FontKey = std::tuple<std::wstring, int, int, bool, bool, bool>;

// Widths of short pieces of text, per font: words repeat, and measuring through GDI is the costly part of layout.
struct WidthKey {
    HFONT font;
    std::wstring text;
    bool operator<(const WidthKey& o) const { return font != o.font ? font < o.font : text < o.text; }
};

// Everything the measuring keeps, in one object built on first use, so that it is torn down once and in one piece
// when the engine is unloaded or the process ends: the fonts outlive no map that names them.
struct FontStore {
    std::map<FontKey, FontInfo> fonts;
    std::map<WidthKey, int> widths;
    HDC dc = nullptr;
    HFONT selected = nullptr; // what measure() last selected into dc

    FontStore() = default;
    FontStore(const FontStore&) = delete;
    FontStore& operator=(const FontStore&) = delete;
    ~FontStore()
    {
        if (dc) {
            SelectObject(dc, GetStockObject(SYSTEM_FONT));
            DeleteDC(dc);
        }
        for (auto& [key, info] : fonts)
            DeleteObject(info.font);
    }
};

FontStore& store()
{
    static FontStore instance;
    return instance;
}

} // namespace

HDC measureDC()
{
    FontStore& s = store();
    if (!s.dc)
        s.dc = CreateCompatibleDC(nullptr);
    return s.dc;
}

const FontInfo& fontFor(const ComputedStyle& style)
{
    const int size = std::max(1, static_cast<int>(std::lround(style.fontSize)));
    const FontKey key{style.fontFamily, size, style.fontWeight, style.italic, style.underline, style.lineThrough};
    auto& cache = store().fonts;
    auto found = cache.find(key);
    if (found != cache.end())
        return found->second;
    LOGFONTW lf{};
    lf.lfHeight = -size;
    lf.lfWeight = style.fontWeight;
    lf.lfItalic = style.italic;
    lf.lfUnderline = style.underline;
    lf.lfStrikeOut = style.lineThrough;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = CLEARTYPE_QUALITY;
    lstrcpynW(lf.lfFaceName, style.fontFamily.c_str(), LF_FACESIZE);
    FontInfo info{};
    info.font = CreateFontIndirectW(&lf);
    HDC dc = measureDC();
    HGDIOBJ old = SelectObject(dc, info.font);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    info.ascent = tm.tmAscent;
    info.descent = tm.tmDescent;
    info.height = tm.tmAscent + tm.tmDescent;
    info.averageWidth = tm.tmAveCharWidth;
    SIZE space{};
    GetTextExtentPoint32W(dc, L" ", 1, &space);
    info.spaceWidth = space.cx;
    SelectObject(dc, old);
    store().selected = nullptr;
    return cache.emplace(key, info).first->second;
}

namespace {

int measure(const FontInfo& font, std::wstring_view text);

} // namespace

int textWidth(const FontInfo& font, std::wstring_view text)
{
    if (text.empty())
        return 0;
    if (text.size() > 32)
        return measure(font, text);
    auto& cache = store().widths;
    WidthKey key{font.font, std::wstring(text)};
    auto found = cache.find(key);
    if (found != cache.end())
        return found->second;
    if (cache.size() > 50000)
        cache.clear();
    const int w = measure(font, text);
    cache.emplace(std::move(key), w);
    return w;
}

namespace {

int measure(const FontInfo& font, std::wstring_view text)
{
    HDC dc = measureDC();
    FontStore& s = store();
    if (s.selected != font.font) {
        SelectObject(dc, font.font);
        s.selected = font.font;
    }
    SIZE size{};
    int total = 0;
    // GDI measures at most a few thousand characters reliably in one call.
    for (size_t start = 0; start < text.size(); start += 4096) {
        const int count = static_cast<int>(std::min<size_t>(4096, text.size() - start));
        GetTextExtentPoint32W(dc, text.data() + start, count, &size);
        total += size.cx;
    }
    return total;
}

} // namespace

} // namespace hl
