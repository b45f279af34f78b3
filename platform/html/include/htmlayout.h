// The interface of htmlayout.dll, the HTML engine that renders every window of the client and the launcher.
//
// Every export is __stdcall (WINAPI) and exported undecorated, so it can be imported through the import library or
// looked up by its plain name with GetProcAddress or an in-memory loader. No export lets a C++ exception out.
// Everything runs on the thread that owns the engine's windows, except HTMLayoutDataReadyAsync, which any thread may
// call.
//
// Element handles. An HELEMENT names one element of one document. A handle the engine gives out stays valid while
// the element is in its document or while a hold taken with HTMLayout_UseElement lasts; HTMLayoutCreateElement and
// HTMLayoutCloneElement return an element that carries one hold, which the caller releases. A handle that is no
// longer valid, and a null handle, make every call fail with HLDOM_INVALID_HANDLE; such handles never crash.
//
// Text. Attribute values, style values, inner text and string control values are UTF-16; HTML and style sheets are
// bytes in UTF-8 (a byte-order mark is skipped). Attribute, style and tag names are 8-bit ASCII and compare without
// regard to case. A pointer the engine returns into its own memory (attribute and style values, element types,
// HTML, inner text, string control values) stays valid until the next call that changes or reads that element.
#pragma once

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct hl_element* HELEMENT;

// Results of the element calls.
typedef enum HLDOM_RESULT_CODES {
    HLDOM_OK = 0,
    HLDOM_INVALID_HWND = 1,      // the window is not an engine window, or has no document
    HLDOM_INVALID_HANDLE = 2,    // null or stale element handle
    HLDOM_PASSIVE_HANDLE = 3,    // the element is not in a document (created or detached)
    HLDOM_INVALID_PARAMETER = 4, // a null out pointer, an index out of range, a bad selector
    HLDOM_OPERATION_FAILED = 5,  // the element does not support the operation
    HLDOM_OK_NOT_HANDLED = -1,   // HTMLayoutCallBehaviorMethod: no behaviour of the element knows the method
} HLDOM_RESULT_CODES;
typedef int HLDOM_RESULT;

// ---------------------------------------------------------------------------------------------------------------
// Event groups. A subscription is an OR of them; the initialization group (attach and detach) always reaches a
// handler, whatever its subscription.
static const UINT HL_HANDLE_INITIALIZATION = 0x000;
static const UINT HL_HANDLE_MOUSE = 0x001;
static const UINT HL_HANDLE_KEY = 0x002;
static const UINT HL_HANDLE_FOCUS = 0x004;
static const UINT HL_HANDLE_SCROLL = 0x008;
static const UINT HL_HANDLE_TIMER = 0x010;
static const UINT HL_HANDLE_SIZE = 0x020;
static const UINT HL_HANDLE_DRAW = 0x040;
static const UINT HL_HANDLE_DATA_ARRIVED = 0x080;
static const UINT HL_HANDLE_BEHAVIOR_EVENT = 0x100;
static const UINT HL_HANDLE_METHOD_CALL = 0x200;
static const UINT HL_HANDLE_ALL = 0x3FF;

// Phase bits added to the event code of mouse, key, focus and behaviour events. An event travels first from the
// root down to its target with HL_SINKING set, then from the target up to the root without it. A handler that
// returns TRUE marks the event handled: it goes on travelling, and every later handler sees HL_HANDLED set.
static const UINT HL_SINKING = 0x08000;
static const UINT HL_HANDLED = 0x10000;

// Initialization group: HL_INITIALIZATION_PARAMS.cmd.
static const UINT HL_BEHAVIOR_DETACH =
    0; // the handler leaves the element: detached, content replaced, deleted, window destroyed
static const UINT HL_BEHAVIOR_ATTACH = 1;

// Mouse group: HL_MOUSE_PARAMS.cmd.
static const UINT HL_MOUSE_ENTER = 0;
static const UINT HL_MOUSE_LEAVE = 1;
static const UINT HL_MOUSE_MOVE = 2;
static const UINT HL_MOUSE_UP = 3;
static const UINT HL_MOUSE_DOWN = 4;
static const UINT HL_MOUSE_DCLICK = 5;
static const UINT HL_MOUSE_WHEEL = 6; // buttons holds the wheel delta (WHEEL_DELTA units, signed) in its high word

// HL_MOUSE_PARAMS.buttons: the button that went down or up; for moves, the buttons held.
static const UINT HL_MAIN_MOUSE_BUTTON = 1;
static const UINT HL_PROP_MOUSE_BUTTON = 2;
static const UINT HL_MIDDLE_MOUSE_BUTTON = 4;

