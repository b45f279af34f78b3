// The text form of a DataBlock tree: loading through the parser, converting values, and writing.
#include "prog/engine2/ioSys/datablkInternal.h"
#include "prog/engine2/ioSys/datablkParser.h"
#include "prog/velkaInclude/ioSys/vel_fileStreams.h"
#include "prog/velkaInclude/util/vel_fileUtils.h"
#include "prog/velkaInclude/util/vel_nameMap.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The ranges are spelled out, so the answer does not depend on the locale, and a byte above 127 is
// refused whether char is signed or not. A space or a dot is refused too, which makes names
// holding them quoted.
bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool isBareName(const char* name)
{
    // Null and empty names are not bare; appendName then sends them to appendQuoted, which writes
    // a pair of quotes for both.
    if (!name || !*name)
        return false;
    for (const char* p = name; *p; ++p) {
        if (!isNameChar(*p))
            return false;
    }
    return true;
}

// Writes the text between quotes with '~' as the escape mark: a"b comes out as "a~"b". Null is
// written like an empty text. Bytes other than the ones cased below go out unchanged.
void appendQuoted(String& out, const char* text)
{
    out.append("\"", 1);
    for (const char* p = text ? text : ""; *p; ++p) {
        switch (*p) {
        case '\t':
            out.append("~t", 2);
            break;
        case '\n':
            out.append("~n", 2);
            break;
        case '\r':
            out.append("~r", 2);
            break;
        case '"':
            out.append("~\"", 2);
            break;
        // The mark itself is doubled. Without this a value holding the two characters ~n would be
        // written just like a line break.
        case '~':
            out.append("~~", 2);
            break;
        default:
            out.append(p, 1);
        }
    }
    out.append("\"", 1);
}

// A name that is not a bare name, the empty one included, is written quoted so that it reads back.
void appendName(String& out, const char* name)
{
    if (isBareName(name))
        out.append(name);
    else
        appendQuoted(out, name);
}

// The table is indexed by the type's number, so its order has to follow the TYPE_ constants, and a
// type added after TYPE_MATRIX needs both an entry here and a wider range check. A type outside
// the range gives null.
const char* suffixOf(int type)
{
    static const char* const suffixes[] = {"", "t", "i", "r", "p2", "p3", "p4", "ip2", "ip3", "b", "c", "m"};
    return type > DataBlock::TYPE_NONE && type <= DataBlock::TYPE_MATRIX ? suffixes[type] : nullptr;
}

// The first name of the tree that its text form cannot hold: one starting with '@' reads back as a directive, and
// the text form has no escape for that. Null when every name can be written.
const char* nameTheTextCannotHold(const DataBlock& block)
{
    // The name of the block passed in is not looked at, since saving writes the names of children
    // but not that of the root. Parameters are tried before child blocks, and each child's name
    // before its contents.
    for (int i = 0; i < block.paramCount(); ++i) {
        const char* name = block.getParamName(i);
        if (name && name[0] == '@')
            return name;
    }
    for (int i = 0; i < block.blockCount(); ++i) {
        const DataBlock* child = block.getBlock(i);
        const char* name = child->getBlockName();
        if (name && name[0] == '@')
            return name;
        if (const char* inner = nameTheTextCannotHold(*child))
            return inner;
    }
    return nullptr;
}

// Run over the whole tree before a single byte is written, so a refusal never leaves half a text
// in the stream. Only the first offending name is logged.
bool writableAsText(const DataBlock& block)
{
    const char* name = nameTheTextCannotHold(block);
    if (name)
        logerr("BLK name '%s' cannot be written as text: it would read back as a directive", name);
    return !name;
}

bool sameNoCase(const char* a, const char* b)
{
    return str_compare_nocase(a, b) == 0;
}

} // namespace

