// `DataBlock`: the engine's settings tree. A block has a name, an ordered list of typed named parameters and an
// ordered list of sub-blocks; the whole tree shares one reference-counted name table. Lookups by name find the
// first match. A tree is used by one thread at a time.
#pragma once

#include "prog/velkaInclude/generic/vel_DynTab.h"
#include "prog/velkaInclude/ioSys/vel_genIo.h"
#include "prog/velkaInclude/util/vel_math.h"

class HashNameMap;
class NameMap;

class DataBlock {
public:
    enum ParamType : int {
        TYPE_NONE,
        TYPE_STRING,
        TYPE_INT,
        TYPE_REAL,
        TYPE_POINT2,
        TYPE_POINT3,
        TYPE_POINT4,
        TYPE_IPOINT2,
        TYPE_IPOINT3,
        TYPE_BOOL,
        TYPE_E3DCOLOR,
        TYPE_MATRIX,
    };

    // Whether each class of error ends the process (true) or is only logged. All start true.
    static bool abortOnFileNotFound;
    static bool abortOnLoadError;
    static bool abortOnTypeConflict;

    // Deeper nesting of blocks or includes is a load error.
    static constexpr int kMaxDepth = 200;
    static constexpr int kMaxIncludeDepth = 32;
    // Load options: a text from outside that must not make the reader open other files refuses includes.
    static constexpr unsigned kLoadNoIncludes = 1;

    static const char* typeName(int type);
    static bool isComplexType(int type) { return (type >= TYPE_POINT2 && type <= TYPE_IPOINT3) || type == TYPE_MATRIX; }

    struct Param {
        int nameIdAndType = (-1 << 4); // name id in the upper 28 bits, type in the low 4
        union {
            int i;
            float r;
            bool b;
            unsigned c;
            char* s;
            int complex; // index in the complex-value table
        } value{};

        int nameId() const { return nameIdAndType >> 4; }
        int type() const { return nameIdAndType & 0xF; }
    };

    union ValueComplex {
        Point2 p2;
        Point3 p3;
        Point4 p4;
        IPoint2 ip2;
        IPoint3 ip3;
        TMatrix tm;
        ValueComplex() : tm() {}
    };

    // An empty root with a name table of its own.
    explicit DataBlock(MemAllocator* allocator = mem_temp);
    // An empty root on mem_temp, then `load` of the file.
    explicit DataBlock(const char* fileName);
    ~DataBlock();
    DataBlock(const DataBlock&) = delete;
    DataBlock& operator=(const DataBlock&) = delete;

    // Frees parameters and sub-blocks; the name table and the block's own name stay.
    void clearData();
    // Root blocks only: empties the block and gives it an empty name table.
    void reset();
    bool isRoot() const { return m_flags & kRootBit; }
    bool isValid() const { return m_flags & kValidBit; }

    int getNameId(const char* name) const;
    const char* getName(int id) const;
    void setBlockName(const char* name);
    const char* getBlockName() const { return getName(m_nameId); }
    int getBlockNameId() const { return m_nameId; }
    // The file this tree was loaded from: "empty" without names, "unknown" without a file-name marker.
    const char* resolveFilename() const;

    int blockCount() const { return m_blocks.count(); }
    DataBlock* getBlock(int index) const;
    DataBlock* findBlock(int nameId, int after = -1) const;
    DataBlock* getBlockByName(const char* name) const;
    // Never null: an absent block reads as a process-wide empty block, which every call empties again.
    DataBlock* getBlockByNameEx(const char* name) const;
    DataBlock* addBlock(const char* name);
    DataBlock* addNewBlock(const char* name);
    // A deep copy of `source`, named `name` (the source's name when null). Null for a null source.
    DataBlock* addNewBlock(const DataBlock* source, const char* name);
    bool removeBlock(const char* name);
    bool removeBlockById(int index);

    int paramCount() const { return m_params.count(); }
    int getParamType(int index) const;
    int getParamNameId(int index) const;
    const char* getParamName(int index) const;
    int findParam(int nameId, int after = -1) const;
    int findParam(const char* name) const;
    bool paramExists(const char* name) const { return findParam(name) >= 0; }

    const char* getStr(int index) const;
    int getInt(int index) const;
    bool getBool(int index) const;
    float getReal(int index) const;
    Point2 getPoint2(int index) const;
    Point3 getPoint3(int index) const;
    Point4 getPoint4(int index) const;
    IPoint2 getIPoint2(int index) const;
    IPoint3 getIPoint3(int index) const;
    E3DCOLOR getE3dcolor(int index) const;
    TMatrix getTm(int index) const;

