/*
 * Builds the escaped copy unit by unit from the input alone, so the references it writes are never
 * escaped again: "a<b" becomes "a&lt;b".
 */
#include "client/base/text/html.h"

ktWString escapeHtmlText(const ktWString& text)
{
    ktWString escaped;
    // This is only a lower bound, since each reference is longer than its character.
    escaped.reserve(text.size());
    for (const wchar_t unit : text) {
        switch (unit) {
        case L'&':
            escaped += L"&amp;";
            break;
        case L'<':
            escaped += L"&lt;";
            break;
        case L'>':
            escaped += L"&gt;";
            break;
        case L'"':
            escaped += L"&quot;";
            break;
        case L'\'':
            escaped += L"&#39;";
            break;
        default:
            escaped += unit;
        }
    }
    return escaped;
}
