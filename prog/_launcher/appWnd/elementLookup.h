// Finding elements of the launcher's page by their "id", and giving a subtree the script behaviour. The lookups run
// under the element-lookup lock; so does reading an element's HTML for the add-on lists.
#pragma once

#include <windows.h>

#include "platform/html/include/htmlayout.h"

#include <mutex>
#include <string>

namespace launcher {

// The launcher's one window while it exists, else null.
HWND launcherWindow();
void setLauncherWindow(HWND window);
// The root of its page, or null.
HELEMENT launcherRoot();

std::recursive_mutex& elementLookupLock();

// The first element under the page's root whose "id" is the text (ANSI), or null.
HELEMENT findElementById(const char* id);
// The first element with the inner id among the descendants of the element with the outer id.
HELEMENT findElementUnder(const char* id, const char* outerId);

// Attaches (or detaches) the script behaviour to the element and every descendant. UI thread.
void attachBehaviorTo(HELEMENT element);
void detachBehaviorFrom(HELEMENT element);

// Small reads of an element, each "" or a default when it has none.
std::wstring attributeOf(HELEMENT element, const char* name);
std::wstring styleOf(HELEMENT element, const char* name);
std::string tagOf(HELEMENT element);
std::wstring innerTextOf(HELEMENT element);
std::string innerHtmlOf(HELEMENT element);

} // namespace launcher
