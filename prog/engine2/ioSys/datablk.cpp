// The DataBlock tree: parameters, sub-blocks, the shared name table, and copying.
#include "prog/engine2/ioSys/datablkInternal.h"
#include "prog/velkaInclude/util/vel_nameMap.h"
#include "prog/velkaInclude/util/vel_string.h"

#include <cstdint>
#include <new>

bool DataBlock::abortOnFileNotFound = true;
bool DataBlock::abortOnLoadError = true;
// Handed to blk_report by addTyped and setTyped: true makes a type conflict fatal, false logs it
// and the call returns -1.
bool DataBlock::abortOnTypeConflict = true;

namespace {

// Used here for the types that isComplexType accepts, to copy just the bytes the caller's value
// has rather than a whole ValueComplex.
int valueSize(int type)
{
    switch (type) {
    case DataBlock::TYPE_POINT2:
        return sizeof(Point2);
    case DataBlock::TYPE_POINT3:
        return sizeof(Point3);
    case DataBlock::TYPE_POINT4:
        return sizeof(Point4);
    case DataBlock::TYPE_IPOINT2:
        return sizeof(IPoint2);
    case DataBlock::TYPE_IPOINT3:
        return sizeof(IPoint3);
    case DataBlock::TYPE_MATRIX:
        return sizeof(TMatrix);
    case DataBlock::TYPE_BOOL:
        return sizeof(bool);
    default:
        return 4;
    }
}

const char* orEmpty(const char* text)
{
    return text ? text : "";
}

} // namespace

void blk_report(bool fatal, const char* format, ...)
{
    String text(mem_temp);
    va_list args;
    va_start(args, format);
    text.vprintf(256, format, args);
    va_end(args);
    if (fatal) {
        set_fatal_source_pos(__FILE__, __LINE__);
        // If fatal_error returns, the message is logged as well.
        fatal_error("%s", text.str());
    }
    logerr("%s", text.str());
}

const char* DataBlock::typeName(int type)
{
    // Indexed by the type value, so the order must follow the TYPE_ constants.
    static const char* const names[] = {"TYPE_NONE",    "TYPE_STRING", "TYPE_INT",      "TYPE_REAL",
                                        "TYPE_POINT2",  "TYPE_POINT3", "TYPE_POINT4",   "TYPE_IPOINT2",
                                        "TYPE_IPOINT3", "TYPE_BOOL",   "TYPE_E3DCOLOR", "TYPE_MATRIX"};
    return type >= 0 && type <= TYPE_MATRIX ? names[type] : "unknown";
}

// A root block creates the name table that its whole tree will share. Each block holds one
// reference to it, taken in its constructor and given back in its destructor.
DataBlock::DataBlock(MemAllocator* allocator)
    : m_nameMap(new HashNameMap(allocator)), m_blocks(allocator), m_params(allocator), m_complex(allocator),
      m_flags(kValidBit | kRootBit)
{
    m_nameMap->addRef();
}

DataBlock::DataBlock(const char* fileName) : DataBlock(mem_temp)
{
    load(fileName);
}

// A child shares the parent's name table, so name ids mean the same throughout the tree. The valid
// bit is copied once; a later setValid on the parent does not reach the child.
DataBlock::DataBlock(ChildTag, const DataBlock& parent)
    : m_nameMap(parent.m_nameMap), m_blocks(parent.allocator()), m_params(parent.allocator()),
      m_complex(parent.allocator()), m_flags((parent.m_flags & kValidBit) | kChildBit)
{
    m_nameMap->addRef();
}

DataBlock::~DataBlock()
{
    clearData();
    if (m_nameMap)
        m_nameMap->delRef();
}

// The child is built in memory from the tree's allocator, so it must be destroyed through
// deleteChild and not with a plain delete. It is not yet in m_blocks; the caller appends it.
DataBlock* DataBlock::newChild()
{
    void* place = allocator()->alloc(sizeof(DataBlock));
    return new (place) DataBlock(ChildTag{}, *this);
}

