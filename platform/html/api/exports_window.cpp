// The exports that work on a window: its messages, documents, data, painting and the handlers of the whole window.
#include "platform/html/api/exports.h"
#include "platform/html/api/fetch.h"
#include "platform/html/base/text.h"
#include "platform/html/controls/control.h"
#include "platform/html/dom/parser.h"
#include "platform/html/layout/fonts.h"
#include "platform/html/layout/layout.h"

#include <algorithm>
#include <cstring>

using namespace hl;

extern "C" {

LRESULT WINAPI HTMLayoutProcND(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, BOOL* pbHandled)
{
    BOOL ignored = FALSE;
    BOOL* handled = pbHandled ? pbHandled : &ignored;
    *handled = FALSE;
    return guarded<LRESULT>(0, [&]() -> LRESULT {
        if (msg == WM_CREATE || msg == WM_CLOSE || msg == WM_COMMAND || (msg >= 0x8000 && msg != engineMessage()))
            return 0;
        View* view = msg == WM_NCDESTROY || msg == WM_DESTROY ? View::of(hwnd) : View::ensure(hwnd);
        if (!view)
            return 0;
        view->addRef();
        const FontUse fonts;
        // What changed since the last frame is laid out before the paint begins, so that what the layout moves is
        // painted in this frame.
        if (msg == WM_PAINT)
            view->updateNow();
        const LRESULT result = view->handleMessage(msg, wParam, lParam, handled);
        view->release();
        return result;
    });
}

VOID WINAPI HTMLayoutSetCallback(HWND hwnd, LPHTMLAYOUT_NOTIFY callback, LPVOID context)
{
    guarded<int>(0, [&] {
        if (View* v = View::ensure(hwnd)) {
            v->callback = callback;
            v->context = context;
        }
        return 0;
    });
}

BOOL WINAPI HTMLayoutSetMode(HWND hwnd, int mode)
{
    return guarded<BOOL>(FALSE, [&] {
        View* v = View::ensure(hwnd);
        if (!v)
            return FALSE;
        v->mode = mode;
        return TRUE;
    });
}

BOOL WINAPI HTMLayoutLoadHtmlEx(HWND hwnd, LPCBYTE html, UINT htmlSize, LPCWSTR baseUrl)
{
    return guarded<BOOL>(FALSE, [&] {
        View* v = View::ensure(hwnd);
        if (!v || (!html && htmlSize))
            return FALSE;
        const std::string_view bytes(reinterpret_cast<const char*>(html ? html : reinterpret_cast<LPCBYTE>("")),
                                     html ? htmlSize : 0);
        return v->load(bytes, baseUrl ? baseUrl : L"") ? TRUE : FALSE;
    });
}

BOOL WINAPI HTMLayoutLoadHtml(HWND hwnd, LPCBYTE html, UINT htmlSize)
{
    return HTMLayoutLoadHtmlEx(hwnd, html, htmlSize, L"");
}

BOOL WINAPI HTMLayoutDataReady(HWND hwnd, LPCWSTR uri, LPBYTE data, DWORD dataSize)
{
    return guarded<BOOL>(FALSE, [&] {
        View* v = View::of(hwnd);
        if (!v || !uri || (!data && dataSize))
            return FALSE;
        return v->dataReady(uri, data, data ? dataSize : 0, HL_RT_DATA_HTML, false) ? TRUE : FALSE;
    });
}

BOOL WINAPI HTMLayoutDataReadyAsync(HWND hwnd, LPCWSTR uri, LPBYTE data, DWORD dataSize, UINT dataType)
{
    return guarded<BOOL>(FALSE, [&] {
        if (!uri || (!data && dataSize))
            return FALSE;
        return queueData(hwnd, uri, data, data ? dataSize : 0, dataType) ? TRUE : FALSE;
    });
}

UINT WINAPI HTMLayoutGetMinWidth(HWND hwnd)
{
    return guarded<UINT>(0, [&] {
        View* v = View::of(hwnd);
        return v ? static_cast<UINT>(std::max(0, v->minWidth())) : 0u;
    });
}

UINT WINAPI HTMLayoutGetMinHeight(HWND hwnd, UINT width)
{
    return guarded<UINT>(0, [&] {
        View* v = View::of(hwnd);
        return v ? static_cast<UINT>(std::max(0, v->minHeight(static_cast<int>(std::min<UINT>(width, 100000))))) : 0u;
    });
}

BOOL WINAPI HTMLayoutRender(HWND hwnd, HBITMAP bmp, RECT area)
{
    return guarded<BOOL>(FALSE, [&] {
        View* v = View::of(hwnd);
        if (!v || v->destroyed)
            return FALSE;
        v->addRef();
        const bool ok = v->render(bmp, area);
        v->release();
        return ok ? TRUE : FALSE;
    });
}

HLDOM_RESULT WINAPI HTMLayoutTraverseUIEvent(UINT group, LPVOID params, BOOL* pbOutProcessed)
{
    return guarded<HLDOM_RESULT>(HLDOM_OPERATION_FAILED, [&]() -> HLDOM_RESULT {
        if (pbOutProcessed)
            *pbOutProcessed = FALSE;
        if (!params)
            return HLDOM_INVALID_PARAMETER;
        // Either kind goes to the view of its target, which tells whether it took the event.
        auto traverse = [&](HELEMENT target, auto run) -> HLDOM_RESULT {
            Element* e = toElement(target);
            if (!e || !e->view())
                return HLDOM_INVALID_HANDLE;
            const bool done = run(*e->view());
            if (pbOutProcessed)
                *pbOutProcessed = done;
            return HLDOM_OK;
        };
        if (group == HL_HANDLE_KEY) {
            auto* p = static_cast<HL_KEY_PARAMS*>(params);
            return traverse(p->target, [&](View& v) { return v.traverseKey(*p); });
        }
        if (group == HL_HANDLE_MOUSE) {
            auto* p = static_cast<HL_MOUSE_PARAMS*>(params);
            return traverse(p->target, [&](View& v) { return v.traverseMouse(*p); });
        }
        return HLDOM_INVALID_PARAMETER;
    });
}

HLDOM_RESULT WINAPI HTMLayoutWindowAttachEventHandler(HWND hwnd, LPELEMENT_EVENT_PROC proc, LPVOID tag,
                                                      UINT subscription)
{
    return guarded<HLDOM_RESULT>(HLDOM_OPERATION_FAILED, [&]() -> HLDOM_RESULT {
        View* v = View::ensure(hwnd);
        if (!v)
            return HLDOM_INVALID_HWND;
        if (!proc)
            return HLDOM_INVALID_PARAMETER;
        for (Handler& h : v->windowHandlers)
            if (h.proc == proc && h.tag == tag) {
                h.subscription = subscription;
                return HLDOM_OK;
            }
        v->windowHandlers.push_back({proc, tag, subscription});
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutWindowDetachEventHandler(HWND hwnd, LPELEMENT_EVENT_PROC proc, LPVOID tag)
{
    return guarded<HLDOM_RESULT>(HLDOM_OPERATION_FAILED, [&]() -> HLDOM_RESULT {
        View* v = View::of(hwnd);
        if (!v)
            return HLDOM_INVALID_HWND;
        std::erase_if(v->windowHandlers, [&](const Handler& h) { return h.proc == proc && h.tag == tag; });
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutGetRootElement(HWND hwnd, HELEMENT* phe)
{
    return withDocument(hwnd, phe, [&](View* v) {
        *phe = toHandle(v->root);
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutGetFocusElement(HWND hwnd, HELEMENT* phe)
{
    return guarded<HLDOM_RESULT>(HLDOM_OPERATION_FAILED, [&]() -> HLDOM_RESULT {
        if (!phe)
            return HLDOM_INVALID_PARAMETER;
        *phe = nullptr;
        View* v = View::of(hwnd);
        if (!v)
            return HLDOM_INVALID_HWND;
        *phe = v->focus && liveElement(v->focus) ? toHandle(v->focus) : nullptr;
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutFindElement(HWND hwnd, POINT pt, HELEMENT* phe)
{
    return withDocument(hwnd, phe, [&](View* v) {
        *phe = toHandle(v->hitTest(pt.x, pt.y));
        return HLDOM_OK;
    });
}

HLDOM_RESULT WINAPI HTMLayoutGetElementByUID(HWND hwnd, UINT uid, HELEMENT* phe)
{
    return withDocument(hwnd, phe, [&](View* v) {
        std::vector<Element*> stack{v->root};
        while (!stack.empty()) {
            Element* e = stack.back();
            stack.pop_back();
            if (e->uid == uid && !e->isText()) {
                *phe = toHandle(e);
                return HLDOM_OK;
            }
            for (Element* child : e->children())
                stack.push_back(child);
        }
        return HLDOM_INVALID_PARAMETER;
    });
}

} // extern "C"