    // Each returns the new parameter's index, or -1 when the name exists with another type.
    int addStr(const char* name, const char* value);
    int addBool(const char* name, bool value);
    int addInt(const char* name, int value);
    int addReal(const char* name, float value);
    int addPoint2(const char* name, const Point2& value);
    int addPoint3(const char* name, const Point3& value);
    int addPoint4(const char* name, const Point4& value);
    int addIPoint2(const char* name, const IPoint2& value);
    int addIPoint3(const char* name, const IPoint3& value);
    int addE3dcolor(const char* name, E3DCOLOR value);
    int addTm(const char* name, const TMatrix& value);
    // The text reader's form: the value is converted from its text; conversion problems are logged.
    int addParam(const char* name, int type, const char* valueText, int line, const char* fileName);

    // Each overwrites the first parameter of the name, or adds one; -1 when it exists with another type.
    int setStr(const char* name, const char* value);
    int setBool(const char* name, bool value);
    int setInt(const char* name, int value);
    int setReal(const char* name, float value);
    int setPoint2(const char* name, const Point2& value);
    int setPoint3(const char* name, const Point3& value);
    int setPoint4(const char* name, const Point4& value);
    int setIPoint2(const char* name, const IPoint2& value);
    int setIPoint3(const char* name, const IPoint3& value);
    int setE3dcolor(const char* name, E3DCOLOR value);
    int setTm(const char* name, const TMatrix& value);

    // The first parameter of the name, or the default. A string points into the block until the parameter changes.
    const char* getStr(const char* name, const char* def) const;
    bool getBool(const char* name, bool def) const;
    int getInt(const char* name, int def) const;
    float getReal(const char* name, float def) const;
    Point2 getPoint2(const char* name, const Point2& def) const;
    Point3 getPoint3(const char* name, const Point3& def) const;
    Point4 getPoint4(const char* name, const Point4& def) const;
    IPoint2 getIPoint2(const char* name, const IPoint2& def) const;
    IPoint3 getIPoint3(const char* name, const IPoint3& def) const;
    E3DCOLOR getE3dcolor(const char* name, E3DCOLOR def) const;
    TMatrix getTm(const char* name, const TMatrix& def) const;

    bool removeParam(int index);
    bool removeParam(const char* name);

    // Both read the whole source before they change anything, so the source may be this block, a descendant or
    // an ancestor.
    void setParamsFrom(const DataBlock* source);
    void setFrom(const DataBlock* source);

    // Text form. `loadText` replaces the content; false after a syntax error. The savers are false, and write
    // nothing, for a tree with a name starting with '@', which would read back as a directive.
    bool loadText(const char* text, int length, const char* fileName, unsigned options = 0);
    bool loadText(Tab<char>& text, const char* fileName, unsigned options = 0);
    bool saveText(IGenSave& stream) const;
    void saveText(IGenSave& stream, int depth) const;
    bool saveToTextFile(const char* fileName) const;

    // Binary form and the recognition of what a stream holds.
    bool loadFromStream(IGenLoad& stream, const char* fileName, unsigned options = 0);
    bool load(const char* fileName, unsigned options = 0);
    void saveToStream(IGenSave& stream, bool littleEndian) const;
    bool saveToBinaryFile(const char* fileName, bool littleEndian) const;

private:
    friend class DataBlockParser;
    friend class DataBlockBinary;

    static constexpr unsigned kValidBit = 1u << 16;
    static constexpr unsigned kRootBit = 1u << 17;
    static constexpr unsigned kChildBit = 1u << 18;

    struct ChildTag {};
    DataBlock(ChildTag, const DataBlock& parent);

    MemAllocator* allocator() const { return m_blocks.allocator(); }
    DataBlock* newChild();
    void deleteChild(DataBlock* child);
    void setValid(bool valid);
    void recordFileName(const char* fileName, const char* text, int length);
    void recordFileNameAfterLoad(const char* fileName);

    int findTyped(const char* name, int type, const char* typeText) const;
    int addTyped(const char* name, int type, const void* value);
    int setTyped(const char* name, int type, const void* value);
    const void* valuePtr(int index, int type) const;
    void storeValue(Param& param, int type, const void* value);
    void freeParams();
    void copyParamsInto(DataBlock& target) const;
    // Overwrites the value of the target's parameter, which has the same type.
    void copyValueTo(int from, DataBlock& target, int to) const;
    void takeContentOf(DataBlock& other);

    HashNameMap* m_nameMap;
    Tab<DataBlock*> m_blocks;
    DynTab<Param> m_params;
    Tab<ValueComplex> m_complex;
    int m_nameId = -1;
    unsigned m_flags = 0;
};
