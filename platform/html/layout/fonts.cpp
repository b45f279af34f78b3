#include "platform/html/layout/fonts.h"

#include "platform/html/style/values.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>

namespace hl {

namespace {

using FontKey = std::tuple<std::wstring, int, int, bool, bool, bool>;

// A font and what was measured with it: words repeat, and measuring through GDI is the costly part of layout.
struct Entry {
    FontInfo info{};
    unsigned long long used = 0; // when fontFor last gave it
    std::unordered_map<wchar_t, int> advances;
    std::map<std::wstring, int, std::less<>> widths;
};

// At most this many fonts are held; the one used longest ago goes, with what was measured with it, when another is
// wanted. A page can name any number of sizes and families, and the process has a few thousand GDI objects at most.
constexpr size_t kMaxFonts = 96;
constexpr size_t kMaxWidthsPerFont = 8192;
constexpr size_t kMaxAdvancesPerFont = 8192;
constexpr size_t kMaxFamiliesKnown = 512;

// Everything the measuring keeps, in one object built on first use, so that it is torn down once and in one piece
// when the engine is unloaded or the process ends: the fonts outlive no map that names them.
struct FontStore {
    std::map<FontKey, std::unique_ptr<Entry>> fonts;
    std::unordered_map<HFONT, Entry*> byHandle;
    // Entries whose font went: a caller may still read the metrics it was given, until no layout or paint runs.
    std::vector<std::unique_ptr<Entry>> retired;
    std::map<std::wstring, bool, std::less<>> families; // whether the system has a family, by its name
    unsigned long long clock = 0;
    int busy = 0;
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
        for (auto& [key, entry] : fonts)
            DeleteObject(entry->info.font);
    }

    void evictOldest()
    {
        auto oldest = fonts.end();
        for (auto it = fonts.begin(); it != fonts.end(); ++it)
            if (oldest == fonts.end() || it->second->used < oldest->second->used)
                oldest = it;
        if (oldest == fonts.end())
            return;
        std::unique_ptr<Entry> entry = std::move(oldest->second);
        fonts.erase(oldest);
        byHandle.erase(entry->info.font);
        if (dc && selected == entry->info.font) {
            SelectObject(dc, GetStockObject(SYSTEM_FONT));
            selected = nullptr;
        }
        DeleteObject(entry->info.font);
        entry->info.font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        entry->advances.clear();
        entry->widths.clear();
        retired.push_back(std::move(entry));
    }
};

FontStore& store()
{
    static FontStore instance;
    return instance;
}

} // namespace

FontUse::FontUse()
{
    ++store().busy;
}

FontUse::~FontUse()
{
    FontStore& s = store();
    if (--s.busy == 0)
        s.retired.clear();
}

size_t fontsHeld()
{
    return store().fonts.size();
}

namespace {

int CALLBACK familyFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found)
{
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

} // namespace

bool familyInstalled(std::wstring_view family)
{
    if (family.empty() || family.size() >= LF_FACESIZE)
        return false;
    FontStore& s = store();
    auto known = s.families.find(family);
    if (known != s.families.end())
        return known->second;
    LOGFONTW lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    std::copy(family.begin(), family.end(), lf.lfFaceName);
    bool found = false;
    EnumFontFamiliesExW(measureDC(), &lf, familyFound, reinterpret_cast<LPARAM>(&found), 0);
    if (s.families.size() >= kMaxFamiliesKnown)
        s.families.clear();
    s.families.emplace(std::wstring(family), found);
    return found;
}

HDC measureDC()
{
    FontStore& s = store();
    if (!s.dc)
        s.dc = CreateCompatibleDC(nullptr);
    return s.dc;
}

namespace {

Entry* entryOf(HFONT font)
{
    auto& byHandle = store().byHandle;
    auto found = byHandle.find(font);
    return found == byHandle.end() ? nullptr : found->second;
}

// How far the system moves the pen past a character (or a surrogate pair) when it draws it. Text is drawn with
// these advances, so that it lands where the layout measured it: some systems report text extents from the outline
// but draw small sizes with the hinted bitmap's advances, a few pixels apart over a line.
int advanceOf(HFONT font, const wchar_t* c, size_t units)
{
    FontStore& s = store();
    const bool single = units == 1;
    Entry* entry = single ? entryOf(font) : nullptr;
    if (entry) {
        auto found = entry->advances.find(*c);
        if (found != entry->advances.end())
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
    if (entry) {
        if (entry->advances.size() >= kMaxAdvancesPerFont)
            entry->advances.clear();
        entry->advances.emplace(*c, advance);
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
    const int size = std::clamp(static_cast<int>(std::lround(style.fontSize)), 1, 2000);
    // A family the system lacks draws in the default face: it is that face's key, not one of its own.
    const bool known = style.fontFamily == kDefaultFamily || familyInstalled(style.fontFamily);
    FontKey key{known ? style.fontFamily : std::wstring(kDefaultFamily),
                size,
                style.fontWeight,
                style.italic,
                style.underline,
                style.lineThrough};
    FontStore& s = store();
    auto& cache = s.fonts;
    auto found = cache.find(key);
    if (found != cache.end()) {
        found->second->used = ++s.clock;
        return found->second->info;
    }
    while (cache.size() >= kMaxFonts)
        s.evictOldest();
    LOGFONTW lf{};
    lf.lfHeight = -size;
    lf.lfWeight = style.fontWeight;
    lf.lfItalic = style.italic;
    lf.lfUnderline = style.underline;
    lf.lfStrikeOut = style.lineThrough;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = CLEARTYPE_QUALITY;
    lstrcpynW(lf.lfFaceName, std::get<0>(key).c_str(), LF_FACESIZE);
    auto entry = std::make_unique<Entry>();
    FontInfo& info = entry->info;
    info.font = CreateFontIndirectW(&lf);
    if (!info.font)
        info.font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    HDC dc = measureDC();
    HGDIOBJ old = SelectObject(dc, info.font);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    info.ascent = tm.tmAscent;
    info.descent = tm.tmDescent;
    info.height = tm.tmAscent + tm.tmDescent;
    info.averageWidth = tm.tmAveCharWidth;
    SelectObject(dc, old);
    s.selected = nullptr;
    entry->used = ++s.clock;
    Entry* kept = entry.get();
    s.byHandle[info.font] = kept;
    cache.emplace(std::move(key), std::move(entry));
    kept->info.spaceWidth = advanceOf(kept->info.font, L" ", 1);
    return kept->info;
}

int textWidth(const FontInfo& font, std::wstring_view text)
{
    if (text.empty())
        return 0;
    Entry* entry = text.size() > 32 ? nullptr : entryOf(font.font);
    if (!entry)
        return measure(font, text);
    auto found = entry->widths.find(text);
    if (found != entry->widths.end())
        return found->second;
    if (entry->widths.size() >= kMaxWidthsPerFont)
        entry->widths.clear();
    const int w = measure(font, text);
    entry->widths.emplace(std::wstring(text), w);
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
