// The DataBlock class for scripts. Every method is a thin call of the block operation of the same name; the
// binding checks argument kinds, keeps roots alive while instances refer into them, and refuses what would end the
// process (resetting or loading a block that is not a root).
#include "prog/engine2/bindSquirrel/sqBindDataBlock.h"

#include "prog/engine2/bindSquirrel/sqBind.h"
#include "prog/velkaInclude/ioSys/vel_dataBlock.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace {

using sqbind::Flag;
using sqbind::kInvalidInstance;
using sqbind::ScriptValue;

constexpr const char kClassName[] = "DataBlock";
constexpr const char kClassKey[] = "DataBlock class of the engine";
constexpr const char kRootOnly[] = "reset, load and loadFromText need a root DataBlock";
constexpr const char kRemoved[] = "the DataBlock was removed from its tree";

// Only its address matters: as the type tag of the class it tells instances of DataBlock, and of
// script classes derived from it, from others.
int g_classTag;

// A root block shared by the instances that refer into its tree; the last one to go deletes it.
struct RootHolder {
    DataBlock* root;
    // For an owned root, the number of script instances that refer to it or to a block below it.
    int references;
    bool owned;
};

// What a script instance holds.
struct ScriptBlock {
    // Not owned: it may be the root or a block below it, and it may have been deleted since, so it
    // is used only after instanceAt has checked it.
    DataBlock* block;
    RootHolder* holder;
};

// Gives up one reference; the last one for an owned root deletes the whole tree together with the
// holder.
void release(RootHolder* holder)
{
    if (--holder->references > 0 || !holder->owned)
        return;
    delete holder->root;
    delete holder;
}

// Serves as the machine's release hook and is also called directly when a constructor runs again.
// It drops the instance's hold on the tree but does not touch the block.
SQInteger releaseInstance(SQUserPointer pointer, SQInteger)
{
    auto* instance = static_cast<ScriptBlock*>(pointer);
    if (instance) {
        release(instance->holder);
        delete instance;
    }
    return 0;
}

// The shared empty block that getBlockByNameEx hands out lives for the whole process.
RootHolder* sharedEmptyHolder(DataBlock* empty)
{
    // The count starts at 1 for the holder itself, so it stays above 0 as instances come and go.
    static RootHolder holder{empty, 1, false};
    holder.root = empty;
    return &holder;
}

// Searches the tree depth first by address alone. The block is not read, so the pointer may be one
// whose block has already been deleted. The cost grows with the size of the tree, and each method
// call pays it for `this`.
bool contains(const DataBlock* tree, const DataBlock* block)
{
    if (tree == block)
        return true;
    for (int i = 0; i < tree->blockCount(); ++i) {
        if (contains(tree->getBlock(i), block))
            return true;
    }
    return false;
}

// The instance at the index, checked: of this class and still part of its tree.
ScriptBlock* instanceAt(HSQUIRRELVM vm, SQInteger index, const char* failure)
{
    SQUserPointer pointer = nullptr;
    // The tag check fails for instances of unrelated classes. The pointer is null when no
    // constructor of this class has run, as when a derived script class does not call its base
    // constructor.
    if (sq_gettype(vm, index) != OT_INSTANCE || SQ_FAILED(sq_getinstanceup(vm, index, &pointer, &g_classTag)) ||
        !pointer)
        throw SquirrelError(failure);
    auto* instance = static_cast<ScriptBlock*>(pointer);
    // A script may keep an instance of a block that has since been removed through another
    // instance; the search turns its next use into a script error.
    if (!contains(instance->holder->root, instance->block))
        throw SquirrelError(kRemoved);
    return instance;
}

// Creates an instance of the class without running its constructor and gives it the block.
void pushInstance(HSQUIRRELVM vm, DataBlock* block, RootHolder* holder)
{
    if (!block) {
        sq_pushnull(vm);
        return;
    }
    sq_pushregistrytable(vm);
    sq_pushstring(vm, kClassKey, -1);
    const bool found = SQ_SUCCEEDED(sq_rawget(vm, -2));
    if (!found || SQ_FAILED(sq_createinstance(vm, -1))) {
        // A failed lookup has already taken the key off, leaving only the registry; a failed
        // creation leaves the class and the registry.
        sq_pop(vm, found ? 2 : 1);
        throw SquirrelError("Push(): could not create INSTANCE of DataBlock");
    }
    sq_remove(vm, -2); // the class
    sq_remove(vm, -2); // the registry
    // The new instance counts as one more user of the tree, which releaseInstance undoes when the
    // machine drops it. Two calls for one block therefore give two instances that share block and
    // holder.
    ++holder->references;
    sq_setinstanceup(vm, -1, new ScriptBlock{block, holder});
    sq_setreleasehook(vm, -1, releaseInstance);
}

