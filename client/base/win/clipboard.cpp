#include "client/base/win/clipboard.h"

#include "client/base/files/files.h"
#include "client/base/text/texttable.h"

#include <commdlg.h>

#include <cstring>
#include <cwchar>

bool copyTextToClipboard(const wchar_t* text, int length)
{
    if (length == 0 || !text)
        return false;
    if (!OpenClipboard(nullptr))
        return false;
    const std::size_t units = length < 0 ? std::wcslen(text) : static_cast<std::size_t>(length);
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, units * sizeof(wchar_t) + sizeof(wchar_t));
    if (!block) {
        CloseClipboard();
        return false;
    }
    // A block that cannot be filled must not replace what the clipboard holds with an empty text.
    void* at = GlobalLock(block);
    if (!at) {
        GlobalFree(block);
        CloseClipboard();
        return false;
    }
    std::memcpy(at, text, units * sizeof(wchar_t));
    GlobalUnlock(block);
    EmptyClipboard();
    const bool taken = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
    if (!taken)
        GlobalFree(block);
    CloseClipboard();
    return taken;
}

bool pasteTextFromClipboard(ktWString& out)
{
    if (!OpenClipboard(nullptr))
        return false;
    if (const HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* text = static_cast<const wchar_t*>(GlobalLock(data))) {
            out = text;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return true;
}

bool clipboardHasText()
{
    if (!OpenClipboard(nullptr))
        return false;
    bool hasText = false;
    if (const HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* text = static_cast<const wchar_t*>(GlobalLock(data))) {
            hasText = text[0] != 0;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return hasText;
}

// The full record, with the reserved fields at its end.
static_assert(sizeof(OPENFILENAMEW) == 88);

ktWString showOpenFileDialog(HWND owner, ktTextId title, ktTextId filter, const wchar_t* defaultExtension)
{
    const ktWString filterText = lookupText(filter);
    const ktWString titleText = lookupText(title);
    wchar_t file[512] = {};
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.hInstance = GetModuleHandleW(nullptr);
    dialog.lpstrFilter = filterText.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file;
    dialog.nMaxFile = static_cast<DWORD>(std::size(file));
    dialog.lpstrTitle = titleText.c_str();
    dialog.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_FILEMUSTEXIST | OFN_NOREADONLYRETURN | OFN_EXPLORER |
                   OFN_LONGNAMES | OFN_ENABLESIZING;
    dialog.lpstrDefExt = defaultExtension;
    if (!GetOpenFileNameW(&dialog))
        return {};
    file[std::size(file) - 1] = 0;
    return ktWString(file);
}
