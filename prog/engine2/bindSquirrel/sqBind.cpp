/*
 * Connects native code to the Squirrel machine: it supplies the machine's memory functions, opens
 * and closes it, runs script text, and moves values across its stack. The read functions turn a
 * stack value into a native one and report a wrong kind by returning false; the push functions do
 * the reverse and leave one value on the stack. Script objects kept outside the stack are held by
 * counted references. The registration helpers rely on a fixed stack layout, so the order of their
 * pushes and pops matters.
 */
#include "prog/engine2/bindSquirrel/sqBind.h"

#include <sqstdaux.h>
#include <sqstdblob.h>
#include <sqstdio.h>
#include <sqstdmath.h>
#include <sqstdstring.h>

#include "prog/velkaInclude/memory/vel_mem.h"

// The machine's memory hooks: everything it allocates comes from the script's allocator.
void* sq_vm_malloc(SQUnsignedInteger size)
{
    return mem_script->alloc(size);
}

void* sq_vm_realloc(void* block, SQUnsignedInteger, SQUnsignedInteger size)
{
    // The old size is not passed on, because the allocator works from the block alone.
    return mem_script->realloc(block, size);
}

void sq_vm_free(void* block, SQUnsignedInteger)
{
    mem_script->free(block);
}

namespace sqbind {

HSQUIRRELVM open_vm(SQPRINTFUNCTION print, SQPRINTFUNCTION error, int stackSize)
{
    HSQUIRRELVM vm = sq_open(stackSize);
    sq_setprintfunc(vm, print, error ? error : print);
    // The library registration functions put their entries into the table on top of the stack, so
    // the root table has to stay there until they are done.
    sq_pushroottable(vm);
    sqstd_register_iolib(vm);
    sqstd_register_bloblib(vm);
    sqstd_register_mathlib(vm);
    sqstd_register_stringlib(vm);
    sqstd_seterrorhandlers(vm);
    sq_pop(vm, 1);
    return vm;
}

void close_vm(HSQUIRRELVM vm)
{
    if (vm)
        sq_close(vm);
}

bool run_script(HSQUIRRELVM vm, const char* text, int length, const char* sourceName)
{
    const SQInteger top = sq_gettop(vm);
    bool ok = SQ_SUCCEEDED(sq_compilebuffer(vm, text, length, sourceName ? sourceName : "", SQTrue));
    if (ok) {
        sq_pushroottable(vm);
        ok = SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue));
    }
    // A successful compile leaves the closure on the stack, and the call removes only its
    // arguments, so the old top is put back on both paths.
    sq_settop(vm, top);
    return ok;
}

ScriptObject::ScriptObject(HSQUIRRELVM vm, SQInteger index) : m_vm(vm)
{
    sq_resetobject(&m_object);
    sq_getstackobj(vm, index, &m_object);
    // The added reference keeps the value alive after it has left the stack.
    sq_addref(vm, &m_object);
}

ScriptObject::ScriptObject(const ScriptObject& other) : m_vm(other.m_vm), m_object(other.m_object)
{
    if (m_vm)
        sq_addref(m_vm, &m_object);
}

ScriptObject& ScriptObject::operator=(const ScriptObject& other)
{
    if (this != &other) {
        // Releasing the old value may destroy the place where the other object lives, so a counted
        // copy holds the new value first. The copy gives up its own reference at the end of the
        // block, hence the second addref below.
        ScriptObject copy(other);
        reset();
        m_vm = copy.m_vm;
        m_object = copy.m_object;
        if (m_vm)
            sq_addref(m_vm, &m_object);
    }
    return *this;
}

void ScriptObject::reset()
{
    if (m_vm)
        sq_release(m_vm, &m_object);
    m_vm = nullptr;
    sq_resetobject(&m_object);
}

void ScriptObject::push(HSQUIRRELVM vm) const
{
    if (m_vm)
        sq_pushobject(vm, m_object);
    else
        sq_pushnull(vm);
}

bool Arg<int>::read(HSQUIRRELVM vm, SQInteger index, int& out)
{
    switch (sq_gettype(vm, index)) {
    case OT_INTEGER: {
        SQInteger value = 0;
        sq_getinteger(vm, index, &value);
        out = int(value);
        return true;
    }
    case OT_FLOAT: {
        SQFloat value = 0;
        sq_getfloat(vm, index, &value);
        // The fraction is dropped: 2.9 becomes 2 and -2.9 becomes -2.
        out = int(value);
        return true;
    }
    default:
        return false;
    }
}

bool Arg<float>::read(HSQUIRRELVM vm, SQInteger index, float& out)
{
    switch (sq_gettype(vm, index)) {
    case OT_INTEGER: {
        SQInteger value = 0;
        sq_getinteger(vm, index, &value);
        out = float(value);
        return true;
    }
    case OT_FLOAT: {
        SQFloat value = 0;
        sq_getfloat(vm, index, &value);
        out = float(value);
        return true;
    }
    default:
        return false;
    }
}