// Key group: HL_KEY_PARAMS.cmd.
static const UINT HL_KEY_DOWN = 0;
static const UINT HL_KEY_UP = 1;
static const UINT HL_KEY_CHAR = 2;

// Keyboard state of mouse and key events.
static const UINT HL_CONTROL_KEY_PRESSED = 1;
static const UINT HL_SHIFT_KEY_PRESSED = 2;
static const UINT HL_ALT_KEY_PRESSED = 4;

// Focus group: HL_FOCUS_PARAMS.cmd.
static const UINT HL_FOCUS_LOST = 0;
static const UINT HL_FOCUS_GOT = 1;

// Scroll group: HL_SCROLL_PARAMS.cmd.
static const UINT HL_SCROLL_POS = 0; // the position changed, for any reason

// Draw group: HL_DRAW_PARAMS.cmd, the layer being drawn. A handler that returns TRUE has drawn the layer itself.
static const UINT HL_DRAW_BACKGROUND = 0;
static const UINT HL_DRAW_CONTENT = 1;
static const UINT HL_DRAW_FOREGROUND = 2;

// Behaviour events: HL_BEHAVIOR_EVENT_PARAMS.cmd. Codes from 0x1000 on are free for the hosts' own events.
static const UINT HL_BUTTON_CLICK = 0; // a button, check box or radio was clicked (after a toggle)
static const UINT HL_BUTTON_PRESS = 1; // the main button went down on a button
static const UINT HL_BUTTON_STATE_CHANGED =
    2; // a check box changed, or a radio became checked (sent to that radio only)
static const UINT HL_EDIT_VALUE_CHANGING = 3; // a text field is about to change
static const UINT HL_EDIT_VALUE_CHANGED = 4;  // a text field or number input changed by the user
static const UINT HL_SELECT_SELECTION_CHANGED =
    5; // a list or drop-down changed its selection: target the list, source the option
static const UINT HL_SELECT_STATE_CHANGED = 6; // an option group of a list was expanded or collapsed
static const UINT HL_POPUP_REQUEST = 7;
static const UINT HL_POPUP_READY = 8;
static const UINT HL_POPUP_DISMISSED = 9;
static const UINT HL_HYPERLINK_CLICK =
    0x80; // an "a" element with "href" was clicked; the engine itself never navigates
static const UINT HL_ELEMENT_COLLAPSED = 0x90; // a panel was hidden
static const UINT HL_ELEMENT_EXPANDED = 0x91;  // a panel was shown (the tabs behaviour targets the tab's header)
static const UINT HL_ACTIVATE_CHILD = 0x92;    // sent to a tab strip: activate the tab whose header is the source
static const UINT HL_FIRST_APPLICATION_EVENT = 0x1000;

// Method calls: HL_METHOD_PARAMS.methodId, with HTMLayoutCallBehaviorMethod. Positions are in UTF-16 units.
static const UINT HL_TEXT_EDIT_GET_TEXT = 1;          // HL_TEXT_PARAMS: text and length out (engine-owned)
static const UINT HL_TEXT_EDIT_SET_TEXT = 2;          // HL_TEXT_PARAMS: text and length in (copied)
static const UINT HL_TEXT_EDIT_GET_SELECTION = 3;     // HL_SELECTION_PARAMS: start and end out (start may exceed end)
static const UINT HL_TEXT_EDIT_SET_SELECTION = 4;     // HL_SELECTION_PARAMS: start and end in; the caret goes to end
static const UINT HL_TEXT_EDIT_REPLACE_SELECTION = 5; // HL_TEXT_PARAMS: text in, replaces the selection
static const UINT HL_IS_EMPTY = 0x10;                 // HL_IS_EMPTY_PARAMS

// Element states, for HTMLayoutGetElementState and HTMLayoutSetElementState.
static const UINT HL_STATE_LINK = 0x00000001;
static const UINT HL_STATE_HOVER = 0x00000002;
static const UINT HL_STATE_ACTIVE = 0x00000004;
static const UINT HL_STATE_FOCUS = 0x00000008;
static const UINT HL_STATE_VISITED = 0x00000010;
static const UINT HL_STATE_CURRENT = 0x00000020; // current tab, current option of a list
static const UINT HL_STATE_CHECKED = 0x00000040;
static const UINT HL_STATE_DISABLED = 0x00000080; // inherited: a descendant of a disabled element reads as disabled too
static const UINT HL_STATE_READONLY = 0x00000100;
static const UINT HL_STATE_EXPANDED = 0x00000200; // excludes HL_STATE_COLLAPSED: setting one clears the other
static const UINT HL_STATE_COLLAPSED = 0x00000400;
static const UINT HL_STATE_INCOMPLETE = 0x00000800;
static const UINT HL_STATE_ANIMATING = 0x00001000;
static const UINT HL_STATE_FOCUSABLE = 0x00002000;
static const UINT HL_STATE_ANCHOR = 0x00004000;
static const UINT HL_STATE_SYNTHETIC = 0x00008000;
static const UINT HL_STATE_OWNS_POPUP = 0x00010000;
static const UINT HL_STATE_TABFOCUS = 0x00020000;
static const UINT HL_STATE_EMPTY = 0x00040000;
static const UINT HL_STATE_BUSY = 0x00080000;
static const UINT HL_STATE_PRESSED = 0x04000000;
static const UINT HL_STATE_POPUP = 0x40000000;

