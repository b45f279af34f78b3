// Answers questions about the elements of an engine window, for end-to-end tests: where an element is, what it
// shows and what state it is in. Used by the test host and by the probe that tests load into the client. Not
// shipped. UI thread of the window only.
#pragma once

#include <windows.h>

#include "platform/html/include/htmlayout.h"

#include <string>

// The engine's entries the questions need, bound by export name.
struct QueryEngine {
    decltype(&HTMLayoutProcND) ProcND;
    decltype(&HTMLayoutSetCallback) SetCallback;
    decltype(&HTMLayoutSetMode) SetMode;
    decltype(&HTMLayoutLoadHtmlEx) LoadHtmlEx;
    decltype(&HTMLayoutDataReady) DataReady;
    decltype(&HTMLayoutDataReadyAsync) DataReadyAsync;
    decltype(&HTMLayoutGetRootElement) GetRootElement;
    decltype(&HTMLayoutAttachEventHandlerEx) AttachEventHandlerEx;
    decltype(&HTMLayoutGetAttributeByName) GetAttributeByName;
    decltype(&HTMLayoutVisitElements) VisitElements;
    decltype(&HTMLayoutSelectElements) SelectElements;
    decltype(&HTMLayoutGetElementLocation) GetElementLocation;
    decltype(&HTMLayoutIsElementVisible) IsElementVisible;
    decltype(&HTMLayoutGetElementState) GetElementState;
    decltype(&HTMLayoutGetElementInnerText16) GetElementInnerText16;
    decltype(&HTMLayoutControlGetValue) ControlGetValue;
    decltype(&HTMLayoutGetElementHtml) GetElementHtml;
    decltype(&HTMLayoutGetFocusElement) GetFocusElement;
    decltype(&HTMLayoutGetStyleAttribute) GetStyleAttribute;
};

extern QueryEngine g_engine;

using Lookup = void* (*)(void*, const char*);
// Binds g_engine; false when an entry is missing.
bool bindQueryEngine(Lookup lookup, void* context);

// Message data tags of a question and its answer, sent as WM_COPYDATA.
constexpr ULONG_PTR kQuery = 0x484C5131; // "HLQ1"
constexpr ULONG_PTR kReply = 0x484C5231; // "HLR1"

// "find ID", "select SELECTOR", "focus", "style ID PROPERTY": one line of tab-separated fields, "ok" first, or
// "none" or "error ...".
std::wstring answerQuery(HWND window, const std::wstring& command);
std::wstring elementId(HELEMENT he);
// Answers a WM_COPYDATA question sent to a window; false when the message is none.
bool answerCopyData(HWND window, WPARAM wParam, LPARAM lParam);