void DataBlock::deleteChild(DataBlock* child)
{
    // Fetched first, because the child cannot be asked once its destructor has run.
    MemAllocator* m = child->allocator();
    child->~DataBlock();
    m->free(child);
}

void DataBlock::setValid(bool valid)
{
    m_flags = valid ? (m_flags | kValidBit) : (m_flags & ~kValidBit);
}

// Strings come from mem_default whatever allocator the block uses, and are freed there. Both
// arrays are emptied together, since parameters hold indices into m_complex.
void DataBlock::freeParams()
{
    for (Param& param : m_params) {
        if (param.type() == TYPE_STRING && param.value.s)
            mem_default->free(param.value.s);
    }
    m_params.clear();
    m_complex.clear();
}

// Each child's destructor clears its own children, so the whole subtree goes. The block's name,
// flags and name table stay.
void DataBlock::clearData()
{
    freeParams();
    for (DataBlock* child : m_blocks)
        deleteChild(child);
    m_blocks.clear();
}

void DataBlock::reset()
{
    VEL_ASSERT(isRoot() && "trying to reset child datablock");
    m_nameId = -1;
    clearData();
    // The children gave up their references in clearData, so a count of 1 means this root is the
    // sole holder and can empty the table. Otherwise another holder still relies on its ids, and
    // this root moves to a new table instead.
    if (m_nameMap->getRefCount() == 1) {
        m_nameMap->clear();
        return;
    }
    m_nameMap->delRef();
    m_nameMap = new HashNameMap(allocator());
    m_nameMap->addRef();
}

void DataBlock::recordFileName(const char* fileName, const char* text, int length)
{
    // Only an empty table is marked, so that the marker becomes the first entry, where
    // resolveFilename looks first.
    if (m_nameMap->nameCount() != 0)
        return;
    String marker(mem_temp);
    if (fileName) {
        marker.printf(64, "%c%s", kBlkFileNameMarker, fileName);
    } else {
        marker.printf(64, "%c BLK\n", kBlkFileNameMarker);
        // A block loaded from text without a file name is identified by the start of that text, up
        // to 512 characters.
        if (text)
            marker.append(text, length < 512 ? length : 512);
    }
    m_nameMap->addNameId(marker.str());
}

// Adds the marker even when the table already has names; resolveFilename then finds it by its scan
// from the end.
void DataBlock::recordFileNameAfterLoad(const char* fileName)
{
    String marker(mem_temp);
    marker.printf(64, "%c%s", kBlkFileNameMarker, orEmpty(fileName));
    m_nameMap->addNameId(marker.str());
}

// The table is shared, so a valid id only shows that the name is used somewhere in the tree, not
// that this block has a parameter or child of that name.
int DataBlock::getNameId(const char* name) const
{
    return m_nameMap ? m_nameMap->getNameId(name) : -1;
}

const char* DataBlock::getName(int id) const
{
    return m_nameMap ? m_nameMap->getName(id) : nullptr;
}

void DataBlock::setBlockName(const char* name)
{
    VEL_ASSERT(m_nameMap);
    m_nameId = m_nameMap->addNameId(name);
}

// For messages only: looks for an entry that starts with the marker character and returns the text
// after it. The first entry wins, then the latest one added; "empty" means no names at all and
// "unknown" means no marker.
const char* DataBlock::resolveFilename() const
{
    if (!m_nameMap || m_nameMap->nameCount() == 0)
        return "empty";
    auto marked = [this](int id) {
        const char* name = m_nameMap->getName(id);
        return name && name[0] == kBlkFileNameMarker ? name + 1 : nullptr;
    };
    if (const char* name = marked(0))
        return name;
    for (int id = m_nameMap->nameCount() - 1; id >= 1; --id) {
        if (const char* name = marked(id))
            return name;
    }
    return "unknown";
}

DataBlock* DataBlock::getBlock(int index) const
{
    return index >= 0 && index < m_blocks.count() ? m_blocks[index] : nullptr;
}

// To walk through blocks of the same name, pass the index of the last match as `after`: 2
// continues at 3, and a negative value starts at 0.
DataBlock* DataBlock::findBlock(int nameId, int after) const
{
    for (int i = after < 0 ? 0 : after + 1; i < m_blocks.count(); ++i) {
        if (m_blocks[i]->m_nameId == nameId)
            return m_blocks[i];
    }
    return nullptr;
}