bool Arg<bool>::read(HSQUIRRELVM vm, SQInteger index, bool& out)
{
    if (sq_gettype(vm, index) != OT_BOOL)
        return false;
    SQBool value = SQFalse;
    sq_getbool(vm, index, &value);
    out = value != SQFalse;
    return true;
}

bool Arg<Flag>::read(HSQUIRRELVM vm, SQInteger index, Flag& out)
{
    switch (sq_gettype(vm, index)) {
    case OT_BOOL:
    case OT_NULL:
    case OT_INTEGER:
    case OT_FLOAT: {
        SQBool value = SQFalse;
        sq_tobool(vm, index, &value);
        out.value = value != SQFalse;
        return true;
    }
    // Strings, tables and other kinds are refused here, although sq_tobool could give a result for
    // them.
    default:
        return false;
    }
}

bool Arg<ScriptObject>::read(HSQUIRRELVM vm, SQInteger index, ScriptObject& out)
{
    // Any kind is accepted; a null gives an object that has a machine but still reports isNull.
    out = ScriptObject(vm, index);
    return true;
}

bool Arg<ScriptValue>::read(HSQUIRRELVM vm, SQInteger index, ScriptValue& out)
{
    switch (sq_gettype(vm, index)) {
    case OT_NULL:
        out = ScriptValue::null();
        return true;
    case OT_BOOL: {
        bool b = false;
        Arg<bool>::read(vm, index, b);
        out = ScriptValue::of(b);
        return true;
    }
    case OT_INTEGER: {
        int i = 0;
        Arg<int>::read(vm, index, i);
        out = ScriptValue::of(i);
        return true;
    }
    case OT_FLOAT: {
        float f = 0;
        Arg<float>::read(vm, index, f);
        out = ScriptValue::of(f);
        return true;
    }
    case OT_STRING: {
        const char* s = nullptr;
        sq_getstring(vm, index, &s);
        // The pointer is into the script's own string, so it must not be kept after that string is
        // released.
        out = ScriptValue::of(s);
        return true;
    }
    default:
        return false;
    }
}

void push(HSQUIRRELVM vm, bool value)
{
    sq_pushbool(vm, value ? SQTrue : SQFalse);
}

void push(HSQUIRRELVM vm, int value)
{
    sq_pushinteger(vm, value);
}

void push(HSQUIRRELVM vm, float value)
{
    sq_pushfloat(vm, value);
}

void push(HSQUIRRELVM vm, const char* value)
{
    if (value)
        sq_pushstring(vm, value, -1);
    else
        sq_pushnull(vm);
}

void push(HSQUIRRELVM vm, const String& value)
{
    // The explicit length keeps zero bytes inside the text, which a search for the terminator
    // would cut off.
    sq_pushstring(vm, value.str(), value.length());
}

void push(HSQUIRRELVM vm, const ScriptValue& value)
{
    switch (value.kind) {
    case ScriptValue::Bool:
        push(vm, value.b);
        break;
    case ScriptValue::Integer:
        push(vm, value.i);
        break;
    case ScriptValue::Float:
        push(vm, value.f);
        break;
    case ScriptValue::Text:
        push(vm, value.s);
        break;
    default:
        sq_pushnull(vm);
    }
}

void push(HSQUIRRELVM vm, const ScriptObject& value)
{
    value.push(vm);
}

void set_slot(HSQUIRRELVM vm, const char* name, SQFUNCTION function)
{
    sq_pushstring(vm, name, -1);
    sq_newclosure(vm, function, 0);
    sq_setnativeclosurename(vm, -1, name);
    // Name and closure sit above the table, which is therefore at -3; newslot takes both off and
    // leaves the table on top.
    sq_newslot(vm, -3, SQFalse);
}

void set_slot(HSQUIRRELVM vm, const char* name, int value)
{
    sq_pushstring(vm, name, -1);
    sq_pushinteger(vm, value);
    sq_newslot(vm, -3, SQFalse);
}

void register_global(HSQUIRRELVM vm, const char* name, SQFUNCTION function)
{
    sq_pushroottable(vm);
    set_slot(vm, name, function);
    sq_pop(vm, 1);
}

void bind_constant(HSQUIRRELVM vm, const char* name, int value)
{
    // The constant table makes a bare name read-only to the compiler; the root table serves "::name".
    sq_pushconsttable(vm);
    set_slot(vm, name, value);
    sq_pop(vm, 1);
    sq_pushroottable(vm);
    set_slot(vm, name, value);
    sq_pop(vm, 1);
}

unsigned type_code(HSQUIRRELVM vm, SQInteger index)
{
    return unsigned(sq_gettype(vm, index));
}

} // namespace sqbind
