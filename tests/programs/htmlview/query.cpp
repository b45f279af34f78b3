#include "tests/programs/htmlview/query.h"

#include "tests/programs/gdi_objects.h"

#include <psapi.h>

#include <cstdio>

QueryEngine g_engine{};

std::wstring elementId(HELEMENT he)
{
    LPCWSTR id = nullptr;
    if (he && g_engine.GetAttributeByName(he, "id", &id) == HLDOM_OK && id)
        return id;
    return L"";
}

namespace {

struct Found {
    HELEMENT element = nullptr;
};

BOOL CALLBACK keepFirst(HELEMENT he, LPVOID param)
{
    static_cast<Found*>(param)->element = he;
    return TRUE;
}

std::wstring describe(HWND window, HELEMENT he)
{
    if (!he)
        return L"none";
    RECT r{};
    g_engine.GetElementLocation(he, &r, HL_VIEW_RELATIVE | HL_BORDER_BOX);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    BOOL visible = FALSE;
    g_engine.IsElementVisible(he, &visible);
    UINT state = 0;
    g_engine.GetElementState(he, &state);
    LPWSTR text = nullptr;
    g_engine.GetElementInnerText16(he, &text);
    std::wstring inner = text ? text : L"";
    HL_VALUE value{};
    g_engine.ControlGetValue(he, &value);
    std::wstring shown;
    if (value.t == HL_T_STRING && value.d)
        shown.assign(reinterpret_cast<const wchar_t*>(value.d), value.u);
    else if (value.t == HL_T_INT)
        shown = std::to_wstring(static_cast<int>(value.d));
    else if (value.t == HL_T_BOOL)
        shown = value.d ? L"true" : L"false";
    for (std::wstring* s : {&inner, &shown})
        for (wchar_t& c : *s)
            if (c == L'\t' || c == L'\r' || c == L'\n')
                c = L' ';
    wchar_t head[160];
    swprintf(head, 160, L"ok\t%ld\t%ld\t%ld\t%ld\t%d\t%u\t%u\t", r.left + origin.x, r.top + origin.y, r.right - r.left,
             r.bottom - r.top, visible ? 1 : 0, state, value.t);
    return head + inner + L"\t" + shown;
}

// What the program holds, for tests that open and close its windows many times: open handles, GDI objects and
// private bytes. Where the system counts no handles, they are found one by one.
std::wstring resourceCounts()
{
    DWORD handles = 0;
    if (!GetProcessHandleCount(GetCurrentProcess(), &handles) || handles == 0) {
        DWORD flags = 0;
        for (UINT_PTR value = 4; value < 0x10000; value += 4) {
            if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags))
                ++handles;
        }
    }
    const unsigned long gdi = gdiObjectCount();
    if (gdi == 0)
        return L"error no count of GDI objects";
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof(memory);
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof(memory));
    const SIZE_T bytes = memory.PrivateUsage ? memory.PrivateUsage : memory.PagefileUsage;
    wchar_t text[96];
    swprintf(text, 96, L"ok\t%lu\t%lu\t%lu", static_cast<unsigned long>(handles), static_cast<unsigned long>(gdi),
             static_cast<unsigned long>(bytes));
    return text;
}

} // namespace

std::wstring answerQuery(HWND window, const std::wstring& command)
{
    HELEMENT root = nullptr;
    if (g_engine.GetRootElement(window, &root) != HLDOM_OK)
        return L"error no document";
    const size_t space = command.find(L' ');
    const std::wstring verb = command.substr(0, space);
    const std::wstring arg = space == std::wstring::npos ? L"" : command.substr(space + 1);
    Found found;
    if (verb == L"counts")
        return resourceCounts();
    if (verb == L"find") {
        g_engine.VisitElements(root, nullptr, "id", arg.c_str(), keepFirst, &found, 0);
        return describe(window, found.element);
    }
    if (verb == L"select") {
        std::string selector(arg.begin(), arg.end());
        g_engine.SelectElements(root, selector.c_str(), keepFirst, &found);
        return describe(window, found.element);
    }
    if (verb == L"focus") {
        g_engine.GetFocusElement(window, &found.element);
        return found.element ? L"ok\t" + elementId(found.element) : L"none";
    }
    if (verb == L"style") {
        const size_t gap = arg.find(L' ');
        g_engine.VisitElements(root, nullptr, "id", arg.substr(0, gap).c_str(), keepFirst, &found, 0);
        if (!found.element || gap == std::wstring::npos)
            return L"none";
        std::string name(arg.begin() + static_cast<std::ptrdiff_t>(gap) + 1, arg.end());
        LPCWSTR value = nullptr;
        g_engine.GetStyleAttribute(found.element, name.c_str(), &value);
        return value ? L"ok\t" + std::wstring(value) : L"none";
    }
    return L"error unknown command";
}

bool answerCopyData(HWND window, WPARAM wParam, LPARAM lParam)
{
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!data || data->dwData != kQuery)
        return false;
    const std::wstring command(static_cast<const wchar_t*>(data->lpData), data->cbData / sizeof(wchar_t));
    const std::wstring reply = answerQuery(window, command);
    COPYDATASTRUCT back{kReply, static_cast<DWORD>(reply.size() * sizeof(wchar_t)), const_cast<wchar_t*>(reply.data())};
    SendMessageW(reinterpret_cast<HWND>(wParam), WM_COPYDATA, reinterpret_cast<WPARAM>(window),
                 reinterpret_cast<LPARAM>(&back));
    return true;
}

namespace {

template <typename T>
void bind(T& slot, Lookup lookup, void* context, const char* name)
{
    slot = reinterpret_cast<T>(lookup(context, name));
}

} // namespace

bool bindQueryEngine(Lookup lookup, void* context)
{
    QueryEngine& e = g_engine;
    bind(e.ProcND, lookup, context, "HTMLayoutProcND");
    bind(e.SetCallback, lookup, context, "HTMLayoutSetCallback");
    bind(e.SetMode, lookup, context, "HTMLayoutSetMode");
    bind(e.LoadHtmlEx, lookup, context, "HTMLayoutLoadHtmlEx");
    bind(e.DataReady, lookup, context, "HTMLayoutDataReady");
    bind(e.DataReadyAsync, lookup, context, "HTMLayoutDataReadyAsync");
    bind(e.GetRootElement, lookup, context, "HTMLayoutGetRootElement");
    bind(e.AttachEventHandlerEx, lookup, context, "HTMLayoutAttachEventHandlerEx");
    bind(e.GetAttributeByName, lookup, context, "HTMLayoutGetAttributeByName");
    bind(e.VisitElements, lookup, context, "HTMLayoutVisitElements");
    bind(e.SelectElements, lookup, context, "HTMLayoutSelectElements");
    bind(e.GetElementLocation, lookup, context, "HTMLayoutGetElementLocation");
    bind(e.IsElementVisible, lookup, context, "HTMLayoutIsElementVisible");
    bind(e.GetElementState, lookup, context, "HTMLayoutGetElementState");
    bind(e.GetElementInnerText16, lookup, context, "HTMLayoutGetElementInnerText16");
    bind(e.ControlGetValue, lookup, context, "HTMLayoutControlGetValue");
    bind(e.GetElementHtml, lookup, context, "HTMLayoutGetElementHtml");
    bind(e.GetFocusElement, lookup, context, "HTMLayoutGetFocusElement");
    bind(e.GetStyleAttribute, lookup, context, "HTMLayoutGetStyleAttribute");
    return e.ProcND && e.LoadHtmlEx && e.GetStyleAttribute;
}