// Turns the text of one value into the given type and hands it to the matching typed add method,
// whose result it returns. A value that a scan or the boolean test does not accept is logged but
// still added, so one bad value does not stop a load. The line and file name serve the log
// messages alone.
int DataBlock::addParam(const char* name, int type, const char* text, int line, const char* fileName)
{
    if (!text)
        text = "";
    const char* file = fileName ? fileName : "";
    switch (type) {
    case TYPE_STRING:
        return addStr(name, text);
    case TYPE_INT:
        // Base 0 takes the base from the prefix: "0x10" gives 16 and "010" gives 8. Text that does
        // not start with a number gives 0, with no message.
        return addInt(name, int(std::strtol(text, nullptr, 0)));
    case TYPE_REAL:
        return addReal(name, float(std::strtod(text, nullptr)));
    case TYPE_POINT2: {
        Point2 v;
        // A space in the format matches any run of white space, the empty one included, so "1,2"
        // and " 1 , 2" read alike. The same holds for the other vector formats.
        if (std::sscanf(text, " %f , %f", &v.x, &v.y) != 2)
            logerr("invalid point2 value in line %d of '%s'", line, file);
        return addPoint2(name, v);
    }
    case TYPE_POINT3: {
        Point3 v;
        if (std::sscanf(text, " %f , %f , %f", &v.x, &v.y, &v.z) != 3)
            logerr("invalid point3 value in line %d of '%s'", line, file);
        return addPoint3(name, v);
    }
    case TYPE_POINT4: {
        Point4 v;
        if (std::sscanf(text, " %f , %f , %f , %f", &v.x, &v.y, &v.z, &v.w) != 4)
            logerr("invalid point4 value in line %d of '%s'", line, file);
        return addPoint4(name, v);
    }
    case TYPE_IPOINT2: {
        IPoint2 v;
        // %i reads the prefix as base 0 does for a single integer, so "0x10, 8" gives 16 and 8.
        // The colour below uses %d and is decimal only.
        if (std::sscanf(text, " %i , %i", &v.x, &v.y) != 2)
            logerr("invalid ipoint2 value in line %d of '%s'", line, file);
        return addIPoint2(name, v);
    }
    case TYPE_IPOINT3: {
        IPoint3 v;
        if (std::sscanf(text, " %i , %i , %i", &v.x, &v.y, &v.z) != 3)
            logerr("invalid ipoint3 value in line %d of '%s'", line, file);
        return addIPoint3(name, v);
    }
    case TYPE_BOOL: {
        bool value = false;
        // The whole text has to match one of the words, in any letter case; surrounding blanks are
        // not skipped here. Anything unknown is logged and becomes false.
        if (sameNoCase(text, "yes") || sameNoCase(text, "on") || sameNoCase(text, "true") || sameNoCase(text, "1"))
            value = true;
        else if (!(sameNoCase(text, "no") || sameNoCase(text, "off") || sameNoCase(text, "false") ||
                   sameNoCase(text, "0")))
            logerr("invalid boolean value in line %d of '%s'", line, file);
        return addBool(name, value);
    }
    case TYPE_E3DCOLOR: {
        // The defaults stand for components that are not read. Alpha may be left out: "10, 20, 30"
        // scans three numbers, passes the check and keeps alpha at 255.
        int r = 255, g = 255, b = 255, a = 255;
        if (std::sscanf(text, " %d , %d , %d , %d", &r, &g, &b, &a) < 3)
            logerr("invalid e3dcolor value in line %d of '%s'", line, file);
        return addE3dcolor(name, E3DCOLOR(r, g, b, a));
    }
    case TYPE_MATRIX: {
        // Starts from identity so that elements the scan does not reach still have a value. The
        // scan fills the twelve floats in memory order through f, the same order saveText writes
        // them in.
        TMatrix tm = TMatrix::identity();
        float* f = &tm.m[0][0];
        if (std::sscanf(text, "[[ %f , %f , %f ] [ %f , %f , %f ] [ %f , %f , %f ] [ %f , %f , %f ]]", f, f + 1, f + 2,
                        f + 3, f + 4, f + 5, f + 6, f + 7, f + 8, f + 9, f + 10, f + 11) != 12)
            logerr("invalid TMatrix value in line %d of '%s'", line, file);
        return addTm(name, tm);
    }
    // Nothing is added for a type without a text form; -1 tells the caller so.
    default:
        return -1;
    }
}

