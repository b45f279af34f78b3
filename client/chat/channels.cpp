/*
 * Orders nicks by their lower-cased characters; when one nick is the beginning of the other, the
 * shorter comes first.
 */
#include "client/chat/channels.h"

#include <cwctype>

bool ktNoCaseLess::operator()(const ktWString& a, const ktWString& b) const
{
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i) {
        const wint_t x = std::towlower(a[i]);
        const wint_t y = std::towlower(b[i]);
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}
