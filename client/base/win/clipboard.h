// Unicode text on the clipboard, the open-file dialog, a walk over a folder tree and the GUID shape test. The
// clipboard is opened and closed inside each call; a program that holds it makes the call fail at once.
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

// Told about every folder (before its entries) and every file of a walk; false from either stops the whole walk.
class ktFolderScanVisitor {
public:
    virtual ~ktFolderScanVisitor() = default;
    virtual bool onFile(const ktWString& fullPath, const ktWString& relativePath) = 0;
    virtual bool onFolder(const ktWString& fullPath, const ktWString& relativePath) = 0;
};

// Walks base\relative: a file is reported alone, a folder with everything below it. True when the walk ran to its
// end; false when a visitor stopped it or a folder could not be listed.
bool scanFolderTree(const ktWString& base, const ktWString& relative, ktFolderScanVisitor& visitor);

// True for 36 units with hyphens at 8, 13, 18 and 23; the digits are not looked at.
bool isGuidText(const ktWString& text);