// Control types, from HTMLayoutControlGetType.
static const UINT HL_CTL_NO = 0;      // no behaviour
static const UINT HL_CTL_UNKNOWN = 1; // a behaviour that is no control of the list below (a plain widget, a tab strip)
static const UINT HL_CTL_EDIT = 2;    // single-line text input
static const UINT HL_CTL_NUMERIC = 3; // number input
static const UINT HL_CTL_BUTTON = 4;
static const UINT HL_CTL_CHECKBOX = 5;
static const UINT HL_CTL_RADIO = 6;
static const UINT HL_CTL_SELECT_SINGLE = 7;   // list box, suggestion list
static const UINT HL_CTL_SELECT_MULTIPLE = 8; // list box with "multiple"
static const UINT HL_CTL_DD_SELECT = 9;       // drop-down select
static const UINT HL_CTL_TEXTAREA = 10;
static const UINT HL_CTL_HTMLAREA = 11; // widget type=htmlarea: rich text, not a text field
static const UINT HL_CTL_PASSWORD = 12; // a password input: never type 2, so edit menus never copy it
static const UINT HL_CTL_PROGRESS = 13;
static const UINT HL_CTL_SCROLLBAR = 14;
static const UINT HL_CTL_HYPERLINK = 15;

// Kinds of HL_VALUE.t.
static const UINT HL_T_UNDEFINED = 0; // no value (an empty number input, an element without a value)
static const UINT HL_T_NULL = 1;
static const UINT HL_T_INT = 2;    // d holds the signed 32-bit number
static const UINT HL_T_BOOL = 3;   // d holds 0 or 1
static const UINT HL_T_STRING = 4; // d points to UTF-16 text, u holds its length in units (no terminator counted)
static const UINT HL_T_FLOAT = 5;  // r holds the number

// A control value. For HTMLayoutControlSetValue the engine copies the text; for HTMLayoutControlGetValue the text is
// the engine's and stays valid until the next call on that element.
typedef struct HL_VALUE {
    UINT t;
    UINT u;
    UINT_PTR d;
    double r;
} HL_VALUE;

// HTMLayoutGetElementLocation: one of the first four OR one of the boxes.
static const UINT HL_ROOT_RELATIVE =
    0x01; // relative to the root element's border box (the window's client area, unscrolled)
static const UINT HL_SELF_RELATIVE = 0x02;      // relative to the element's own border box
static const UINT HL_CONTAINER_RELATIVE = 0x03; // relative to the parent's border box
static const UINT HL_VIEW_RELATIVE = 0x04;      // relative to the window's client area, after scrolling
static const UINT HL_CONTENT_BOX = 0x00;
static const UINT HL_PADDING_BOX = 0x10;
static const UINT HL_BORDER_BOX = 0x20;
static const UINT HL_MARGIN_BOX = 0x30;

// HTMLayoutSetElementHtml placements.
static const UINT HL_SIH_REPLACE_CONTENT = 0;
static const UINT HL_SIH_INSERT_AT_START = 1;
static const UINT HL_SIH_APPEND_AFTER_LAST = 2;
static const UINT HL_SOH_REPLACE = 3; // the element itself is replaced; its handle becomes invalid
static const UINT HL_SOH_INSERT_BEFORE = 4;
static const UINT HL_SOH_INSERT_AFTER = 5;

// HTMLayoutInsertElement: this index (or any index past the last child) appends.
#define HL_INSERT_LAST 0x7FFFFFFFu

// HTMLayoutUpdateElementEx flags.
static const UINT HL_RESET_STYLE_THIS = 0x0020; // restyle the element
static const UINT HL_RESET_STYLE_DEEP = 0x0010; // restyle the element and its descendants
static const UINT HL_MEASURE_INPLACE = 0x0001;  // re-lay out
static const UINT HL_MEASURE_DEEP = 0x0002;
static const UINT HL_REDRAW_NOW = 0x8000; // paint before returning

