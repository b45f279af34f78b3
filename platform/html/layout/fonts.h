// Fonts for text layout and painting: one GDI font per family, size, weight and slant, kept until the engine is
// unloaded, and measuring on a shared memory device context. UI thread only.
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

const FontInfo& fontFor(const ComputedStyle& style);
// The width of the text in the font, as drawText draws it.
int textWidth(const FontInfo& font, std::wstring_view text);
// The advance of each UTF-16 unit of the text (0 for the second half of a pair), for drawing it where textWidth
// measured it.
void textAdvances(HFONT font, std::wstring_view text, std::vector<int>& out);
// The device context the measuring uses; fonts are selected into it by textWidth.
HDC measureDC();

} // namespace hl
