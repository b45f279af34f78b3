// Elements named by the text id of their "id" attribute, found per window through a cache, and the one event handler
// that turns clicks, keys and mouse buttons on id-bearing elements of every page into calls of the application's
// listener. UI thread only.
#pragma once

#include <windows.h>

#include "client/base/strings.h"
#include "client/base/text/textid.h"
#include "platform/html/include/htmlayout.h"

// The application's answers to events on id-bearing elements. `text` is the element's attribute text, valid only
// during the call.
class ktElementListener {
public:
    virtual void onButtonClick(ktTextId id, const wchar_t* text) = 0;
    virtual void onSelectChanged(ktTextId id, const wchar_t* text) = 0;
    virtual void onPanelExpanded(ktTextId id, const wchar_t* panel) = 0;
    // True when the key was handled.
    virtual bool onEnterKey(ktTextId id, const wchar_t* text) = 0;
    virtual bool onTabKey(ktTextId id, const wchar_t* text) = 0;
    virtual void onMouseDown(ktTextId id, const wchar_t* text) = 0;
    virtual void onDoubleClick(ktTextId id, const wchar_t* text) = 0;
    // True to go on to onElementContextMenu.
    virtual bool onRightButtonDown(ktTextId id, const wchar_t* text) = 0;
    // False when the press was handled.
    virtual bool onElementContextMenu(HELEMENT target) = 0;

protected:
    ~ktElementListener() = default;
};

// One per process, owned by the application object. The maps hold element handles without a reference; every
// registered element carries the registry's element procedure, which drops its entries when the engine detaches it.
class ktElementRegistry {
public:
    explicit ktElementRegistry(ktElementListener* listener);
    ~ktElementRegistry();
    ktElementRegistry(const ktElementRegistry&) = delete;
    ktElementRegistry& operator=(const ktElementRegistry&) = delete;

    // The id of a live element whose "id" attribute is `text`; registers the element on first use.
    ktTextId idOfElement(HELEMENT element, const wchar_t* text);

    ktElementListener* listener() const { return m_listener; }

private:
    ktElementListener* m_listener;
};

// The registry of the process, or null while there is none.
ktElementRegistry* elementRegistry();

// The same as idOfElement on the process-wide maps; without a registry only the hash.
ktTextId elementIdOf(HELEMENT element, const wchar_t* text);

// The element of that id under `root` (the document root of the window, or a part of it), or null. Ids compare by
// hash only.
HELEMENT findElementById(HWND window, ktTextId id, HELEMENT root);

// The handler behind every page's root element that forwards to the application's listener.
class htmlEventHandler;
htmlEventHandler& elementRouter();

// Reads an attribute as the engine holds it; null when it is missing or cannot be read.
const wchar_t* elementAttribute(HELEMENT element, const char* name);