// HTMLayoutScrollToView flags.
static const UINT HL_SCROLL_TO_TOP = 0x01;
static const UINT HL_SCROLL_SMOOTH = 0x10;

// Data types of a data request and of HTMLayoutDataReadyAsync.
static const UINT HL_RT_DATA_HTML = 0;
static const UINT HL_RT_DATA_IMAGE = 1;
static const UINT HL_RT_DATA_STYLE = 2;
static const UINT HL_RT_DATA_CURSOR = 3;
static const UINT HL_RT_DATA_SCRIPT = 4;

// Notification codes, in NMHL_HEADER.code. The callback gets them as (WM_NOTIFY, 0, record, context).
static const UINT HL_LOAD_DATA = 0xB01;   // NMHL_LOAD_DATA: the engine needs the data of a URL
static const UINT HL_DATA_LOADED = 0xB02; // NMHL_DATA_LOADED: data of a URL has arrived and will be used
static const UINT HL_DOCUMENT_COMPLETE =
    0xB04; // NMHL_HEADER: the document and everything it asked for synchronously are loaded
static const UINT HL_ATTACH_BEHAVIOR = 0xB07; // NMHL_ATTACH_BEHAVIOR: an element's style names a behaviour

// Answers of the callback to HL_LOAD_DATA.
static const UINT HL_LOAD_OK = 0; // the host has called HTMLayoutDataReady or will not supply the data: the engine
// fetches http:// and https:// URLs itself; other URLs stay without data
static const UINT HL_LOAD_DISCARD =
    1; // the engine fetches nothing; a later HTMLayoutDataReadyAsync for the URL is still taken

// HTMLayoutSetMode modes.
static const UINT HL_MODE_STANDARD = 0;

// ---------------------------------------------------------------------------------------------------------------
// Event records. Each element procedure gets the group and a pointer to the record of that group.

typedef struct HL_INITIALIZATION_PARAMS {
    UINT cmd; // HL_BEHAVIOR_DETACH or HL_BEHAVIOR_ATTACH
} HL_INITIALIZATION_PARAMS;

typedef struct HL_MOUSE_PARAMS {
    UINT cmd;        // HL_MOUSE_EVENTS with phase bits
    HELEMENT target; // the element under the cursor (never a text node), or the element holding the capture
    POINT pos;       // relative to the target's border box
    POINT posView;   // relative to the window's client area
    UINT buttons;    // HL_MOUSE_BUTTONS; for HL_MOUSE_WHEEL the signed delta in the high word
    UINT keys;       // HL_KEYBOARD_STATES
    UINT cursor;     // reserved
} HL_MOUSE_PARAMS;

typedef struct HL_KEY_PARAMS {
    UINT cmd;        // HL_KEY_EVENTS with phase bits
    HELEMENT target; // the focused element, or the root when nothing has the focus
    UINT keyCode;    // virtual key for down and up; the UTF-16 unit for char
    UINT keys;       // HL_KEYBOARD_STATES
} HL_KEY_PARAMS;

typedef struct HL_FOCUS_PARAMS {
    UINT cmd; // HL_FOCUS_EVENTS with phase bits
    HELEMENT target;
    BOOL byMouseClick;
    BOOL cancel; // reserved
} HL_FOCUS_PARAMS;

typedef struct HL_SCROLL_PARAMS {
    UINT cmd;
    HELEMENT target;
    INT pos;
    BOOL vertical;
} HL_SCROLL_PARAMS;

typedef struct HL_TIMER_PARAMS {
    UINT_PTR timerId; // 0 for the timer of HTMLayoutSetTimer
} HL_TIMER_PARAMS;

typedef struct HL_DRAW_PARAMS {
    UINT cmd;  // HL_DRAW_EVENTS: the layer
    HDC hdc;   // the device context, in window client coordinates
    RECT area; // the element's content box (HL_DRAW_CONTENT) or border box (the other layers), client coordinates
    UINT reserved;
} HL_DRAW_PARAMS;

typedef struct HL_BEHAVIOR_EVENT_PARAMS {
    UINT cmd;        // HL_BEHAVIOR_EVENTS with phase bits
    HELEMENT target; // the element the event is about
    HELEMENT source; // the element that caused it (an option, a tab header), or the target
    UINT_PTR reason;
} HL_BEHAVIOR_EVENT_PARAMS;

typedef struct HL_DATA_ARRIVED_PARAMS {
    HELEMENT initiator;
    LPCBYTE data;
    UINT dataSize;
    UINT dataType; // HL_RESOURCE_TYPES
    UINT status;   // 0 on success
    LPCWSTR uri;
} HL_DATA_ARRIVED_PARAMS;