// An integer point crosses as a float point. Into the block each coordinate is rounded to the nearest integer,
// ties to even, as the processor rounds by default; beyond the range of an integer it stops at the end.
int roundToInt(float value)
{
    // 2.5 gives 2 and 3.5 gives 4. The work is done in double because it holds the largest int
    // exactly, which float does not.
    const double rounded = std::nearbyint(double(value));
    // Only a NaN differs from itself; it becomes 0, because neither range test below would catch
    // it and it has no integer value.
    if (rounded != rounded)
        return 0;
    if (rounded >= double(INT_MAX))
        return INT_MAX;
    if (rounded <= double(INT_MIN))
        return INT_MIN;
    return int(rounded);
}

IPoint3 toIPoint3(const Point3& p)
{
    return {roundToInt(p.x), roundToInt(p.y), roundToInt(p.z)};
}

// A float holds each whole number exactly only up to 16777216, so 16777217 comes out as 16777216.
Point3 toPoint3(const IPoint3& p)
{
    return {float(p.x), float(p.y), float(p.z)};
}

// The values of a parameter that cross into the script. Other points and colours have no script class and give
// null.
void pushParamValue(HSQUIRRELVM vm, const DataBlock& block, int index)
{
    switch (block.getParamType(index)) {
    case DataBlock::TYPE_STRING:
        sqbind::push(vm, block.getStr(index));
        break;
    case DataBlock::TYPE_INT:
        sqbind::push(vm, block.getInt(index));
        break;
    case DataBlock::TYPE_REAL:
        sqbind::push(vm, block.getReal(index));
        break;
    case DataBlock::TYPE_BOOL:
        sqbind::push(vm, block.getBool(index));
        break;
    case DataBlock::TYPE_POINT3:
        sqbind::push(vm, block.getPoint3(index));
        break;
    case DataBlock::TYPE_IPOINT3:
        sqbind::push(vm, toPoint3(block.getIPoint3(index)));
        break;
    case DataBlock::TYPE_MATRIX:
        sqbind::push(vm, block.getTm(index));
        break;
    default:
        sq_pushnull(vm);
    }
}

// A method's entry: `this` is checked before the arguments.
template <typename... Args, typename Body>
SQInteger method(HSQUIRRELVM vm, Body body)
{
    // The guard turns what instanceAt, the argument readers or the body throw into a script error.
    // Arguments are read from index 2, because index 1 is `this`; missing ones are refused, while
    // extra ones are not looked at.
    return sqbind::guarded(vm, [&]() -> SQInteger {
        ScriptBlock* self = instanceAt(vm, 1, kInvalidInstance);
        std::tuple<Args...> args;
        if (!sqbind::detail::readArgs(vm, 2, args, std::index_sequence_for<Args...>()))
            return sq_throwerror(vm, sqbind::kIncorrectArgument);
        return std::apply([&](Args&... a) { return body(*self, a...); }, args);
    });
}

// A block argument: an instance of the class, or null.
struct BlockArg {
    const DataBlock* block = nullptr;
};

} // namespace

template <>
struct sqbind::Arg<BlockArg> {
    static bool read(HSQUIRRELVM vm, SQInteger index, BlockArg& out)
    {
        if (sq_gettype(vm, index) == OT_NULL) {
            out.block = nullptr;
            return true;
        }
        if (sq_gettype(vm, index) != OT_INSTANCE)
            return false;
        SQUserPointer pointer = nullptr;
        if (SQ_FAILED(sq_getinstanceup(vm, index, &pointer, &g_classTag)) || !pointer)
            return false;
        // The kind is already known to be right; what instanceAt adds is the test that the block
        // is still in its tree, and that failure is thrown rather than returned.
        out.block = instanceAt(vm, index, "GetInstance: Invalid argument type")->block;
        return true;
    }
};