DataBlock* DataBlock::getBlockByName(const char* name) const
{
    const int id = getNameId(name);
    return id < 0 ? nullptr : findBlock(id);
}

// Does not return null, so calls can be chained. All misses share one empty block, which is reset
// each time; anything a caller writes there is lost at the next miss.
DataBlock* DataBlock::getBlockByNameEx(const char* name) const
{
    if (DataBlock* found = getBlockByName(name))
        return found;
    static DataBlock* empty = new DataBlock(mem_app);
    empty->reset();
    return empty;
}

// Reuses the first child of that name, while addNewBlock appends another even if the name is
// taken.
DataBlock* DataBlock::addBlock(const char* name)
{
    if (DataBlock* found = getBlockByName(name))
        return found;
    return addNewBlock(name);
}

DataBlock* DataBlock::addNewBlock(const char* name)
{
    DataBlock* child = newChild();
    child->setBlockName(name);
    m_blocks.append(&child, 1, 20);
    return child;
}

// Deep copy of a block, which may come from another tree. Names are passed as text and not as ids,
// because the source may use a different name table. A null name keeps the source's own name, as
// the recursive calls do for the children.
DataBlock* DataBlock::addNewBlock(const DataBlock* source, const char* name)
{
    if (!source)
        return nullptr;
    // The copy is complete before it joins the tree, so copying an ancestor ends.
    DataBlock* copy = newChild();
    copy->setBlockName(name ? name : source->getBlockName());
    source->copyParamsInto(*copy);
    for (const DataBlock* child : source->m_blocks)
        copy->addNewBlock(child, nullptr);
    m_blocks.append(&copy, 1, 20);
    return copy;
}

bool DataBlock::removeBlock(const char* name)
{
    const int id = getNameId(name);
    if (id < 0)
        return false;
    bool removed = false;
    // Goes backwards so that an erase does not shift the entries still to be checked. All children
    // with the name are removed.
    for (int i = m_blocks.count() - 1; i >= 0; --i) {
        if (m_blocks[i]->m_nameId == id) {
            deleteChild(m_blocks[i]);
            m_blocks.erase(i);
            removed = true;
        }
    }
    return removed;
}

bool DataBlock::removeBlockById(int index)
{
    if (index < 0 || index >= m_blocks.count())
        return false;
    // Pointers to this child become invalid, and later children move down by one index.
    deleteChild(m_blocks[index]);
    m_blocks.erase(index);
    return true;
}

int DataBlock::getParamType(int index) const
{
    return index >= 0 && index < m_params.count() ? m_params[index].type() : TYPE_NONE;
}

int DataBlock::getParamNameId(int index) const
{
    return index >= 0 && index < m_params.count() ? m_params[index].nameId() : -1;
}

const char* DataBlock::getParamName(int index) const
{
    return index >= 0 && index < m_params.count() ? getName(m_params[index].nameId()) : nullptr;
}

// Works like findBlock: pass the previous match as `after` to reach further parameters of the same
// name.
int DataBlock::findParam(int nameId, int after) const
{
    for (int i = after < 0 ? 0 : after + 1; i < m_params.count(); ++i) {
        if (m_params[i].nameId() == nameId)
            return i;
    }
    return -1;
}

int DataBlock::findParam(const char* name) const
{
    const int id = getNameId(name);
    return id < 0 ? -1 : findParam(id);
}

// A pointer to the stored value when the parameter exists with that type; for a string, to the text pointer.
const void* DataBlock::valuePtr(int index, int type) const
{
    // A wrong type is treated like a bad index, so the getters by index return their fallback
    // without a message. The getters by name log the mismatch in findTyped.
    if (index < 0 || index >= m_params.count() || m_params[index].type() != type)
        return nullptr;
    const Param& param = m_params[index];
    // For complex types the parameter holds only an index into m_complex. The pointer is good only
    // until the arrays next change.
    if (isComplexType(type))
        return &m_complex[param.value.complex];
    return &param.value;
}