typedef struct HL_METHOD_PARAMS {
    UINT methodId; // HL_BEHAVIOR_METHODS; the record of that method follows from here
} HL_METHOD_PARAMS;

typedef struct HL_TEXT_PARAMS {
    UINT methodId; // HL_TEXT_EDIT_GET_TEXT, HL_TEXT_EDIT_SET_TEXT or HL_TEXT_EDIT_REPLACE_SELECTION
    LPCWSTR text;
    UINT length; // in UTF-16 units
} HL_TEXT_PARAMS;

typedef struct HL_SELECTION_PARAMS {
    UINT methodId; // HL_TEXT_EDIT_GET_SELECTION or HL_TEXT_EDIT_SET_SELECTION
    UINT start;
    UINT end;
} HL_SELECTION_PARAMS;

typedef struct HL_IS_EMPTY_PARAMS {
    UINT methodId; // HL_IS_EMPTY
    BOOL isEmpty;
} HL_IS_EMPTY_PARAMS;

// An element procedure: gets every event of its subscribed groups for the element it is attached to, with the tag
// given when it was attached. Returns TRUE when it handled the event. Handlers of one element are called newest
// first; attaching the same procedure and tag twice leaves one attachment.
typedef BOOL(CALLBACK* LPELEMENT_EVENT_PROC)(LPVOID tag, HELEMENT he, UINT group, LPVOID params);

// The callback of HTMLayoutVisitElements and HTMLayoutSelectElements: return TRUE to stop.
typedef BOOL(CALLBACK HTMLayoutElementCallback)(HELEMENT he, LPVOID param);

// The comparator of HTMLayoutSortElements: negative, zero or positive like strcmp.
typedef INT(CALLBACK ELEMENT_COMPARATOR)(HELEMENT he1, HELEMENT he2, LPVOID param);

// ---------------------------------------------------------------------------------------------------------------
// Notification records, given to the window's callback in lParam.

typedef struct NMHL_HEADER {
    HWND hwndFrom; // the engine window
    UINT_PTR idFrom;
    UINT code; // HL_NOTIFICATIONS
} NMHL_HEADER;

typedef struct NMHL_LOAD_DATA {
    NMHL_HEADER hdr;
    LPCWSTR uri;        // as the document wrote it when the base URL is empty (so "local:x" and "img/a.png" come
                        // verbatim); else combined with the base
    LPVOID outData;     // reserved: hosts answer with HTMLayoutDataReady, which copies
    UINT outDataSize;   // reserved
    UINT dataType;      // HL_RESOURCE_TYPES
    HELEMENT principal; // the element that asked (an img, a link, the root for includes), or null
    HELEMENT initiator;
} NMHL_LOAD_DATA;

typedef struct NMHL_DATA_LOADED {
    NMHL_HEADER hdr;
    LPCWSTR uri;
    LPCBYTE data;
    UINT dataSize;
    UINT dataType;
    UINT status;
} NMHL_DATA_LOADED;

typedef struct NMHL_ATTACH_BEHAVIOR {
    NMHL_HEADER hdr;
    HELEMENT element;
    LPCSTR behaviorName; // 8-bit, as written in the style
    // Filled by the host to attach a handler; left null to attach nothing.
    LPELEMENT_EVENT_PROC elementProc;
    LPVOID elementTag;
    UINT elementEvents; // subscription, HL_EVENT_GROUPS
} NMHL_ATTACH_BEHAVIOR;

// The notification callback of a window; returns the HL_LOAD_DATA answer, else 0.
typedef UINT(CALLBACK* LPHTMLAYOUT_NOTIFY)(UINT msg, WPARAM wParam, LPARAM lParam, LPVOID context);

// ---------------------------------------------------------------------------------------------------------------
// Windows and documents. The engine owns no window class: a host window passes all its messages to
// HTMLayoutProcND, which renders the window's document into its client area and turns input into events. A window
// without a loaded document is allowed. WM_CREATE, WM_CLOSE, WM_NCDESTROY, WM_COMMAND and messages from WM_APP
// (0x8000) on are always left unhandled.

LRESULT WINAPI HTMLayoutProcND(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, BOOL* pbHandled);

// The notification callback of the window; may be set before or after WM_CREATE, before the first load.
VOID WINAPI HTMLayoutSetCallback(HWND hwnd, LPHTMLAYOUT_NOTIFY callback, LPVOID context);
BOOL WINAPI HTMLayoutSetMode(HWND hwnd, int mode);

