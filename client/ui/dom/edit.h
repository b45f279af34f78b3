// The edit commands of the dialogs' text fields: cut, copy, paste, delete and select all from the edit menu, and
// Ctrl+Backspace, which removes the word before the caret. They read and write the field through its text methods;
// only select all sends keys. UI thread only; failures change nothing and are not reported.
#pragma once

#include <windows.h>

#include "platform/html/include/htmlayout.h"

// The edit box or text area that holds the element (climbing over elements without a control of their own), or null.
HELEMENT textFieldOf(HELEMENT element);

// True when the element or one of its ancestors is a text field; the three flags are written only then.
bool queryEditState(HELEMENT element, bool& hasSelection, bool& isEmpty, bool& readOnly);

// Copies the selection to the clipboard when asked, and replaces it with `insert` (or nothing) when asked.
void editSelection(HELEMENT field, bool copy, bool replace, const wchar_t* insert);

// The commands of the edit menu, on the focused element of the window.
void cutFocusedText(HWND window);
void copyFocusedText(HWND window);
void deleteFocusedText(HWND window);
void pasteIntoFocused(HWND window);
void selectAllFocused(HWND window);
void selectAllInElement(HELEMENT element);

// Removes the selection, or with none the word before the caret, and leaves the caret where the cut began.
void deleteWordBeforeCaret(HELEMENT element);

// Shows the edit menu for a right press on a text field; false, and nothing shown, for any other element.
bool showEditMenuFor(HELEMENT element, HWND menuWindow);