namespace {

template <typename T>
T valueOr(const void* stored, const T& fallback)
{
    return stored ? *static_cast<const T*>(stored) : fallback;
}

} // namespace

// The text still belongs to the block and is freed when the parameter is set again or removed.
const char* DataBlock::getStr(int index) const
{
    return valueOr<char*>(valuePtr(index, TYPE_STRING), nullptr);
}
int DataBlock::getInt(int index) const
{
    return valueOr(valuePtr(index, TYPE_INT), 0);
}
bool DataBlock::getBool(int index) const
{
    return valueOr(valuePtr(index, TYPE_BOOL), false);
}
float DataBlock::getReal(int index) const
{
    return valueOr(valuePtr(index, TYPE_REAL), 0.0f);
}
Point2 DataBlock::getPoint2(int index) const
{
    return valueOr(valuePtr(index, TYPE_POINT2), Point2{});
}
Point3 DataBlock::getPoint3(int index) const
{
    return valueOr(valuePtr(index, TYPE_POINT3), Point3{});
}
Point4 DataBlock::getPoint4(int index) const
{
    return valueOr(valuePtr(index, TYPE_POINT4), Point4{});
}
IPoint2 DataBlock::getIPoint2(int index) const
{
    return valueOr(valuePtr(index, TYPE_IPOINT2), IPoint2{});
}
IPoint3 DataBlock::getIPoint3(int index) const
{
    return valueOr(valuePtr(index, TYPE_IPOINT3), IPoint3{});
}
E3DCOLOR DataBlock::getE3dcolor(int index) const
{
    return valueOr(valuePtr(index, TYPE_E3DCOLOR), E3DCOLOR{});
}
TMatrix DataBlock::getTm(int index) const
{
    // The fallback is the identity matrix, not a zero one.
    return valueOr(valuePtr(index, TYPE_MATRIX), TMatrix::identity());
}

// `value` points to the raw value; for a string it points to the text pointer, not to the
// characters. The parameter must be new, as an old string here would not be freed.
void DataBlock::storeValue(Param& param, int type, const void* value)
{
    if (type == TYPE_STRING) {
        // The block owns its copy, taken from mem_default because freeParams, removeParam and
        // setTyped free it there.
        param.value.s = str_dup(*static_cast<const char* const*>(value), mem_default);
    } else if (isComplexType(type)) {
        ValueComplex slot;
        std::memcpy(static_cast<void*>(&slot), value, size_t(valueSize(type)));
        // Appending keeps the m_complex slots in the same order as the complex parameters in
        // m_params. removeParam relies on this order when it renumbers.
        param.value.complex = m_complex.append(&slot, 1, 8);
    } else if (type == TYPE_BOOL) {
        // Clears the whole word first, so the bytes beyond the bool are zero and not left over.
        param.value.i = 0;
        param.value.b = *static_cast<const bool*>(value);
    } else {
        std::memcpy(&param.value, value, 4);
    }
}

// Appends a parameter even if the name is already there, so a block can hold several values under
// one name, provided they have the same type. Returns the new index, or -1 on a type conflict.
int DataBlock::addTyped(const char* name, int type, const void* value)
{
    VEL_ASSERT(m_nameMap);
    const int namesBefore = m_nameMap->nameCount();
    // Checking the first match is enough, since parameters of one name in a block share a type.
    const int id = m_nameMap->addNameId(name);
    // A name new to the whole tree cannot be on any parameter yet.
    const int existing = m_nameMap->nameCount() > namesBefore ? -1 : findParam(id);
    if (existing >= 0 && m_params[existing].type() != type) {
        blk_report(abortOnTypeConflict, "BLK param '%s' already exists with type: %s in file <%s>", orEmpty(name),
                   typeName(m_params[existing].type()), resolveFilename());
        return -1;
    }
    Param param;
    // The type sits in the low four bits and the name id above them: id 5 with type 2 gives 5 * 16
    // + 2 = 82. Type values must therefore stay below 16.
    param.nameIdAndType = (id << 4) | type;
    storeValue(param, type, value);
    return m_params.append(param, 20);
}