// Loads a document synchronously: its includes, style sheets and behaviours are requested and attached, and the
// document is measured, before the call returns. A trailing zero byte is allowed. The engine opens no file itself.
BOOL WINAPI HTMLayoutLoadHtml(HWND hwnd, LPCBYTE html, UINT htmlSize);
BOOL WINAPI HTMLayoutLoadHtmlEx(HWND hwnd, LPCBYTE html, UINT htmlSize, LPCWSTR baseUrl);

// Hands over the data of a URL the engine asked for; the bytes are copied. Valid inside the HL_LOAD_DATA
// notification (the data is used at once) and later on the window's thread.
BOOL WINAPI HTMLayoutDataReady(HWND hwnd, LPCWSTR uri, LPBYTE data, DWORD dataSize);
// Any thread: copies the bytes and queues them for the window's thread; never waits for it. A window that no longer
// exists makes the call return FALSE and drop the data.
BOOL WINAPI HTMLayoutDataReadyAsync(HWND hwnd, LPCWSTR uri, LPBYTE data, DWORD dataSize, UINT dataType);

// The smallest width of the document's content, and its height at that width. The body's own "width" and "height"
// attributes do not count.
UINT WINAPI HTMLayoutGetMinWidth(HWND hwnd);
UINT WINAPI HTMLayoutGetMinHeight(HWND hwnd, UINT width);

// Paints the area (client coordinates) of the window's document into a 24-bit DIB section, the area's top left at
// the bitmap's top left. Works for hidden, covered and inactive windows.
BOOL WINAPI HTMLayoutRender(HWND hwnd, HBITMAP bmp, RECT area);

// Sends a synthetic input event into the window of params' target: group HL_HANDLE_KEY with an HL_KEY_PARAMS or
// HL_HANDLE_MOUSE with an HL_MOUSE_PARAMS (cmd without phase bits). The engine dispatches it and then runs its own
// default handling with the keyboard state given in the record.
HLDOM_RESULT WINAPI HTMLayoutTraverseUIEvent(UINT group, LPVOID params, BOOL* pbOutProcessed);

// Handlers attached to the window itself see every event of the window before the root's handlers do.
HLDOM_RESULT WINAPI HTMLayoutWindowAttachEventHandler(HWND hwnd, LPELEMENT_EVENT_PROC proc, LPVOID tag,
                                                      UINT subscription);
HLDOM_RESULT WINAPI HTMLayoutWindowDetachEventHandler(HWND hwnd, LPELEMENT_EVENT_PROC proc, LPVOID tag);

HLDOM_RESULT WINAPI HTMLayoutGetRootElement(HWND hwnd, HELEMENT* phe);
HLDOM_RESULT WINAPI HTMLayoutGetFocusElement(HWND hwnd, HELEMENT* phe);
// The deepest element at a point of the client area (no text nodes); the root when nothing else is there.
HLDOM_RESULT WINAPI HTMLayoutFindElement(HWND hwnd, POINT pt, HELEMENT* phe);
HLDOM_RESULT WINAPI HTMLayoutGetElementByUID(HWND hwnd, UINT uid, HELEMENT* phe);

// ---------------------------------------------------------------------------------------------------------------
// Elements.

HLDOM_RESULT WINAPI HTMLayout_UseElement(HELEMENT he);
HLDOM_RESULT WINAPI HTMLayout_UnuseElement(HELEMENT he);

// The window of the element; with rootWindow the top-level engine window (the same in this engine).
HLDOM_RESULT WINAPI HTMLayoutGetElementHwnd(HELEMENT he, HWND* p_hwnd, BOOL rootWindow);
HLDOM_RESULT WINAPI HTMLayoutGetElementUID(HELEMENT he, UINT* puid);
// The tag name in lower case ("div", "text", "popup"). Text nodes are never handed out.
HLDOM_RESULT WINAPI HTMLayoutGetElementType(HELEMENT he, LPCSTR* p_type);

// Tree. The root has no parent: HTMLayoutGetParentElement then gives null and fails with HLDOM_INVALID_HANDLE.
HLDOM_RESULT WINAPI HTMLayoutGetParentElement(HELEMENT he, HELEMENT* p_parent);
HLDOM_RESULT WINAPI HTMLayoutGetChildrenCount(HELEMENT he, UINT* count);
HLDOM_RESULT WINAPI HTMLayoutGetNthChild(HELEMENT he, UINT n, HELEMENT* phe);
HLDOM_RESULT WINAPI HTMLayoutGetElementIndex(HELEMENT he, UINT* p_index);
// The nearest element, the element itself included, that matches the selector, at most depth levels up (0: all).
HLDOM_RESULT WINAPI HTMLayoutSelectParent(HELEMENT he, LPCSTR selector, UINT depth, HELEMENT* heFound);

