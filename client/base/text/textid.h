// Localization keys as numbers. Code never spells a key at run time: `"MENU_EDIT_CUT"_id` is the key's id, computed
// by the compiler, and an HTML element whose id text is that key carries the same number.
#pragma once

#include <cstddef>
#include <cstdint>

enum class ktTextId : std::uint32_t {};

// The sum over the key's bytes c at index i of c*c*c + c*i, with 32-bit wrap-around. The hash is weak; the locale
// build refuses keys whose ids collide.
constexpr std::uint32_t hashTextKey(const char* key, std::size_t length)
{
    std::uint32_t id = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint32_t c = static_cast<unsigned char>(key[i]);
        id += c * c * c + c * static_cast<std::uint32_t>(i);
    }
    return id;
}

consteval ktTextId operator""_id(const char* key, std::size_t length)
{
    return ktTextId{hashTextKey(key, length)};
}

constexpr std::uint32_t toNumber(ktTextId id)
{
    return static_cast<std::uint32_t>(id);
}

// The id of a key known only at run time (an element's id attribute): the key in the ANSI code page, up to its first
// zero byte.
ktTextId computeTextId(const wchar_t* key);

static_assert(toNumber("A"_id) == 274625 && toNumber("AB"_id) == 562187);
static_assert(toNumber("APP_CAPTION"_id) == 5196961 && toNumber("MENU_EDIT_CUT"_id) == 6726987);