// Copies the text first, because the parser splices includes into the buffer it works on and the
// caller's text is const. Null or a length of zero or less goes on as an empty text, which still
// resets the tree.
bool DataBlock::loadText(const char* text, int length, const char* fileName, unsigned options)
{
    Tab<char> buffer(mem_temp);
    if (text && length > 0)
        buffer.append(text, length);
    return loadText(buffer, fileName, options);
}

// Works in the caller's buffer: it is cut at the first zero byte, extended by guard bytes, and may
// grow by included text while parsing. The old contents of the tree are dropped before anything is
// read, so a failed load does not bring them back.
bool DataBlock::loadText(Tab<char>& text, const char* fileName, unsigned options)
{
    reset();
    int length = 0;
    while (length < text.count() && text[length])
        ++length;
    text.resize(length);
    // The line break ends a last line that has none; the two zeros are the guard bytes the parser
    // expects past its range. For "a:i=5" the length is 5, the break sits at 5, the guards at 6
    // and 7, and the parser gets 6 as its end.
    const char tail[3] = {'\n', 0, 0};
    text.append(tail, 3);
    recordFileName(fileName, text.ptr(), length);
    // The text was cut at its first zero, so only the guards are changed here. After this a zero
    // byte in the buffer can only be the mark that an include puts behind its text.
    for (char& c : text) {
        if (c == 0)
            c = ' ';
    }

    // Built outside the try block so that the handler can still ask it for the line it stopped at.
    DataBlockParser parser(text, length + 1, fileName, !(options & kLoadNoIncludes));
    try {
        parser.parse(*this);
    } catch (const DataBlockParser::SyntaxErrorException& error) {
        setValid(false);
        blk_report(abortOnLoadError, "BLK error '%s',%d: %s:\n\n%s\n", fileName ? fileName : "<unknown>", parser.line(),
                   error.message, error.line ? error.line : "unknown");
        // The exception hands over the line's memory, taken from mem_default. It is freed only
        // after the report, which prints from it.
        if (error.line)
            mem_default->free(error.line);
        return false;
    }
    setValid(true);
    return true;
}