// Attributes. A missing attribute reads as null (result HLDOM_OK), a valueless one as the empty text. Setting null
// removes the attribute.
HLDOM_RESULT WINAPI HTMLayoutGetAttributeCount(HELEMENT he, UINT* p_count);
HLDOM_RESULT WINAPI HTMLayoutGetNthAttribute(HELEMENT he, UINT n, LPCSTR* p_name, LPCWSTR* p_value);
HLDOM_RESULT WINAPI HTMLayoutGetAttributeByName(HELEMENT he, LPCSTR name, LPCWSTR* p_value);
HLDOM_RESULT WINAPI HTMLayoutSetAttributeByName(HELEMENT he, LPCSTR name, LPCWSTR value);

// Styles. Get gives the computed value as CSS text ("n-resize", "block", "12px"); Set changes the element's inline
// style, and null removes the property from it.
HLDOM_RESULT WINAPI HTMLayoutGetStyleAttribute(HELEMENT he, LPCSTR name, LPCWSTR* p_value);
HLDOM_RESULT WINAPI HTMLayoutSetStyleAttribute(HELEMENT he, LPCSTR name, LPCWSTR value);

// Content. The setters replace the element's children; the text setters take text, not markup.
HLDOM_RESULT WINAPI HTMLayoutSetElementInnerText(HELEMENT he, LPCBYTE utf8, UINT length);
HLDOM_RESULT WINAPI HTMLayoutSetElementInnerText16(HELEMENT he, LPCWSTR utf16, UINT length);
HLDOM_RESULT WINAPI HTMLayoutGetElementInnerText(HELEMENT he, LPBYTE* p_utf8);
HLDOM_RESULT WINAPI HTMLayoutGetElementInnerText16(HELEMENT he, LPWSTR* p_utf16);
HLDOM_RESULT WINAPI HTMLayoutSetElementHtml(HELEMENT he, LPCBYTE html, DWORD htmlLength, UINT where);
// Zero-terminated UTF-8; outer includes the element's own tag.
HLDOM_RESULT WINAPI HTMLayoutGetElementHtml(HELEMENT he, LPBYTE* p_utf8, BOOL outer);
// Resolves the URL in the buffer against the document's base URL, in place.
HLDOM_RESULT WINAPI HTMLayoutCombineURL(HELEMENT he, LPWSTR szUrlBuffer, DWORD urlBufferSize);

// Creating and moving. A created or cloned element carries one hold of the caller's.
HLDOM_RESULT WINAPI HTMLayoutCreateElement(LPCSTR tagname, LPCWSTR textOrNull, HELEMENT* phe);
HLDOM_RESULT WINAPI HTMLayoutCloneElement(HELEMENT he, HELEMENT* phe); // deep, with attributes and inline style
// Inserts he as child number index of parent (HL_INSERT_LAST or any index past the end appends). An element that
// is in a document is moved. Styles, behaviours and layout of the new subtree are brought up to date at once.
HLDOM_RESULT WINAPI HTMLayoutInsertElement(HELEMENT he, HELEMENT hparent, UINT index);
// Takes the element out of its document (it stays alive while held); handlers get the detach notification.
HLDOM_RESULT WINAPI HTMLayoutDetachElement(HELEMENT he);
HLDOM_RESULT WINAPI HTMLayoutDeleteElement(HELEMENT he);
HLDOM_RESULT WINAPI HTMLayoutSortElements(HELEMENT he, UINT firstIndex, UINT lastIndex, ELEMENT_COMPARATOR* cmpFunc,
                                          LPVOID cmpFuncParam);

// Finding. VisitElements walks the element and its descendants in document order: tagName (or null for any; a
// trailing '*' matches a prefix), attributeName (or null; with a null attributeValue the attribute must be present,
// else equal), depth 0 for unlimited.
HLDOM_RESULT WINAPI HTMLayoutVisitElements(HELEMENT he, LPCSTR tagName, LPCSTR attributeName, LPCWSTR attributeValue,
                                           HTMLayoutElementCallback* callback, LPVOID param, DWORD depth);
// Calls back for each element under he (he included) that matches one of the comma-separated CSS selectors.
HLDOM_RESULT WINAPI HTMLayoutSelectElements(HELEMENT he, LPCSTR CSS_selectors, HTMLayoutElementCallback* callback,
                                            LPVOID param);
// Calls back for each child of he, in order.
HLDOM_RESULT WINAPI HTMLayoutEnumerate(HELEMENT he, HTMLayoutElementCallback* callback, LPVOID param);

