/*
 * The box functions all end in show, which adds MB_SYSTEMMODAL and the icon to the caller's flags
 * and blocks until the box closes. The custom variants first fill the caption map, then install a
 * hook on the calling thread, then call show; as the box is about to be activated, the hook writes
 * the captions onto its buttons and removes itself. Map and hook handle are shared by the whole
 * process, so the order of fill, hook and box matters.
 */
#include <windows.h>

#include "client/base/win/msgbox.h"

#include "client/base/text/texttable.h"

#include <algorithm>

namespace {

struct ButtonCaption {
    int controlId;
    ktWString text;
};

// Ordered by control id; at most three entries.
ktVector<ButtonCaption>& buttonCaptionMap()
{
    // Allocated once and never deleted, so the map stays usable even while static objects are
    // being destroyed at exit.
    static auto* const map = new ktVector<ButtonCaption>;
    return *map;
}

HHOOK g_messageBoxHook = nullptr;

LRESULT CALLBACK messageBoxCbtHook(int code, WPARAM wParam, LPARAM lParam)
{
    // Other hook events, such as the creation of the box and its buttons, pass through; by
    // activation the buttons exist and GetDlgItem can find them.
    if (code != HCBT_ACTIVATE)
        return CallNextHookEx(g_messageBoxHook, code, wParam, lParam);
    const HWND box = reinterpret_cast<HWND>(wParam);
    for (const ButtonCaption& caption : buttonCaptionMap())
        if (const HWND button = GetDlgItem(box, caption.controlId))
            SetWindowTextW(button, caption.text.c_str());
    // One activation is enough: left in place, the hook would relabel matching control ids in the
    // next window activated on this thread.
    UnhookWindowsHookEx(g_messageBoxHook);
    g_messageBoxHook = nullptr;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

int show(const ktWString& text, ktTextId caption, unsigned flags, unsigned icon)
{
    const ktWString title = lookupText(caption);
    return MessageBoxW(nullptr, text.c_str(), title.c_str(), flags | MB_SYSTEMMODAL | icon);
}

void installHook()
{
    g_messageBoxHook = SetWindowsHookExW(WH_CBT, messageBoxCbtHook, nullptr, GetCurrentThreadId());
}

} // namespace

void setMessageBoxButtonTexts(unsigned flags, ktButtonCaption first, ktButtonCaption second, ktButtonCaption third)
{
    // Control ids of the first, second and third button of each set; 0 where the set has no such button.
    static constexpr int positions[7][3] = {
        {IDOK, 0, 0},     {IDOK, IDCANCEL, 0},    {IDABORT, IDRETRY, IDIGNORE},       {IDYES, IDNO, IDCANCEL},
        {IDYES, IDNO, 0}, {IDRETRY, IDCANCEL, 0}, {IDCANCEL, IDTRYAGAIN, IDCONTINUE},
    };
    ktVector<ButtonCaption>& map = buttonCaptionMap();
    map.clear();
    // The low four bits choose the row, the default-button bits above them drop out: MB_YESNO |
    // MB_DEFBUTTON2 is 0x104, which gives row 4, IDYES and IDNO.
    const unsigned set = flags & 0xF;
    if (set >= 7)
        return;
    const ktButtonCaption captions[3] = {first, second, third};
    // A position without a button or without a caption gets no entry, so that button keeps the
    // system's own text.
    for (int i = 0; i < 3; ++i)
        if (positions[set][i] && captions[i])
            map.push_back({positions[set][i], lookupText(*captions[i])});
    std::sort(map.begin(), map.end(), [](const auto& a, const auto& b) { return a.controlId < b.controlId; });
}

int showInfo(ktTextId text, ktTextId caption, unsigned flags)
{
    return show(lookupText(text), caption, flags, MB_ICONINFORMATION);
}

int askQuestion(ktTextId text, ktTextId caption, unsigned flags)
{
    return show(lookupText(text), caption, flags, MB_ICONQUESTION);
}

int askQuestionText(const ktWString& text, ktTextId caption, unsigned flags)
{
    return show(text, caption, flags, MB_ICONQUESTION);
}

int askQuestionCustom(const ktWString& text, ktTextId caption, ktButtonCaption first, ktButtonCaption second,
                      ktButtonCaption third, unsigned flags)
{
    setMessageBoxButtonTexts(flags, first, second, third);
    installHook();
    return show(text, caption, flags, MB_ICONQUESTION);
}

int showError(ktTextId text, ktTextId caption, unsigned flags)
{
    return show(lookupText(text), caption, flags, MB_ICONERROR);
}

int showErrorText(const ktWString& text, ktTextId caption, unsigned flags)
{
    return show(text, caption, flags, MB_ICONERROR);
}

int showWarning(ktTextId text, ktTextId caption, unsigned flags)
{
    return show(lookupText(text), caption, flags, MB_ICONWARNING);
}

int showWarningText(const ktWString& text, ktTextId caption, unsigned flags)
{
    return show(text, caption, flags, MB_ICONWARNING);
}

int showWarningCustom(ktTextId text, ktTextId caption, ktButtonCaption first, ktButtonCaption second,
                      ktButtonCaption third, unsigned flags)
{
    setMessageBoxButtonTexts(flags, first, second, third);
    installHook();
    return show(lookupText(text), caption, flags, MB_ICONWARNING);
}
