// Fonts for text layout and painting: one GDI font per family, size, weight and slant, a bounded number of them held
// at a time, and measuring on a shared memory device context. UI thread only.
#pragma once

#include <windows.h>

#include <string_view>
#include <vector>

namespace hl {

struct ComputedStyle;

struct FontInfo {
    HFONT font;
    int ascent;
    int descent;
    int height; // ascent + descent
    int spaceWidth;
    int averageWidth;
};

// The face that text takes where its style names none the system has.
inline constexpr const wchar_t* kDefaultFamily = L"Segoe UI";

// The font of a style. The reference stays readable while a FontUse lives (every layout and paint holds one); the
// font itself is the most recently used of those held, and may go once many others were asked for after it.
const FontInfo& fontFor(const ComputedStyle& style);
// Whether the system has a font family of that name.
bool familyInstalled(std::wstring_view family);
// How many fonts are held now.
size_t fontsHeld();
// Held while the engine lays out or paints: what fonts were let go in that time stays readable until it ends.
struct FontUse {
    FontUse();
    ~FontUse();
    FontUse(const FontUse&) = delete;
    FontUse& operator=(const FontUse&) = delete;
};
// The width of the text in the font, as drawText draws it.
int textWidth(const FontInfo& font, std::wstring_view text);
// The advance of each UTF-16 unit of the text (0 for the second half of a pair), for drawing it where textWidth
// measured it.
void textAdvances(HFONT font, std::wstring_view text, std::vector<int>& out);
// The device context the measuring uses; fonts are selected into it by textWidth.
HDC measureDC();

} // namespace hl