// Changes the first parameter of that name, or adds one if there is none; further parameters of
// the same name are left as they are. On a type conflict the stored value is kept and -1 returned.
int DataBlock::setTyped(const char* name, int type, const void* value)
{
    const int id = getNameId(name);
    const int i = id < 0 ? -1 : findParam(id);
    if (i < 0)
        return addTyped(name, type, value);
    Param& param = m_params[i];
    if (param.type() != type) {
        blk_report(abortOnTypeConflict, "BLK param '%s' already exists with type: %s in file <%s>", orEmpty(name),
                   typeName(type), resolveFilename());
        return -1;
    }
    if (type == TYPE_STRING) {
        // The new text may be the old one itself: copy before freeing.
        char* copy = str_dup(*static_cast<const char* const*>(value), mem_default);
        if (param.value.s)
            mem_default->free(param.value.s);
        param.value.s = copy;
    } else if (isComplexType(type)) {
        // The parameter keeps its slot and only the content is replaced, so the slot order holds.
        // memmove allows `value` to point into that same slot.
        std::memmove(static_cast<void*>(&m_complex[param.value.complex]), value, size_t(valueSize(type)));
    } else if (type == TYPE_BOOL) {
        param.value.i = 0;
        param.value.b = *static_cast<const bool*>(value);
    } else {
        std::memmove(&param.value, value, 4);
    }
    return i;
}

// Lookup behind the getters by name. A missing parameter gives -1 silently; one of another type is
// logged and also gives -1, so the caller gets its default in both cases. abortOnTypeConflict
// plays no part here.
int DataBlock::findTyped(const char* name, int type, const char* typeText) const
{
    const int id = getNameId(name);
    const int i = id < 0 ? -1 : findParam(id);
    if (i < 0)
        return -1;
    if (m_params[i].type() != type) {
        logerr("BLK param wrong type: block='%s', param='%s' %s expected (type %d!=%d) in file<%s>",
               orEmpty(getName(m_nameId)), orEmpty(name), typeText, type, m_params[i].type(), resolveFilename());
        return -1;
    }
    return i;
}

int DataBlock::addStr(const char* name, const char* value)
{
    // Passes the address of the pointer, which is what storeValue expects for a string.
    return addTyped(name, TYPE_STRING, &value);
}
int DataBlock::addBool(const char* name, bool value)
{
    return addTyped(name, TYPE_BOOL, &value);
}
int DataBlock::addInt(const char* name, int value)
{
    return addTyped(name, TYPE_INT, &value);
}
int DataBlock::addReal(const char* name, float value)
{
    return addTyped(name, TYPE_REAL, &value);
}
int DataBlock::addPoint2(const char* name, const Point2& value)
{
    return addTyped(name, TYPE_POINT2, &value);
}
int DataBlock::addPoint3(const char* name, const Point3& value)
{
    return addTyped(name, TYPE_POINT3, &value);
}
int DataBlock::addPoint4(const char* name, const Point4& value)
{
    return addTyped(name, TYPE_POINT4, &value);
}
int DataBlock::addIPoint2(const char* name, const IPoint2& value)
{
    return addTyped(name, TYPE_IPOINT2, &value);
}
int DataBlock::addIPoint3(const char* name, const IPoint3& value)
{
    return addTyped(name, TYPE_IPOINT3, &value);
}
int DataBlock::addE3dcolor(const char* name, E3DCOLOR value)
{
    // Passes the packed colour word, which storeValue copies as four plain bytes.
    return addTyped(name, TYPE_E3DCOLOR, &value.u);
}
int DataBlock::addTm(const char* name, const TMatrix& value)
{
    return addTyped(name, TYPE_MATRIX, &value);
}

