/*
 * Gives scripts access to page elements by id, turning ANSI or UTF-8 script text into what
 * HTMLayout takes and back. Reads ask the page directly, and most changes look the element up at
 * once but queue the change itself; setText and setTextRaw write immediately. Natives that return
 * text share g_textResult, so a caller must copy one result before asking for the next. Control
 * values travel as HL_VALUE, whose type tag decides which field counts.
 */
#include "prog/_launcher/script/elementNatives.h"

#include "prog/_launcher/appWnd/elementLookup.h"
#include "prog/_launcher/appWnd/guiTasks.h"
#include "prog/_launcher/debugOut.h"
#include "prog/_launcher/script/scriptText.h"
#include "prog/_launcher/textConv.h"

#include <string>

namespace launcher {

namespace {

// The launcher-wide result of the natives that give text; valid until the next of them.
std::string g_textResult;

// The argument is a separate string before the buffer is overwritten, so a fallback pointing into
// the previous result still works.
const char* result(std::string text)
{
    g_textResult = std::move(text);
    return g_textResult.c_str();
}

// A missing element gives 0, which isEnabled reads as enabled and isChecked as unchecked.
UINT stateOf(HELEMENT element)
{
    UINT state = 0;
    if (element)
        HTMLayoutGetElementState(element, &state);
    return state;
}

bool controlValue(const char* id, HL_VALUE& value)
{
    const HELEMENT element = findElementById(id);
    // Cleared before the read, so a missing element leaves zeros and not stack contents.
    value = {};
    return element && HTMLayoutControlGetValue(element, &value) == HLDOM_OK;
}

std::wstring stringOf(const HL_VALUE& value)
{
    if (value.t != HL_T_STRING || !value.d)
        return {};
    // For a string, d holds the address and u the length in wide characters; the length is used
    // instead of looking for a terminator.
    return std::wstring(reinterpret_cast<const wchar_t*>(value.d), value.u);
}

// Text goes beside the value as an owned string, because the task may run after the caller's
// buffer is gone.
void queueValue(const char* id, const HL_VALUE& value, std::wstring text = {})
{
    if (const HELEMENT element = findElementById(id))
        queueSetValue(element, value, std::move(text));
}

void setAttributeWide(const char* id, const char* name, std::wstring value)
{
    if (const HELEMENT element = findElementById(id))
        queueSetAttribute(element, name ? name : "", std::move(value));
}

void queueHtml(const char* id, std::string utf8)
{
    const HELEMENT element = findElementById(id);
    if (!element)
        return;
    queueSetHtml(element, std::move(utf8));
    // Queued after the markup, so that the elements it creates exist when behaviors are attached.
    queueAttachBehavior(element);
}

} // namespace

void setControlState(const char* id, int set, int clear)
{
    queueSetState(findElementById(id), static_cast<UINT>(set), static_cast<UINT>(clear));
}

int getControlState(const char* id)
{
    return static_cast<int>(stateOf(findElementById(id)));
}

void enable(const char* id)
{
    queueSetState(findElementById(id), 0, HL_STATE_DISABLED);
}

void disable(const char* id)
{
    queueSetState(findElementById(id), HL_STATE_DISABLED, 0);
}

bool isEnabled(const char* id)
{
    return !(stateOf(findElementById(id)) & HL_STATE_DISABLED);
}

void check(const char* id)
{
    queueSetState(findElementById(id), HL_STATE_CHECKED, 0);
}

void uncheck(const char* id)
{
    queueSetState(findElementById(id), 0, HL_STATE_CHECKED);
}

bool isChecked(const char* id)
{
    return stateOf(findElementById(id)) & HL_STATE_CHECKED;
}

void setStyleAttribute(const char* id, const char* name, const char* value)
{
    const HELEMENT element = findElementById(id);
    if (!element) {
        outDebugPrintf("element %s not found, params were %s = %s", id, name, value);
        return;
    }
    queueSetStyle(element, name, ansiToWide(value));
    // Written when the change is queued, so the line does not prove that the page has applied it
    // yet.
    outDebugPrintf("element %s attr set: %s = %s", id, name, value);
}

// show and hide switch visibility, so the element keeps its room in the layout; display takes it
// out of the flow.
void show(const char* id)
{
    setStyleAttribute(id, "visibility", "visible");
}

void hide(const char* id)
{
    setStyleAttribute(id, "visibility", "hidden");
}

void display(const char* id, bool on)
{
    // Turning it on sets "block", whatever display the element had before.
    setStyleAttribute(id, "display", on ? "block" : "none");
}

bool isVisible(const char* id)
{
    const HELEMENT element = findElementById(id);
    // Only visibility is examined: an element switched off through display still counts as
    // visible, and so does a missing one.
    return !element || _wcsicmp(styleOf(element, "visibility").c_str(), L"hidden") != 0;
}

void setAttribute(const char* id, const char* name, const char* value)
{
    setAttributeWide(id, name, ansiToWide(value ? value : ""));
}

// The raw form takes UTF-8 where setAttribute takes ANSI; both pass null on as an empty text.
void setAttributeRaw(const char* id, const char* name, const char* value)
{
    setAttributeWide(id, name, utf8ToWide(value ? value : ""));
}

const char* getHtml(const char* id)
{
    // Held from the lookup until the markup has been converted and stored in the shared result.
    const std::lock_guard lock(elementLookupLock());
    return result(utf8ToAnsi(innerHtmlOf(findElementById(id))));
}

const char* getText(const char* id)
{
    return result(wideToAnsi(innerTextOf(findElementById(id))));
}

void setHtml(const char* id, const char* html)
{
    if (html && *html)
        queueHtml(id, ansiToUtf8(html));
}

void setHtmlRaw(const char* id, const char* html)
{
    queueHtml(id, html ? html : "");
}

// Null leaves the element alone, but an empty text clears it. The text is not parsed as markup, so
// it needs no escaping.
void setText(const char* id, const char* text)
{
    const HELEMENT element = findElementById(id);
    if (!element || !text)
        return;
    const std::wstring wide = ansiToWide(text);
    HTMLayoutSetElementInnerText16(element, wide.c_str(), static_cast<UINT>(wide.size()));
}

void setTextRaw(const char* id, const char* text)
{
    const HELEMENT element = findElementById(id);
    if (!element || !text)
        return;
    // This call takes UTF-8 and a length in bytes, where setText passes UTF-16 and a count of wide
    // characters.
    HTMLayoutSetElementInnerText(element, reinterpret_cast<const BYTE*>(text), static_cast<UINT>(strlen(text)));
}

void setValueInt(const char* id, int value)
{
    // A negative number survives the widening: -1 is sign-extended here, and the cast in
    // getValueInt gives -1 again.
    queueValue(id, {HL_T_INT, 0, static_cast<UINT_PTR>(value), 0});
}

void setValueReal(const char* id, float value)
{
    queueValue(id, {HL_T_FLOAT, 0, 0, value});
}

void setValueStr(const char* id, const char* value)
{
    // Address and length stay 0 because the text is handed over separately.
    queueValue(id, {HL_T_STRING, 0, 0, 0}, ansiToWide(value ? value : ""));
}

void setValueBool(const char* id, bool value)
{
    queueValue(id, {HL_T_BOOL, 0, value ? 1u : 0u, 0});
}

void setValue(const char* id, sqbind::ScriptValue value)
{
    switch (value.kind) {
    case sqbind::ScriptValue::Integer:
        return setValueInt(id, value.i);
    case sqbind::ScriptValue::Float:
        return setValueReal(id, value.f);
    case sqbind::ScriptValue::Bool:
        return setValueBool(id, value.b);
    case sqbind::ScriptValue::Text:
        return setValueStr(id, value.s);
    // A value of another kind, such as null, leaves the control unchanged.
    default:
        return;
    }
}

bool getValueBool(const char* id, bool fallback)
{
    HL_VALUE value;
    // The type has to match exactly: a control holding the integer 1 gives the fallback, not true.
    // The integer and real getters are equally strict.
    return controlValue(id, value) && value.t == HL_T_BOOL ? value.d != 0 : fallback;
}

int getValueInt(const char* id, int fallback)
{
    HL_VALUE value;
    return controlValue(id, value) && value.t == HL_T_INT ? static_cast<int>(value.d) : fallback;
}

const char* getValueStr(const char* id, const char* fallback)
{
    HL_VALUE value;
    // A missing element returns the fallback as given; a control without a text value returns it
    // after a round trip through wide characters.
    if (!findElementById(id))
        return result(fallback ? fallback : "");
    if (controlValue(id, value) && value.t == HL_T_STRING)
        return result(wideToAnsi(stringOf(value)));
    return result(wideToAnsi(ansiToWide(fallback ? fallback : "")));
}

float getValueReal(const char* id, float fallback)
{
    HL_VALUE value;
    return controlValue(id, value) && value.t == HL_T_FLOAT ? static_cast<float>(value.r) : fallback;
}

// Reads the value folded to ASCII. There is no fallback: a missing element, a failed read or a
// value that is not text gives an empty string.
const char* getConvStr(const char* id)
{
    HL_VALUE value;
    if (!controlValue(id, value))
        return result("");
    return result(wideToAnsi(foldToAscii(stringOf(value))));
}

// The script gets the type the control reports, with reals narrowed to float. Text points into the
// shared result and lasts only until the next text native; a missing element or another type gives
// null.
sqbind::ScriptValue getValue(const char* id)
{
    HL_VALUE value;
    if (!controlValue(id, value))
        return sqbind::ScriptValue::null();
    switch (value.t) {
    case HL_T_INT:
        return sqbind::ScriptValue::of(static_cast<int>(value.d));
    case HL_T_FLOAT:
        return sqbind::ScriptValue::of(static_cast<float>(value.r));
    case HL_T_BOOL:
        return sqbind::ScriptValue::of(value.d != 0);
    case HL_T_STRING:
        return sqbind::ScriptValue::of(result(wideToAnsi(stringOf(value))));
    default:
        return sqbind::ScriptValue::null();
    }
}

} // namespace launcher