namespace {

SQInteger constructor(HSQUIRRELVM vm)
{
    return sqbind::guarded(vm, [vm]() -> SQInteger {
        // A second call of the constructor replaces the instance's block; the old tree goes with its last user.
        SQUserPointer previous = nullptr;
        // instanceAt is not used, since a fresh instance has no pointer yet, and one whose block
        // was removed may still be constructed anew.
        if (SQ_SUCCEEDED(sq_getinstanceup(vm, 1, &previous, &g_classTag)) && previous)
            releaseInstance(previous, 0);
        auto* root = new DataBlock(mem_temp);
        auto* holder = new RootHolder{root, 1, true};
        sq_setinstanceup(vm, 1, new ScriptBlock{root, holder});
        sq_setreleasehook(vm, 1, releaseInstance);
        return 0;
    });
}

// The exception is caught by the guard around the method, so the caller's body ends before the
// block is touched.
void requireRoot(const ScriptBlock& self)
{
    if (!self.block->isRoot())
        throw SquirrelError(kRootOnly);
}

// Has no root check, so it works on sub-blocks too, unlike reset.
SQInteger clearData(HSQUIRRELVM vm)
{
    return method<>(vm, [](ScriptBlock& self) -> SQInteger {
        self.block->clearData();
        return 0;
    });
}

SQInteger reset(HSQUIRRELVM vm)
{
    return method<>(vm, [](ScriptBlock& self) -> SQInteger {
        requireRoot(self);
        self.block->reset();
        return 0;
    });
}

SQInteger load(HSQUIRRELVM vm)
{
    return method<const char*>(vm, [vm](ScriptBlock& self, const char* name) -> SQInteger {
        requireRoot(self);
        sqbind::push(vm, self.block->load(name));
        return 1;
    });
}

SQInteger loadFromText(HSQUIRRELVM vm)
{
    return method<const char*, int>(vm, [vm](ScriptBlock& self, const char* text, int length) -> SQInteger {
        if (length < 0)
            return sq_throwerror(vm, sqbind::kIncorrectArgument);
        requireRoot(self);
        // The length is cut to what the text really holds: for "abc", 10 becomes 3 and 2 stays 2.
        const int available = int(std::strlen(text));
        sqbind::push(vm, self.block->loadText(text, length < available ? length : available, nullptr));
        return 1;
    });
}

// Get is the block operation to call, whether it looks a block up or adds one. The result shares
// this instance's holder, so a script that keeps only the sub-block keeps the whole tree.
template <auto Get>
SQInteger blockByName(HSQUIRRELVM vm)
{
    return method<const char*>(vm, [vm](ScriptBlock& self, const char* name) -> SQInteger {
        pushInstance(vm, (self.block->*Get)(name), self.holder);
        return 1;
    });
}

SQInteger getBlockByNameEx(HSQUIRRELVM vm)
{
    return method<const char*>(vm, [vm](ScriptBlock& self, const char* name) -> SQInteger {
        DataBlock* found = self.block->getBlockByName(name);
        if (found) {
            pushInstance(vm, found, self.holder);
        } else {
            DataBlock* empty = self.block->getBlockByNameEx(name);
            // The empty block is not part of this tree. With this instance's holder, instanceAt
            // would not find it and would report it as removed, so it gets a holder whose root is
            // the empty block itself.
            pushInstance(vm, empty, sharedEmptyHolder(empty));
        }
        return 1;
    });
}

SQInteger getBlock(HSQUIRRELVM vm)
{
    return method<int>(vm, [vm](ScriptBlock& self, int index) -> SQInteger {
        pushInstance(vm, self.block->getBlock(index), self.holder);
        return 1;
    });
}

SQInteger getBlockName(HSQUIRRELVM vm)
{
    return method<>(vm, [vm](ScriptBlock& self) -> SQInteger {
        sqbind::push(vm, self.block->getBlockName());
        return 1;
    });
}

SQInteger blockCount(HSQUIRRELVM vm)
{
    return method<>(vm, [vm](ScriptBlock& self) -> SQInteger {
        sqbind::push(vm, self.block->blockCount());
        return 1;
    });
}

SQInteger paramCount(HSQUIRRELVM vm)
{
    return method<>(vm, [vm](ScriptBlock& self) -> SQInteger {
        sqbind::push(vm, self.block->paramCount());
        return 1;
    });
}

// Instances that still refer to a removed block, or to one below it, remain in the script, but the
// next method called on them fails in instanceAt.
SQInteger removeBlock(HSQUIRRELVM vm)
{
    return method<const char*>(vm, [vm](ScriptBlock& self, const char* name) -> SQInteger {
        sqbind::push(vm, self.block->removeBlock(name));
        return 1;
    });
}

SQInteger removeBlockById(HSQUIRRELVM vm)
{
    return method<int>(vm, [vm](ScriptBlock& self, int index) -> SQInteger {
        sqbind::push(vm, self.block->removeBlockById(index));
        return 1;
    });
}

SQInteger getParamName(HSQUIRRELVM vm)
{
    return method<int>(vm, [vm](ScriptBlock& self, int index) -> SQInteger {
        sqbind::push(vm, self.block->getParamName(index));
        return 1;
    });
}

SQInteger getParamValue(HSQUIRRELVM vm)
{
    return method<int>(vm, [vm](ScriptBlock& self, int index) -> SQInteger {
        pushParamValue(vm, *self.block, index);
        return 1;
    });
}

SQInteger findParam(HSQUIRRELVM vm)
{
    return method<const char*>(vm, [vm](ScriptBlock& self, const char* name) -> SQInteger {
        sqbind::push(vm, self.block->findParam(name));
        return 1;
    });
}

SQInteger paramExists(HSQUIRRELVM vm)
{
    return method<const char*>(vm, [vm](ScriptBlock& self, const char* name) -> SQInteger {
        sqbind::push(vm, self.block->paramExists(name));
        return 1;
    });
}

SQInteger getStr(HSQUIRRELVM vm)
{
    // The default is required and must be a string; null is refused as an incorrect argument.
    return method<const char*, const char*>(vm, [vm](ScriptBlock& self, const char* name, const char* def) {
        sqbind::push(vm, self.block->getStr(name, def));
        return SQInteger(1);
    });
}

SQInteger getBool(HSQUIRRELVM vm)
{
    // Flag lets the default be null or a number as well, so 0 and null both mean false.
    return method<const char*, Flag>(vm, [vm](ScriptBlock& self, const char* name, Flag def) {
        sqbind::push(vm, self.block->getBool(name, def.value));
        return SQInteger(1);
    });
}

SQInteger getInt(HSQUIRRELVM vm)
{
    return method<const char*, int>(vm, [vm](ScriptBlock& self, const char* name, int def) {
        sqbind::push(vm, self.block->getInt(name, def));
        return SQInteger(1);
    });
}

SQInteger getReal(HSQUIRRELVM vm)
{
    return method<const char*, float>(vm, [vm](ScriptBlock& self, const char* name, float def) {
        sqbind::push(vm, self.block->getReal(name, def));
        return SQInteger(1);
    });
}

// getPoint3 and getTm.
template <typename T, T (DataBlock::*Get)(const char*, const T&) const>
SQInteger valueGetter(HSQUIRRELVM vm)
{
    return method<const char*, T>(vm, [vm](ScriptBlock& self, const char* name, const T& def) {
        sqbind::push(vm, (self.block->*Get)(name, def));
        return SQInteger(1);
    });
}

SQInteger getIPoint3(HSQUIRRELVM vm)
{
    return method<const char*, Point3>(vm, [vm](ScriptBlock& self, const char* name, const Point3& def) {
        // The default is rounded on its way in, so a default of (1.5, 2.5, -0.4) that the block
        // hands back reaches the script as (2, 2, 0).
        sqbind::push(vm, toPoint3(self.block->getIPoint3(name, toIPoint3(def))));
        return SQInteger(1);
    });
}

// The set and add forms of the points and the matrix; an integer point comes rounded from a float one.
template <typename T, typename Stored, int (DataBlock::*Op)(const char*, const Stored&)>
SQInteger valueSetter(HSQUIRRELVM vm)
{
    return method<const char*, T>(vm, [vm](ScriptBlock& self, const char* name, const T& value) {
        // T is what the script passes and Stored what the block takes; they differ only for
        // integer points, which are rounded here.
        if constexpr (std::is_same_v<Stored, IPoint3>)
            sqbind::push(vm, (self.block->*Op)(name, toIPoint3(value)));
        else
            sqbind::push(vm, (self.block->*Op)(name, value));
        return SQInteger(1);
    });
}

// For bool the argument is read as a Flag, so setBool and addBool also take numbers and null; null
// is passed on as false.
template <typename T, int (DataBlock::*Op)(const char*, T)>
SQInteger setter(HSQUIRRELVM vm)
{
    using ArgType = std::conditional_t<std::is_same_v<T, bool>, Flag, T>;
    return method<const char*, ArgType>(vm, [vm](ScriptBlock& self, const char* name, ArgType value) {
        if constexpr (std::is_same_v<T, bool>)
            sqbind::push(vm, (self.block->*Op)(name, value.value));
        else
            sqbind::push(vm, (self.block->*Op)(name, value));
        return SQInteger(1);
    });
}

SQInteger removeParam(HSQUIRRELVM vm)
{
    return method<const char*>(vm, [vm](ScriptBlock& self, const char* name) -> SQInteger {
        sqbind::push(vm, self.block->removeParam(name));
        return 1;
    });
}

SQInteger setParamsFrom(HSQUIRRELVM vm)
{
    return method<BlockArg>(vm, [](ScriptBlock& self, BlockArg source) -> SQInteger {
        self.block->setParamsFrom(source.block);
        return 0;
    });
}

SQInteger setFrom(HSQUIRRELVM vm)
{
    return method<BlockArg>(vm, [](ScriptBlock& self, BlockArg source) -> SQInteger {
        self.block->setFrom(source.block);
        return 0;
    });
}

SQInteger saveToTextFile(HSQUIRRELVM vm)
{
    return method<const char*>(vm, [vm](ScriptBlock& self, const char* name) -> SQInteger {
        sqbind::push(vm, self.block->saveToTextFile(name));
        return 1;
    });
}

SQInteger saveToBinaryFile(HSQUIRRELVM vm)
{
    // The flag has no default: a call that gives only the name is refused as an incorrect
    // argument.
    return method<const char*, Flag>(vm, [vm](ScriptBlock& self, const char* name, Flag littleEndian) {
        sqbind::push(vm, self.block->saveToBinaryFile(name, littleEndian.value));
        return SQInteger(1);
    });
}

// Member read: a parameter's value, else a sub-block, else null.
SQInteger metaGet(HSQUIRRELVM vm)
{
    return sqbind::guarded(vm, [vm]() -> SQInteger {
        ScriptBlock* self = instanceAt(vm, 1, kInvalidInstance);
        const char* key = nullptr;
        // A key that is not a string, such as an index, reads as null instead of failing.
        if (!sqbind::Arg<const char*>::read(vm, 2, key)) {
            sq_pushnull(vm);
            return 1;
        }
        // A parameter hides a sub-block of the same name. The machine looks among the class's own
        // members first, so a parameter called "reset" has to be read with getParamValue or a
        // typed getter.
        const int param = self->block->findParam(key);
        if (param >= 0)
            pushParamValue(vm, *self->block, param);
        else
            pushInstance(vm, self->block->getBlockByName(key), self->holder);
        return 1;
    });
}

// Member write: a block is copied in, a plain value set by its kind.
SQInteger metaSet(HSQUIRRELVM vm)
{
    return sqbind::guarded(vm, [vm]() -> SQInteger {
        ScriptBlock* self = instanceAt(vm, 1, kInvalidInstance);
        const char* key = nullptr;
        if (!sqbind::Arg<const char*>::read(vm, 2, key))
            return 0;
        DataBlock& block = *self->block;
        switch (sq_gettype(vm, 3)) {
        case OT_INSTANCE: {
            SQUserPointer pointer = nullptr;
            // Not a DataBlock, so the two math classes are tried in turn. An instance of another
            // class is logged and the block stays as it was, but the script goes on.
            if (SQ_FAILED(sq_getinstanceup(vm, 3, &pointer, &g_classTag)) || !pointer) {
                Point3 point;
                TMatrix matrix;
                if (sqbind::Arg<Point3>::read(vm, 3, point))
                    block.setPoint3(key, point);
                else if (sqbind::Arg<TMatrix>::read(vm, 3, matrix))
                    block.setTm(key, matrix);
                else
                    logerr("Invalid instance type passed as value of '%s'", key);
                return 0;
            }
            // The source is read whole before the target changes, so it may be the target's own relative.
            const DataBlock* source = instanceAt(vm, 3, "GetInstance: Invalid argument type")->block;
            // A removed source has already thrown by now, so such an assignment ends before the
            // target gets a block.
            block.addBlock(key)->setFrom(source);
            return 0;
        }
        // The kind of the value picks the parameter type here: true is set as a bool, 1 as an
        // integer and 1.0 as a real. To set a number as a bool, a script calls setBool.
        case OT_BOOL: {
            bool value = false;
            sqbind::Arg<bool>::read(vm, 3, value);
            block.setBool(key, value);
            return 0;
        }
        case OT_INTEGER: {
            int value = 0;
            sqbind::Arg<int>::read(vm, 3, value);
            block.setInt(key, value);
            return 0;
        }
        case OT_FLOAT: {
            float value = 0;
            sqbind::Arg<float>::read(vm, 3, value);
            block.setReal(key, value);
            return 0;
        }
        case OT_STRING: {
            const char* value = nullptr;
            sqbind::Arg<const char*>::read(vm, 3, value);
            block.setStr(key, value);
            return 0;
        }
        // Null, tables, arrays and the rest come here; assigning null therefore does not remove a
        // parameter.
        default:
            logerr("Invalid type %X passed as value of '%s'", sqbind::type_code(vm, 3), key);
            return 0;
        }
    });
}

// The machine gives three of these names a meaning of its own: "constructor" runs when an instance
// is made, and "_get" and "_set" serve members the class does not have. The cast at addNewBlock
// picks the overload that takes just a name.
const sqbind::Method kMethods[] = {
    {"constructor", constructor},
    {"clearData", clearData},
    {"reset", reset},
    {"load", load},
    {"loadFromText", loadFromText},
    {"getBlockName", getBlockName},
    {"blockCount", blockCount},
    {"getBlock", getBlock},
    {"getBlockByName", blockByName<&DataBlock::getBlockByName>},
    {"getBlockByNameEx", getBlockByNameEx},
    {"addBlock", blockByName<&DataBlock::addBlock>},
    {"addNewBlock", blockByName<static_cast<DataBlock* (DataBlock::*)(const char*)>(&DataBlock::addNewBlock)>},
    {"removeBlock", removeBlock},
    {"removeBlockById", removeBlockById},
    {"paramCount", paramCount},
    {"getParamName", getParamName},
    {"getParamValue", getParamValue},
    {"findParam", findParam},
    {"paramExists", paramExists},
    {"getStr", getStr},
    {"getBool", getBool},
    {"getInt", getInt},
    {"getReal", getReal},
    {"getPoint3", valueGetter<Point3, &DataBlock::getPoint3>},
    {"getTm", valueGetter<TMatrix, &DataBlock::getTm>},
    {"getIPoint3", getIPoint3},
    {"setStr", setter<const char*, &DataBlock::setStr>},
    {"addStr", setter<const char*, &DataBlock::addStr>},
    {"setBool", setter<bool, &DataBlock::setBool>},
    {"addBool", setter<bool, &DataBlock::addBool>},
    {"setInt", setter<int, &DataBlock::setInt>},
    {"addInt", setter<int, &DataBlock::addInt>},
    {"setReal", setter<float, &DataBlock::setReal>},
    {"addReal", setter<float, &DataBlock::addReal>},
    {"setPoint3", valueSetter<Point3, Point3, &DataBlock::setPoint3>},
    {"addPoint3", valueSetter<Point3, Point3, &DataBlock::addPoint3>},
    {"setTm", valueSetter<TMatrix, TMatrix, &DataBlock::setTm>},
    {"addTm", valueSetter<TMatrix, TMatrix, &DataBlock::addTm>},
    {"setIPoint3", valueSetter<Point3, IPoint3, &DataBlock::setIPoint3>},
    {"addIPoint3", valueSetter<Point3, IPoint3, &DataBlock::addIPoint3>},
    {"removeParam", removeParam},
    {"setParamsFrom", setParamsFrom},
    {"setFrom", setFrom},
    {"saveToTextFile", saveToTextFile},
    {"saveToBinaryFile", saveToBinaryFile},
    {"_set", metaSet},
    {"_get", metaGet},
};

} // namespace

void register_datablock_class(HSQUIRRELVM vm)
{
    sqbind::register_math_classes(vm);
    const SQInteger top = sq_gettop(vm);
    sq_pushroottable(vm);
    sq_pushstring(vm, kClassName, -1);
    sq_newclass(vm, SQFalse);
    // The tag must be the address that instanceAt checks, or the methods would refuse instances of
    // their own class.
    sq_settypetag(vm, -1, &g_classTag);
    for (const sqbind::Method& entry : kMethods)
        sqbind::set_slot(vm, entry.name, entry.function);

    // The registry keeps the class, so instances can be made even if a script reuses the global name.
    sq_pushregistrytable(vm);
    sq_pushstring(vm, kClassKey, -1);
    // The stack now holds root, name, class, registry and key, so -3 is the class; the copy
    // becomes the value stored under the key.
    sq_push(vm, -3);
    sq_newslot(vm, -3, SQFalse);
    sq_pop(vm, 1);

    // With the registry gone, name and class are on top again and -3 is the root table.
    sq_newslot(vm, -3, SQFalse);
    sq_settop(vm, top);
}
