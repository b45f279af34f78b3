// What every exported function shares: each one checks its handles, runs on the engine's objects and lets no C++
// exception out. UI thread only, as the exports are.
#pragma once

#include "platform/html/api/view.h"
#include "platform/html/include/htmlayout.h"

namespace hl {

template <typename R, typename F>
R guarded(R failure, F body) noexcept
{
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

template <typename F>
HLDOM_RESULT withElement(HELEMENT he, F body) noexcept
{
    return guarded<HLDOM_RESULT>(HLDOM_OPERATION_FAILED, [&]() -> HLDOM_RESULT {
        Element* e = toElement(he);
        if (!e)
            return HLDOM_INVALID_HANDLE;
        return body(e);
    });
}

// withElement for a function that answers through `out`: the answer is cleared first, and a missing one fails.
template <typename T, typename F>
HLDOM_RESULT withOutput(HELEMENT he, T* out, F body) noexcept
{
    if (out)
        *out = T{};
    return withElement(he, [&](Element* e) -> HLDOM_RESULT { return out ? body(e) : HLDOM_INVALID_PARAMETER; });
}

// Runs body on the view of a window that shows a document, with the answer cleared first.
template <typename F>
HLDOM_RESULT withDocument(HWND hwnd, HELEMENT* out, F body) noexcept
{
    return guarded<HLDOM_RESULT>(HLDOM_OPERATION_FAILED, [&]() -> HLDOM_RESULT {
        if (!out)
            return HLDOM_INVALID_PARAMETER;
        *out = nullptr;
        View* v = View::of(hwnd);
        if (!v || !v->root)
            return HLDOM_INVALID_HWND;
        return body(v);
    });
}

} // namespace hl
