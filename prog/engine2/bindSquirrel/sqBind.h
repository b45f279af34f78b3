// A thin typed binding between the script machine and native functions. A native is an ordinary function; its
// parameter and result types decide how arguments are checked and read and how the result is handed back. No C++
// exception leaves a native: it becomes a script error. Used on the thread that runs the script machine.
#pragma once

#include <squirrel.h>

#include "prog/velkaInclude/kernel/vel_exception.h"
#include "prog/velkaInclude/util/vel_math.h"
#include "prog/velkaInclude/util/vel_string.h"

#include <tuple>
#include <type_traits>
#include <utility>

namespace sqbind {

// The script error for an argument of the wrong kind.
inline constexpr const char kIncorrectArgument[] = "Incorrect function argument";
// The script error for a method called on something that is not an instance of its class.
inline constexpr const char kInvalidInstance[] = "Invalid Instance Type";

// The script machine with the standard io, blob, math and string libraries and the standard error handlers, which
// report through `error`. Its memory comes from mem_script.
HSQUIRRELVM open_vm(SQPRINTFUNCTION print, SQPRINTFUNCTION error, int stackSize = 1024);
void close_vm(HSQUIRRELVM vm);

// Compiles the text (errors raised through the machine's handlers) and runs it once with the root table as
// `this`. False when it does not compile or its top level fails.
bool run_script(HSQUIRRELVM vm, const char* text, int length, const char* sourceName);

// A counted reference to a script value, such as a closure that the script registered.
class ScriptObject {
public:
    ScriptObject() { sq_resetobject(&m_object); }
    ScriptObject(HSQUIRRELVM vm, SQInteger index);
    ScriptObject(const ScriptObject& other);
    ScriptObject& operator=(const ScriptObject& other);
    ~ScriptObject() { reset(); }

    void reset();
    bool isNull() const { return m_vm == nullptr || sq_isnull(m_object); }
    SQObjectType type() const { return m_object._type; }
    void push(HSQUIRRELVM vm) const;
    HSQUIRRELVM vm() const { return m_vm; }
    const HSQOBJECT& handle() const { return m_object; }

private:
    HSQUIRRELVM m_vm = nullptr;
    HSQOBJECT m_object;
};

// A boolean argument that also takes null, integers and floats (nonzero is true).
struct Flag {
    bool value = false;
};

// One of the script's plain values, for natives that take or give any of them.
struct ScriptValue {
    enum Kind {
        Null,
        Bool,
        Integer,
        Float,
        Text,
    } kind = Null;
    bool b = false;
    int i = 0;
    float f = 0;
    const char* s = nullptr;

