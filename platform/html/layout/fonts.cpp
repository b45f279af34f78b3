#include "platform/html/layout/fonts.h"

#include "platform/html/style/values.h"

#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>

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
    std::unordered_map<unsigned long long, int> advances; // by font and character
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

namespace {

unsigned long long advanceKey(HFONT font, wchar_t c)
{
    return (static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(font)) << 16) | c;
}

// How far the system moves the pen past a character (or a surrogate pair) when it draws it. Text is drawn with
// these advances, so that it lands where the layout measured it: some systems report text extents from the outline
// but draw small sizes with the hinted bitmap's advances, a few pixels apart over a line.
int advanceOf(HFONT font, const wchar_t* c, size_t units)
{
    FontStore& s = store();
    const bool single = units == 1;
    if (single) {
        auto found = s.advances.find(advanceKey(font, *c));
        if (found != s.advances.end())
            return found->second;
    }
    HDC dc = measureDC();
    if (s.selected != font) {
        SelectObject(dc, font);
        s.selected = font;
    }
    int advance = -1;
    if (single) {
        GLYPHMETRICS metrics{};
        const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
        if (GetGlyphOutlineW(dc, *c, GGO_BITMAP, &metrics, 0, nullptr, &identity) != GDI_ERROR)
            advance = metrics.gmCellIncX;
    }
    if (advance < 0) {
        SIZE size{};
        GetTextExtentPoint32W(dc, c, static_cast<int>(units), &size);
        advance = size.cx;
    }
    if (single) {
        if (s.advances.size() > 200000)
            s.advances.clear();
        s.advances.emplace(advanceKey(font, *c), advance);
    }
    return advance;
}

size_t unitsAt(std::wstring_view text, size_t i)
{
    return IS_HIGH_SURROGATE(text[i]) && i + 1 < text.size() ? 2 : 1;
}

int measure(const FontInfo& font, std::wstring_view text)
{
    int total = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t units = unitsAt(text, i);
        total += advanceOf(font.font, text.data() + i, units);
        i += units;
    }
    return total;
}

} // namespace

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
    SelectObject(dc, old);
    store().selected = nullptr;
    info.spaceWidth = advanceOf(info.font, L" ", 1);
    return cache.emplace(key, info).first->second;
}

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

void textAdvances(HFONT font, std::wstring_view text, std::vector<int>& out)
{
    out.assign(text.size(), 0);
    for (size_t i = 0; i < text.size();) {
        const size_t units = unitsAt(text, i);
        out[i] = advanceOf(font, text.data() + i, units);
        i += units;
    }
}

} // namespace hl