// Writes the parameters of this block, then its children, each as a name, an opening brace, its
// own contents one level deeper and a closing brace. The block itself gets neither name nor
// braces, so the root's contents stand bare at depth 0.
void DataBlock::saveText(IGenSave& stream, int depth) const
{
    String line(mem_temp);
    String indent(mem_temp);
    if (depth > 0)
        indent.insert(0, nullptr, 2 * depth);
    // The matrix is the longest text put here: twelve %g numbers of up to 12 characters and 29
    // characters of brackets and separators make 173, which fits.
    char number[256];

    for (int i = 0; i < m_params.count(); ++i) {
        const int type = m_params[i].type();
        const char* suffix = suffixOf(type);
        VEL_ASSERT(suffix && "0");
        line = indent;
        appendName(line, getName(m_params[i].nameId()));
        line.append(":", 1);
        line.append(suffix);
        line.append("=", 1);
        switch (type) {
        case TYPE_STRING:
            appendQuoted(line, getStr(i));
            // The string has already gone into the line, at any length. The empty number keeps the
            // shared append below from adding the value of the parameter before it.
            number[0] = 0;
            break;
        case TYPE_INT:
            std::snprintf(number, sizeof(number), "%d", getInt(i));
            break;
        case TYPE_REAL:
            // %g keeps six significant digits: 1234567 is written as 1.23457e+06.
            std::snprintf(number, sizeof(number), "%g", double(getReal(i)));
            break;
        case TYPE_POINT2: {
            const Point2 v = getPoint2(i);
            std::snprintf(number, sizeof(number), "%g, %g", double(v.x), double(v.y));
            break;
        }
        case TYPE_POINT3: {
            const Point3 v = getPoint3(i);
            std::snprintf(number, sizeof(number), "%g, %g, %g", double(v.x), double(v.y), double(v.z));
            break;
        }
        case TYPE_POINT4: {
            const Point4 v = getPoint4(i);
            std::snprintf(number, sizeof(number), "%g, %g, %g, %g", double(v.x), double(v.y), double(v.z), double(v.w));
            break;
        }
        case TYPE_IPOINT2: {
            const IPoint2 v = getIPoint2(i);
            std::snprintf(number, sizeof(number), "%d, %d", v.x, v.y);
            break;
        }
        case TYPE_IPOINT3: {
            const IPoint3 v = getIPoint3(i);
            std::snprintf(number, sizeof(number), "%d, %d, %d", v.x, v.y, v.z);
            break;
        }
        case TYPE_BOOL:
            std::snprintf(number, sizeof(number), "%s", getBool(i) ? "yes" : "no");
            break;
        case TYPE_E3DCOLOR: {
            const E3DCOLOR c = getE3dcolor(i);
            std::snprintf(number, sizeof(number), "%d, %d, %d, %d", c.r(), c.g(), c.b(), c.a());
            break;
        }
        case TYPE_MATRIX: {
            const TMatrix tm = getTm(i);
            const float* f = &tm.m[0][0];
            std::snprintf(number, sizeof(number), "[[%g, %g, %g] [%g, %g, %g] [%g, %g, %g] [%g, %g, %g]]", double(f[0]),
                          double(f[1]), double(f[2]), double(f[3]), double(f[4]), double(f[5]), double(f[6]),
                          double(f[7]), double(f[8]), double(f[9]), double(f[10]), double(f[11]));
            break;
        }
        }
        line.append(number);
        line.append("\r\n", 2);
        stream.write(line.str(), line.length());
    }

    // An empty line parts the parameters from the child blocks, and is written only when there are
    // both.
    if (m_params.count() > 0 && m_blocks.count() > 0) {
        line = indent;
        line.append("\r\n", 2);
        stream.write(line.str(), line.length());
    }

    for (int i = 0; i < m_blocks.count(); ++i) {
        const DataBlock* child = m_blocks[i];
        line = indent;
        appendName(line, child->getBlockName());
        line.append("{\r\n", 3);
        stream.write(line.str(), line.length());
        child->saveText(stream, depth + 1);
        line = indent;
        line.append("}\r\n", 3);
        // Sibling blocks are parted by an empty line; the last one has none after it.
        if (i + 1 < m_blocks.count())
            line.append("\r\n", 2);
        stream.write(line.str(), line.length());
    }
}

bool DataBlock::saveText(IGenSave& stream) const
{
    if (!writableAsText(*this))
        return false;
    // The stream reports failure by throwing; here that becomes a false result. What was written
    // before the throw stays in the stream, so the caller has to discard it, as saveToTextFile
    // does.
    try {
        saveText(stream, 0);
    } catch (const IGenSave::SaveException&) {
        return false;
    }
    return true;
}

bool DataBlock::saveToTextFile(const char* fileName) const
{
    // Checked before the file is opened, so that a refused tree leaves an existing file as it was.
    if (!writableAsText(*this))
        return false;
    // Written beside the file and renamed over it once whole: a failed save leaves the old file as it was.
    ReplacingFileWriter replacing;
    file_ptr_t file = replacing.begin(fileName);
    if (!file)
        return false;
    // The stream only borrows the file: commit flushes and closes it. A false result from saveText
    // passes into commit, which then deletes the new file and keeps the old one.
    FileHandleSaveCB stream(file);
    return replacing.commit(saveText(stream));
}
