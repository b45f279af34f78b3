// The script natives that read and change elements of the page, addressed by their "id" (ANSI). Reads go to the
// page at once; changes are GUI tasks, so a read in the same handler does not see them yet. A missing element is
// never an error: changes are skipped and reads give their default.
#pragma once

#include "prog/engine2/bindSquirrel/sqBind.h"

namespace launcher {

void setControlState(const char* id, int set, int clear);
int getControlState(const char* id);
void enable(const char* id);
void disable(const char* id);
bool isEnabled(const char* id);
void check(const char* id);
void uncheck(const char* id);
bool isChecked(const char* id);

void setStyleAttribute(const char* id, const char* name, const char* value);
void show(const char* id);
void hide(const char* id);
void display(const char* id, bool on);
bool isVisible(const char* id);
void setAttribute(const char* id, const char* name, const char* value);
void setAttributeRaw(const char* id, const char* name, const char* value);

const char* getHtml(const char* id);
const char* getText(const char* id);
// An empty text leaves the element as it is; the raw form empties it.
void setHtml(const char* id, const char* html);
void setHtmlRaw(const char* id, const char* html);
void setText(const char* id, const char* text);
void setTextRaw(const char* id, const char* text);

void setValueInt(const char* id, int value);
void setValueReal(const char* id, float value);
void setValueStr(const char* id, const char* value);
void setValueBool(const char* id, bool value);
void setValue(const char* id, sqbind::ScriptValue value);
bool getValueBool(const char* id, bool fallback);
int getValueInt(const char* id, int fallback);
const char* getValueStr(const char* id, const char* fallback);
float getValueReal(const char* id, float fallback);
const char* getConvStr(const char* id);
sqbind::ScriptValue getValue(const char* id);

} // namespace launcher
