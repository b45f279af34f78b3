// A script machine for a test, with what it prints and reports collected.
#pragma once

#include "prog/engine2/bindSquirrel/sqBind.h"

#include <cstdarg>
#include <cstdio>
#include <string>

// Owns one script machine for the length of a test and routes its print and error callbacks into
// two static strings, so a test can compare what a script wrote. Those strings belong to the
// process: constructing another ScriptVm empties them, and two live machines would add to the same
// pair. Scripts leave their results in the root table, and global() reads them back as text.
class ScriptVm {
public:
    ScriptVm() : m_vm(sqbind::open_vm(&ScriptVm::print, &ScriptVm::error)) { printed().clear(), errors().clear(); }
    ~ScriptVm() { sqbind::close_vm(m_vm); }
    ScriptVm(const ScriptVm&) = delete;
    ScriptVm& operator=(const ScriptVm&) = delete;

    HSQUIRRELVM vm() const { return m_vm; }
    bool run(const std::string& script) { return sqbind::run_script(m_vm, script.data(), int(script.size()), "t"); }

    // A global's value as text: "null", "true", 12, 2.5 or the string itself.
    std::string global(const char* name)
    {
        // The saved top lets one sq_settop drop the root table, the value and the string that
        // sq_tostring adds, whichever branch ran.
        const SQInteger top = sq_gettop(m_vm);
        sq_pushroottable(m_vm);
        sq_pushstring(m_vm, name, -1);
        std::string value = "<absent>";
        if (SQ_SUCCEEDED(sq_get(m_vm, -2))) {
            if (sq_gettype(m_vm, -1) == OT_NULL) {
                value = "null";
            } else if (SQ_SUCCEEDED(sq_tostring(m_vm, -1))) {
                const SQChar* text = nullptr;
                sq_getstring(m_vm, -1, &text);
                // Copied before the stack is cut, because the pointer belongs to the machine.
                value = text;
            }
        }
        sq_settop(m_vm, top);
        return value;
    }

    static std::string& printed()
    {
        static std::string text;
        return text;
    }
    static std::string& errors()
    {
        static std::string text;
        return text;
    }

private:
    static void collect(std::string& into, const SQChar* format, va_list args)
    {
        char line[2048];
        // One call collects at most 2047 characters; the rest is cut off.
        std::vsnprintf(line, sizeof(line), format, args);
        into += line;
    }
    static void print(HSQUIRRELVM, const SQChar* format, ...)
    {
        va_list args;
        va_start(args, format);
        collect(printed(), format, args);
        va_end(args);
    }
    static void error(HSQUIRRELVM, const SQChar* format, ...)
    {
        va_list args;
        va_start(args, format);
        collect(errors(), format, args);
        va_end(args);
    }

    HSQUIRRELVM m_vm;
};