// The setters return the parameter's index, whether it was changed or added, or -1 on a type
// conflict.
int DataBlock::setStr(const char* name, const char* value)
{
    return setTyped(name, TYPE_STRING, &value);
}
int DataBlock::setBool(const char* name, bool value)
{
    return setTyped(name, TYPE_BOOL, &value);
}
int DataBlock::setInt(const char* name, int value)
{
    return setTyped(name, TYPE_INT, &value);
}
int DataBlock::setReal(const char* name, float value)
{
    return setTyped(name, TYPE_REAL, &value);
}
int DataBlock::setPoint2(const char* name, const Point2& value)
{
    return setTyped(name, TYPE_POINT2, &value);
}
int DataBlock::setPoint3(const char* name, const Point3& value)
{
    return setTyped(name, TYPE_POINT3, &value);
}
int DataBlock::setPoint4(const char* name, const Point4& value)
{
    return setTyped(name, TYPE_POINT4, &value);
}
int DataBlock::setIPoint2(const char* name, const IPoint2& value)
{
    return setTyped(name, TYPE_IPOINT2, &value);
}
int DataBlock::setIPoint3(const char* name, const IPoint3& value)
{
    return setTyped(name, TYPE_IPOINT3, &value);
}
int DataBlock::setE3dcolor(const char* name, E3DCOLOR value)
{
    return setTyped(name, TYPE_E3DCOLOR, &value.u);
}
int DataBlock::setTm(const char* name, const TMatrix& value)
{
    return setTyped(name, TYPE_MATRIX, &value);
}

// `def` is returned as the same pointer, not copied, while a found value points to text owned by
// the block.
const char* DataBlock::getStr(const char* name, const char* def) const
{
    const int i = findTyped(name, TYPE_STRING, "TYPE_STRING");
    return i < 0 ? def : m_params[i].value.s;
}
bool DataBlock::getBool(const char* name, bool def) const
{
    const int i = findTyped(name, TYPE_BOOL, "TYPE_BOOL");
    return i < 0 ? def : m_params[i].value.b;
}
int DataBlock::getInt(const char* name, int def) const
{
    const int i = findTyped(name, TYPE_INT, "TYPE_INT");
    return i < 0 ? def : m_params[i].value.i;
}
float DataBlock::getReal(const char* name, float def) const
{
    const int i = findTyped(name, TYPE_REAL, "TYPE_REAL");
    return i < 0 ? def : m_params[i].value.r;
}
Point2 DataBlock::getPoint2(const char* name, const Point2& def) const
{
    const int i = findTyped(name, TYPE_POINT2, "TYPE_POINT2");
    // findTyped has already checked the index and the type, so the index getter's own fallback
    // does not come into play. The same goes for the other getters by name that end this way.
    return i < 0 ? def : getPoint2(i);
}
Point3 DataBlock::getPoint3(const char* name, const Point3& def) const
{
    const int i = findTyped(name, TYPE_POINT3, "TYPE_POINT3");
    return i < 0 ? def : getPoint3(i);
}
Point4 DataBlock::getPoint4(const char* name, const Point4& def) const
{
    const int i = findTyped(name, TYPE_POINT4, "TYPE_POINT4");
    return i < 0 ? def : getPoint4(i);
}
IPoint2 DataBlock::getIPoint2(const char* name, const IPoint2& def) const
{
    const int i = findTyped(name, TYPE_IPOINT2, "TYPE_IPOINT2");
    return i < 0 ? def : getIPoint2(i);
}
IPoint3 DataBlock::getIPoint3(const char* name, const IPoint3& def) const
{
    const int i = findTyped(name, TYPE_IPOINT3, "TYPE_IPOINT3");
    return i < 0 ? def : getIPoint3(i);
}
E3DCOLOR DataBlock::getE3dcolor(const char* name, E3DCOLOR def) const
{
    const int i = findTyped(name, TYPE_E3DCOLOR, "TYPE_E3DCOLOR");
    return i < 0 ? def : getE3dcolor(i);
}
TMatrix DataBlock::getTm(const char* name, const TMatrix& def) const
{
    const int i = findTyped(name, TYPE_MATRIX, "TYPE_MATRIX");
    return i < 0 ? def : getTm(i);
}

