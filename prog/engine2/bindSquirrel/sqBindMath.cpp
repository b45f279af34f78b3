// The script classes for points and matrices. An instance holds its native value in the memory the machine gives
// it for the class (its user-data size), so a value needs no release hook. The registry keeps each class, so a
// script that reuses the global name does not stop values from crossing.
#include "prog/engine2/bindSquirrel/sqBind.h"

#include <cstdio>
#include <cstring>

namespace sqbind {
namespace {

// What registerClass and pushValue need to know about one native type. Types are told apart by the
// address of their record and not by its name, so each type must keep one record that never moves.
struct ValueClass {
    const char* name;
    // Both the user-data size given to the class and the number of bytes pushValue copies, so it
    // has to be the sizeof of the type that valueAt casts to.
    size_t size;
    const char* pushError;
};

// The records' addresses tag the classes and key them in the registry.
const ValueClass kPoint3Class{"Point3", sizeof(Point3), "Push(): could not create INSTANCE copy of Point3"};
const ValueClass kTMatrixClass{"TMatrix", sizeof(TMatrix), "Push(): could not create INSTANCE copy of TMatrix"};

SQUserPointer tagOf(const ValueClass& type)
{
    // SQUserPointer is a plain void pointer, so the const has to go. The address serves only as an
    // identity; nothing here writes through it.
    return const_cast<ValueClass*>(&type);
}

// The value inside the instance at the index, null when the value there is no instance of the class.
template <typename T>
T* valueAt(HSQUIRRELVM vm, SQInteger index, const ValueClass& type)
{
    SQUserPointer pointer = nullptr;
    // sq_getinstanceup compares the tag with the instance's class and then with its bases, so an
    // instance of a script class derived from Point3 is accepted too.
    if (sq_gettype(vm, index) != OT_INSTANCE || SQ_FAILED(sq_getinstanceup(vm, index, &pointer, tagOf(type))))
        return nullptr;
    return static_cast<T*>(pointer);
}

// Slot 1 holds the script's "this", which a script can choose through call(), so it is checked
// like an argument. A mismatch throws, which is why the natives here call this inside guarded().
template <typename T>
T& self(HSQUIRRELVM vm, const ValueClass& type)
{
    T* value = valueAt<T>(vm, 1, type);
    if (!value)
        throw SquirrelError(kInvalidInstance);
    return *value;
}

// Leaves one new instance on the stack, or throws with the stack as it was. sq_createinstance runs
// no constructor, so the instance's memory has no value until the copy at the end.
void pushValue(HSQUIRRELVM vm, const ValueClass& type, const void* value)
{
    sq_pushregistrytable(vm);
    sq_pushuserpointer(vm, tagOf(type));
    const bool found = SQ_SUCCEEDED(sq_rawget(vm, -2));
    if (!found || SQ_FAILED(sq_createinstance(vm, -1))) {
        // A failed sq_rawget takes the key and pushes nothing, leaving only the registry to pop.
        // If the instance failed instead, the class is there as well.
        sq_pop(vm, found ? 2 : 1);
        throw SquirrelError(type.pushError);
    }
    sq_remove(vm, -2); // the class
    sq_remove(vm, -2); // the registry
    SQUserPointer memory = nullptr;
    // The null tag skips the type check; the class was just fetched under its own tag.
    sq_getinstanceup(vm, -1, &memory, nullptr);
    // A bytewise copy, so the types crossing here must stay trivially copyable.
    std::memcpy(memory, value, type.size);
}

// A member read or write of a name the class does not have. A null error is the machine's own "no such member",
// which it reports with the name.
SQInteger noSuchMember(HSQUIRRELVM vm)
{
    sq_pushnull(vm);
    return sq_throwobject(vm);
}

// Finds the field named by the key in slot 2, for reads and writes alike. Only a one-character key
// can match: "x" gives the address of point.x, while "xy" and "w" give null.
float* pointMember(Point3& point, HSQUIRRELVM vm)
{
    const char* key = nullptr;
    if (!Arg<const char*>::read(vm, 2, key) || key[0] == 0 || key[1] != 0)
        return nullptr;
    switch (key[0]) {
    case 'x':
        return &point.x;
    case 'y':
        return &point.y;
    case 'z':
        return &point.z;
    default:
        return nullptr;
    }
}

// Takes up to three numbers and leaves the rest zero: Point3(1, 2) becomes (1, 2, 0). They are
// gathered in a local array first, so a bad argument does not leave the instance half written.
SQInteger point3Constructor(HSQUIRRELVM vm)
{
    return guarded(vm, [vm]() -> SQInteger {
        Point3& point = self<Point3>(vm, kPoint3Class);
        float xyz[3] = {};
        // Slot 1 is the instance itself and does not count as an argument.
        const SQInteger given = sq_gettop(vm) - 1;
        if (given > 3)
            return sq_throwerror(vm, kIncorrectArgument);
        for (SQInteger i = 0; i < given; ++i) {
            if (!Arg<float>::read(vm, 2 + i, xyz[i]))
                return sq_throwerror(vm, kIncorrectArgument);
        }
        point = {xyz[0], xyz[1], xyz[2]};
        return 0;
    });
}

SQInteger point3Get(HSQUIRRELVM vm)
{
    return guarded(vm, [vm]() -> SQInteger {
        const float* member = pointMember(self<Point3>(vm, kPoint3Class), vm);
        if (!member)
            return noSuchMember(vm);
        push(vm, *member);
        return 1;
    });
}

SQInteger point3Set(HSQUIRRELVM vm)
{
    return guarded(vm, [vm]() -> SQInteger {
        float* member = pointMember(self<Point3>(vm, kPoint3Class), vm);
        if (!member)
            return sq_throwerror(vm, "a Point3 has only the members x, y and z");
        if (!Arg<float>::read(vm, 3, *member))
            return sq_throwerror(vm, kIncorrectArgument);
        return 0;
    });
}

SQInteger point3ToString(HSQUIRRELVM vm)
{
    return guarded(vm, [vm]() -> SQInteger {
        const Point3& point = self<Point3>(vm, kPoint3Class);
        char text[96];
        // %g drops trailing zeros, so the point 1, 2.5, 0 prints as (1, 2.5, 0).
        std::snprintf(text, sizeof(text), "(%g, %g, %g)", double(point.x), double(point.y), double(point.z));
        push(vm, static_cast<const char*>(text));
        return 1;
    });
}

// `clone` makes an instance without a constructor; this gives it the original's value.
template <typename T, const ValueClass& type>
SQInteger cloned(HSQUIRRELVM vm)
{
    return guarded(vm, [vm]() -> SQInteger {
        T& copy = self<T>(vm, type);
        const T* original = valueAt<T>(vm, 2, type);
        if (!original)
            return sq_throwerror(vm, kIncorrectArgument);
        copy = *original;
        return 0;
    });
}

// Accepts either no arguments, for the identity, or exactly four points, which become columns 0 to
// 3 in that order.
SQInteger tmatrixConstructor(HSQUIRRELVM vm)
{
    return guarded(vm, [vm]() -> SQInteger {
        TMatrix& matrix = self<TMatrix>(vm, kTMatrixClass);
        const SQInteger given = sq_gettop(vm) - 1;
        if (given == 0) {
            matrix = TMatrix::identity();
            return 0;
        }
        if (given != 4)
            return sq_throwerror(vm, kIncorrectArgument);
        // Filled apart from the instance, so a wrong fourth argument does not leave three columns
        // replaced.
        TMatrix columns;
        for (int i = 0; i < 4; ++i) {
            Point3 column;
            if (!Arg<Point3>::read(vm, 2 + i, column))
                return sq_throwerror(vm, kIncorrectArgument);
            columns.m[i][0] = column.x;
            columns.m[i][1] = column.y;
            columns.m[i][2] = column.z;
        }
        matrix = columns;
        return 0;
    });
}

// The range check guards the indexing of m in getcol and setcol; it runs only after the read
// succeeded.
bool readColumn(HSQUIRRELVM vm, int& column)
{
    return Arg<int>::read(vm, 2, column) && column >= 0 && column < 4;
}

SQInteger tmatrixGetCol(HSQUIRRELVM vm)
{
    return guarded(vm, [vm]() -> SQInteger {
        const TMatrix& matrix = self<TMatrix>(vm, kTMatrixClass);
        int column = 0;
        if (!readColumn(vm, column))
            return sq_throwerror(vm, kIncorrectArgument);
        // The script gets a copy: changing x of the returned point leaves the matrix alone until
        // setcol writes it back.
        push(vm, Point3{matrix.m[column][0], matrix.m[column][1], matrix.m[column][2]});
        return 1;
    });
}

SQInteger tmatrixSetCol(HSQUIRRELVM vm)
{
    return guarded(vm, [vm]() -> SQInteger {
        TMatrix& matrix = self<TMatrix>(vm, kTMatrixClass);
        int column = 0;
        Point3 value;
        // Both arguments are read before the first write, so an error changes nothing.
        if (!readColumn(vm, column) || !Arg<Point3>::read(vm, 3, value))
            return sq_throwerror(vm, kIncorrectArgument);
        matrix.m[column][0] = value.x;
        matrix.m[column][1] = value.y;
        matrix.m[column][2] = value.z;
        return 0;
    });
}

SQInteger tmatrixToString(HSQUIRRELVM vm)
{
    return guarded(vm, [vm]() -> SQInteger {
        const TMatrix& t = self<TMatrix>(vm, kTMatrixClass);
        char text[320];
        std::snprintf(text, sizeof(text), "[[%g, %g, %g] [%g, %g, %g] [%g, %g, %g] [%g, %g, %g]]", double(t.m[0][0]),
                      double(t.m[0][1]), double(t.m[0][2]), double(t.m[1][0]), double(t.m[1][1]), double(t.m[1][2]),
                      double(t.m[2][0]), double(t.m[2][1]), double(t.m[2][2]), double(t.m[3][0]), double(t.m[3][1]),
                      double(t.m[3][2]));
        push(vm, static_cast<const char*>(text));
        return 1;
    });
}

// The class has no slots named x, y or z, so the machine falls back to _get and _set for them.
const Method kPoint3Methods[] = {
    {"constructor", point3Constructor},        {"_get", point3Get}, {"_set", point3Set}, {"_tostring", point3ToString},
    {"_cloned", cloned<Point3, kPoint3Class>},
};

const Method kTMatrixMethods[] = {
    {"constructor", tmatrixConstructor},
    {"getcol", tmatrixGetCol},
    {"setcol", tmatrixSetCol},
    {"_tostring", tmatrixToString},
    {"_cloned", cloned<TMatrix, kTMatrixClass>},
};

// Builds the class on the stack and stores it twice, in the registry for pushValue and in the root
// table for scripts.
template <size_t N>
void registerClass(HSQUIRRELVM vm, const ValueClass& type, const Method (&methods)[N])
{
    const SQInteger top = sq_gettop(vm);
    sq_pushroottable(vm);
    sq_pushstring(vm, type.name, -1);
    sq_newclass(vm, SQFalse);
    // Tag and size must be set before the first instance exists, since creating one locks the
    // class.
    sq_settypetag(vm, -1, tagOf(type));
    sq_setclassudsize(vm, -1, SQInteger(type.size));
    for (const Method& method : methods)
        set_slot(vm, method.name, method.function);

    sq_pushregistrytable(vm);
    sq_pushuserpointer(vm, tagOf(type));
    // Below the new value lie the key at -1, the registry at -2 and the class at -3; this pushes
    // the class a second time as the slot's value.
    sq_push(vm, -3);
    sq_newslot(vm, -3, SQFalse);
    sq_pop(vm, 1);

    // The stack is back to root table, name and class, so this makes the global and leaves only
    // the root table to drop.
    sq_newslot(vm, -3, SQFalse);
    sq_settop(vm, top);
}

} // namespace

// On false, out keeps its old value.
bool Arg<Point3>::read(HSQUIRRELVM vm, SQInteger index, Point3& out)
{
    const Point3* value = valueAt<Point3>(vm, index, kPoint3Class);
    if (value)
        out = *value;
    return value != nullptr;
}

bool Arg<TMatrix>::read(HSQUIRRELVM vm, SQInteger index, TMatrix& out)
{
    const TMatrix* value = valueAt<TMatrix>(vm, index, kTMatrixClass);
    if (value)
        out = *value;
    return value != nullptr;
}

void push(HSQUIRRELVM vm, const Point3& value)
{
    pushValue(vm, kPoint3Class, &value);
}

void push(HSQUIRRELVM vm, const TMatrix& value)
{
    pushValue(vm, kTMatrixClass, &value);
}

// Has to run for each machine before a point or matrix is pushed to it, as pushValue throws when
// the registry has no class.
void register_math_classes(HSQUIRRELVM vm)
{
    registerClass(vm, kPoint3Class, kPoint3Methods);
    registerClass(vm, kTMatrixClass, kTMatrixMethods);
}

} // namespace sqbind
