// Unicode text on the clipboard and the open-file dialog. The clipboard is opened and closed inside each call; a
// program that holds it makes the call fail at once.
#pragma once

#include <windows.h>

#include "client/base/strings.h"
#include "client/base/text/textid.h"

// A negative length means zero-terminated. True only when the clipboard took the text.
bool copyTextToClipboard(const wchar_t* text, int length);
// True when the clipboard could be opened; without Unicode text on it the output stays as it was.
bool pasteTextFromClipboard(ktWString& out);
// True when the clipboard holds a Unicode text that is not empty.
bool clipboardHasText();

// The chosen file's full path; empty when the user cancelled. The filter text is pairs of name and pattern, each
// ended by a zero unit. The process's current folder is left alone.
ktWString showOpenFileDialog(HWND owner, ktTextId title, ktTextId filter, const wchar_t* defaultExtension);