    static ScriptValue null() { return {}; }
    static ScriptValue of(bool v) { return {Bool, v, 0, 0, nullptr}; }
    static ScriptValue of(int v) { return {Integer, false, v, 0, nullptr}; }
    static ScriptValue of(float v) { return {Float, false, 0, v, nullptr}; }
    static ScriptValue of(const char* v) { return v ? ScriptValue{Text, false, 0, 0, v} : null(); }
};

// Reading an argument: false when the value at the index is of a kind the type does not take.
template <typename T>
struct Arg;

template <>
struct Arg<const char*> {
    static bool read(HSQUIRRELVM vm, SQInteger index, const char*& out)
    {
        return sq_gettype(vm, index) == OT_STRING && SQ_SUCCEEDED(sq_getstring(vm, index, &out));
    }
};
template <>
struct Arg<int> {
    static bool read(HSQUIRRELVM vm, SQInteger index, int& out);
};
template <>
struct Arg<float> {
    static bool read(HSQUIRRELVM vm, SQInteger index, float& out);
};
template <>
struct Arg<bool> {
    static bool read(HSQUIRRELVM vm, SQInteger index, bool& out);
};
template <>
struct Arg<Flag> {
    static bool read(HSQUIRRELVM vm, SQInteger index, Flag& out);
};
template <>
struct Arg<ScriptObject> {
    static bool read(HSQUIRRELVM vm, SQInteger index, ScriptObject& out);
};
template <>
struct Arg<ScriptValue> {
    static bool read(HSQUIRRELVM vm, SQInteger index, ScriptValue& out);
};
// Points and matrices cross as copies, in instances of the script classes "Point3" and "TMatrix" (see
// register_math_classes); an instance of a class derived from them serves too.
template <>
struct Arg<Point3> {
    static bool read(HSQUIRRELVM vm, SQInteger index, Point3& out);
};
template <>
struct Arg<TMatrix> {
    static bool read(HSQUIRRELVM vm, SQInteger index, TMatrix& out);
};

// Handing a result back: pushes one value.
void push(HSQUIRRELVM vm, bool value);
void push(HSQUIRRELVM vm, int value);
void push(HSQUIRRELVM vm, float value);
void push(HSQUIRRELVM vm, const char* value); // null for null
void push(HSQUIRRELVM vm, const String& value);
void push(HSQUIRRELVM vm, const ScriptValue& value);
void push(HSQUIRRELVM vm, const ScriptObject& value);
// A new instance holding a copy; SquirrelError "Push(): could not create INSTANCE copy of Point3" (or "of
// TMatrix") in a machine where the class is not registered.
void push(HSQUIRRELVM vm, const Point3& value);
void push(HSQUIRRELVM vm, const TMatrix& value);

// Runs a native's body and turns any exception into a script error.
template <typename Body>
SQInteger guarded(HSQUIRRELVM vm, Body body)
{
    try {
        return body();
    } catch (const SquirrelError& e) {
        return sq_throwerror(vm, e.message);
    } catch (const VelkaException& e) {
        return sq_throwerror(vm, e.description);
    } catch (...) {
        return sq_throwerror(vm, "native call failed");
    }
}

namespace detail {

template <typename>
struct Signature;
template <typename R, typename... A>
struct Signature<R (*)(A...)> {
    using Result = R;
    using Args = std::tuple<std::decay_t<A>...>;
};

template <typename Tuple, size_t... I>
bool readArgs(HSQUIRRELVM vm, SQInteger first, Tuple& args, std::index_sequence<I...>)
{
    const SQInteger top = sq_gettop(vm);
    if (first + SQInteger(sizeof...(I)) - 1 > top)
        return false;
    return (Arg<std::tuple_element_t<I, Tuple>>::read(vm, first + SQInteger(I), std::get<I>(args)) && ...);
}

template <auto Fn, typename Tuple>
SQInteger callAndPush(HSQUIRRELVM vm, Tuple& args)
{
    using R = typename Signature<decltype(Fn)>::Result;
    if constexpr (std::is_void_v<R>) {
        std::apply(Fn, args);
        return 0;
    } else {
        push(vm, std::apply(Fn, args));
        return 1;
    }
}

} // namespace detail

// The script entry of a global native: its arguments start after `this`.
template <auto Fn>
SQInteger function(HSQUIRRELVM vm)
{
    return guarded(vm, [vm]() -> SQInteger {
        using S = detail::Signature<decltype(Fn)>;
        typename S::Args args;
        if (!detail::readArgs(vm, 2, args, std::make_index_sequence<std::tuple_size_v<typename S::Args>>()))
            return sq_throwerror(vm, kIncorrectArgument);
        return detail::callAndPush<Fn>(vm, args);
    });
}

// A slot of the table on top of the stack.
void set_slot(HSQUIRRELVM vm, const char* name, SQFUNCTION function);
void set_slot(HSQUIRRELVM vm, const char* name, int value);

// One method of a class, for a class's table of methods.
struct Method {
    const char* name;
    SQFUNCTION function;
};

// The classes "Point3" (members x, y, z; constructed from up to three numbers, missing ones 0) and "TMatrix"
// (four columns of three floats, constructed as the identity; getcol(i) and setcol(i, Point3) for i from 0 to 3).
// Their instances hold the native value itself.
void register_math_classes(HSQUIRRELVM vm);

// A global native in the root table.
void register_global(HSQUIRRELVM vm, const char* name, SQFUNCTION function);
template <auto Fn>
void bind(HSQUIRRELVM vm, const char* name)
{
    register_global(vm, name, &function<Fn>);
}
// An integer the script reads by its name; a bare name cannot be assigned.
void bind_constant(HSQUIRRELVM vm, const char* name, int value);

// The script's type code of the value at the index (for example 0x1000001 for null).
unsigned type_code(HSQUIRRELVM vm, SQInteger index);

} // namespace sqbind