// State. update TRUE repaints what the change affects.
HLDOM_RESULT WINAPI HTMLayoutGetElementState(HELEMENT he, UINT* pstateBits);
HLDOM_RESULT WINAPI HTMLayoutSetElementState(HELEMENT he, UINT stateBitsToSet, UINT stateBitsToClear, BOOL update);
// Enabled: neither the element nor an ancestor is disabled. Visible: the element and every ancestor are displayed
// and not hidden by "visibility"; whether the host window is shown does not matter.
HLDOM_RESULT WINAPI HTMLayoutIsElementEnabled(HELEMENT he, BOOL* pbEnabled);
HLDOM_RESULT WINAPI HTMLayoutIsElementVisible(HELEMENT he, BOOL* pbVisible);

// Updating. Both restyle the element's subtree and re-lay out; renderNow (or HL_REDRAW_NOW) also paints before
// returning, otherwise the window is invalidated.
HLDOM_RESULT WINAPI HTMLayoutUpdateElement(HELEMENT he, BOOL renderNow);
HLDOM_RESULT WINAPI HTMLayoutUpdateElementEx(HELEMENT he, UINT flags);

// Geometry and scrolling. A location of an element that is not displayed is the empty rectangle at 0,0.
HLDOM_RESULT WINAPI HTMLayoutGetElementLocation(HELEMENT he, LPRECT p_location, UINT areas);
HLDOM_RESULT WINAPI HTMLayoutScrollToView(HELEMENT he, UINT flags);
// The scroll position, the visible part of the content (relative to the element's border box) and the content size.
HLDOM_RESULT WINAPI HTMLayoutGetScrollInfo(HELEMENT he, LPPOINT scrollPos, LPRECT viewRect, LPSIZE contentSize);
HLDOM_RESULT WINAPI HTMLayoutSetScrollPos(HELEMENT he, POINT scrollPos, BOOL smooth);

// Input. The capture routes every mouse event of the window to he until ReleaseCapture or a capture change.
HLDOM_RESULT WINAPI HTMLayoutSetCapture(HELEMENT he);
// Periodic HL_HANDLE_TIMER events for the element; 0 stops them. A handler that returns FALSE for a tick, when none
// of the element's handlers returns TRUE, stops the timer.
HLDOM_RESULT WINAPI HTMLayoutSetTimer(HELEMENT he, UINT milliseconds);

// Events. Handlers. Attaching (proc, tag) again to the same element changes only its subscription.
HLDOM_RESULT WINAPI HTMLayoutAttachEventHandlerEx(HELEMENT he, LPELEMENT_EVENT_PROC proc, LPVOID tag,
                                                  UINT subscription);
HLDOM_RESULT WINAPI HTMLayoutDetachEventHandler(HELEMENT he, LPELEMENT_EVENT_PROC proc, LPVOID tag);
// Dispatches a behaviour event to he (sinking from the root, then bubbling) before returning.
HLDOM_RESULT WINAPI HTMLayoutSendEvent(HELEMENT he, UINT appEventCode, HELEMENT heSource, UINT_PTR reason,
                                       BOOL* handled);
// Queues it; it is dispatched from the window's message loop after the current event.
HLDOM_RESULT WINAPI HTMLayoutPostEvent(HELEMENT he, UINT appEventCode, HELEMENT heSource, UINT_PTR reason);
HLDOM_RESULT WINAPI HTMLayoutCallBehaviorMethod(HELEMENT he, HL_METHOD_PARAMS* params);
// Asks for the data of a URL on behalf of he, through the window's HL_LOAD_DATA notification; the data arrives as an
// HL_HANDLE_DATA_ARRIVED event on he.
HLDOM_RESULT WINAPI HTMLayoutRequestElementData(HELEMENT he, LPCWSTR url, UINT dataType, HELEMENT initiator);

// Controls. A text input, password or text area gives a string, also when empty; a number input an integer, or
// HL_T_UNDEFINED when empty; a check box or radio a boolean; a progress bar an integer; a list its current option's
// "value" (or text) as a string; a drop-down an integer when its options' values are integers, else a string.
HLDOM_RESULT WINAPI HTMLayoutControlGetType(HELEMENT he, UINT* pType);
HLDOM_RESULT WINAPI HTMLayoutControlGetValue(HELEMENT he, HL_VALUE* pVal);
// Setting a value raises no event.
HLDOM_RESULT WINAPI HTMLayoutControlSetValue(HELEMENT he, const HL_VALUE* pVal);

#ifdef __cplusplus
}
#endif