// Later parameters move down by one, so indices kept by a caller must be adjusted.
bool DataBlock::removeParam(int index)
{
    if (index < 0 || index >= m_params.count())
        return false;
    // A copy, because the type and slot are still needed while the arrays are being changed.
    const Param param = m_params[index];
    const bool complex = isComplexType(param.type());
    if (complex) {
        VEL_ASSERT((uint32_t)param.value.complex < (uint32_t)m_complex.count());
        m_complex.erase(param.value.complex);
    } else if (param.type() == TYPE_STRING && param.value.s) {
        mem_default->free(param.value.s);
    }
    m_params.erase(index);
    if (complex) {
        // The erased slot moved all later ones down, and they belong to the parameters after this
        // one. With slots 0, 1 and 2, removing the parameter on slot 1 turns 2 into 1. The loop
        // starts at `index`, where the next parameter now stands.
        for (int i = index; i < m_params.count(); ++i) {
            if (isComplexType(m_params[i].type()))
                --m_params[i].value.complex;
        }
    }
    return true;
}

bool DataBlock::removeParam(const char* name)
{
    if (!m_nameMap)
        return false;
    const int id = getNameId(name);
    if (id < 0)
        return false;
    bool removed = false;
    // Backwards, so that each removal moves only parameters that were already checked.
    for (int i = m_params.count() - 1; i >= 0; --i) {
        if (m_params[i].nameId() == id) {
            removeParam(i);
            removed = true;
        }
    }
    return removed;
}

// Appends in order, so parameters that share a name are all kept. Names go across as text because
// the target may use another name table, and addTyped duplicates the strings. The callers here
// pass a freshly made target, where no older parameter can conflict.
void DataBlock::copyParamsInto(DataBlock& target) const
{
    for (int i = 0; i < m_params.count(); ++i) {
        const int type = m_params[i].type();
        VEL_ASSERT(type > TYPE_NONE && type <= TYPE_MATRIX);
        target.addTyped(getName(m_params[i].nameId()), type, valuePtr(i, type));
    }
}

// Overwrites one value in place. Both indices must be valid and both parameters of the same type;
// neither is checked here.
void DataBlock::copyValueTo(int from, DataBlock& target, int to) const
{
    const Param& source = m_params[from];
    const int type = source.type();
    Param& param = target.m_params[to];
    if (type == TYPE_STRING) {
        // Copied before the old text is freed, so source and target may be the same parameter.
        char* copy = str_dup(source.value.s, mem_default);
        if (param.value.s)
            mem_default->free(param.value.s);
        param.value.s = copy;
    } else if (isComplexType(type)) {
        // Copies the content between slots. Copying the index instead would make the target refer
        // to a slot number of the source's array.
        target.m_complex[param.value.complex] = m_complex[source.value.complex];
    } else {
        param.value = source.value;
    }
}

// Swaps, so `other` ends up with this block's former content and frees it when destroyed. Name ids
// move over unchanged, so both blocks must share one name table.
void DataBlock::takeContentOf(DataBlock& other)
{
    m_params.swap(other.m_params);
    m_complex.swap(other.m_complex);
    m_blocks.swap(other.m_blocks);
}

// Replaces the parameters and keeps the child blocks. A null source changes nothing, whereas in
// setFrom it clears the block.
void DataBlock::setParamsFrom(const DataBlock* source)
{
    if (!source)
        return;
    // Made as a child of this block so that it shares the name table, which lets its arrays be
    // swapped in with their ids still right. Filling it before freeParams also lets the source be
    // this very block.
    DataBlock copy(ChildTag{}, *this);
    source->copyParamsInto(copy);
    freeParams();
    m_params.swap(copy.m_params);
    m_complex.swap(copy.m_complex);
}

// Replaces parameters and children but keeps this block's own name and flags.
void DataBlock::setFrom(const DataBlock* source)
{
    if (!source) {
        clearData();
        return;
    }
    DataBlock copy(ChildTag{}, *this);
    source->copyParamsInto(copy);
    for (const DataBlock* child : source->m_blocks)
        copy.addNewBlock(child, nullptr);
    // Only now may the old content go: the source can be this block or one of its descendants,
    // which clearData would destroy before it was read.
    clearData();
    takeContentOf(copy);
}
