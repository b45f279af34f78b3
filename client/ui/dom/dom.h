// Reading and changing a page by element id. Each helper takes a dialog's engine window and the text id of an
// element's "id", finds the element, makes one or two engine calls and brings the element up to date on screen.
// A helper whose element is not in the window does nothing and returns false. Handles are never kept. UI thread only.
#pragma once

#include <windows.h>

#include "client/base/strings.h"
#include "client/base/text/textid.h"
#include "platform/html/include/htmlayout.h"

#include <cstdint>

using ktElementList = ktVector<HELEMENT>;

// Look-up.
HELEMENT getElement(HWND window, ktTextId id, HELEMENT root = nullptr);
HELEMENT findElementByIdText(HWND window, const wchar_t* idText, HELEMENT root = nullptr);
ktElementList selectElements(HWND window, const char* selector, HELEMENT root = nullptr);
HELEMENT selectFirstElement(HWND window, const char* selector, HELEMENT root = nullptr);
// The nearest ancestor (never the element itself) that is a single- or multiple-selection list.
HELEMENT getOwnerControl(HELEMENT element);
HWND getElementWindow(HELEMENT element);
HELEMENT getFocusedElement(HWND window);

// State.
bool isElementChecked(HWND window, ktTextId id);
bool setElementChecked(HWND window, ktTextId id, bool on);
bool setElementEnabled(HWND window, ktTextId id, bool enabled);
bool focusElement(HWND window, ktTextId id);
bool focusElementHandle(HELEMENT element);
// Gives the first Tab stop the focus when nothing on the page has it; true when it did.
bool focusFirstControl(HWND window);
// Gives the first Tab stop inside the element the focus, unless the focus is inside it already: a page shown in
// place of another takes the keyboard with it.
bool focusFirstControlIn(HWND window, ktTextId id);
bool isElementVisible(HWND window, ktTextId id);

// Control values. The getters are true only for a value of the kind asked for, and leave the out value alone
// otherwise.
bool getElementValue(HWND window, ktTextId id, ktWString& value);
// The same for a secret, such as a password field: the value goes straight into `value`'s heap units (held with
// holdSecret, so never a short buffer on the stack), with no copy on the way. Empty when the field cannot be read.
bool getElementSecret(HWND window, ktTextId id, ktWString& value);
// Wipes a text that holds a secret when the scope ends, however it ends.
struct ktWipeOnExit {
    ktWString& text;
    ~ktWipeOnExit();
};
bool getElementIntValue(HWND window, ktTextId id, std::int32_t& value);
bool setElementValue(HWND window, ktTextId id, const ktWString& value);
bool setElementIntValue(HWND window, ktTextId id, std::int32_t value);

// Text and HTML. HTML goes to the engine as UTF-8.
bool setElementText(HWND window, ktTextId id, const ktWString& text);
bool clearElementText(HWND window, ktTextId id);
bool setElementHtml(HWND window, ktTextId id, const ktWString& html);
// Puts the HTML into the "popup" part of a drop-down list.
bool setDropdownHtml(HWND window, ktTextId id, const ktWString& html);
// Appends a line to the scrolling area whose "id" equals `idText` exactly; the oldest lines go so that the area holds
// at most `limit` lines, the new one included. The area scrolls to its end.
bool appendHtmlLine(HWND window, const ktWString& idText, const wchar_t* html, std::uint32_t limit);

// Attributes, classes and styles. An empty attribute value removes the attribute.
bool setElementAttribute(HWND window, ktTextId id, const char* name, const ktWString& value);
bool setElementStyle(HWND window, ktTextId id, const char* name, const wchar_t* value);
bool setElementVisible(HWND window, ktTextId id, bool visible);
bool setElementDisplayed(HWND window, ktTextId id, bool displayed);
// The class list is rewritten as a sorted set of names, so other names are sorted and made unique too.
bool addElementClass(HWND window, ktTextId id, const ktWString& name);
bool addClass(HELEMENT element, const ktWString& name);
void removeElementClass(HWND window, ktTextId id, const ktWString& name);
bool removeClass(HELEMENT element, const ktWString& name);
bool refreshElement(HWND window, ktTextId id);
void setElementScrollPos(HWND window, ktTextId id);

// The whole document of a window.
// The body's "width" and "height" attributes, in device pixels at the display's DPI as the engine's lengths are,
// raised to the document's minimum size; -1 for a missing one.
bool sizeWindowToDocument(HWND window, std::int32_t& width, std::int32_t& height);
bool getDocumentMinSize(HWND window, std::int32_t& width, std::int32_t& height);
bool setDocumentTimer(HWND window, std::uint32_t milliseconds);
LRESULT callHtmlLayoutProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
