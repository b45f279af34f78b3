/*
 * Parses BLK text into a DataBlock tree by recursive descent over a single buffer. parseBlock
 * reads one statement at a time and hands it to a sub-block, a parameter, a directive or an
 * include. An include is replaced in the buffer by the text of its file, followed by a zero byte;
 * passing that byte goes back to the including file's name. The position, line and file name are
 * shared by the methods, so each leaves them where the next one goes on. Errors leave through
 * fail, which throws.
 */
#include "prog/engine2/ioSys/datablkParser.h"

#include "prog/engine2/ioSys/datablkInternal.h"
#include "prog/velkaInclude/ioSys/vel_fileIo.h"

#include <cstdlib>

namespace {

// Other characters need a quoted name. That includes the '@', ':' and '[' of directives, which are
// therefore written like "@delete:size[2]".
bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

struct TypeSuffix {
    const char* suffix;
    int type;
};

constexpr TypeSuffix kSuffixes[] = {
    {"t", DataBlock::TYPE_STRING},    {"i", DataBlock::TYPE_INT},       {"r", DataBlock::TYPE_REAL},
    {"p2", DataBlock::TYPE_POINT2},   {"p3", DataBlock::TYPE_POINT3},   {"p4", DataBlock::TYPE_POINT4},
    {"ip2", DataBlock::TYPE_IPOINT2}, {"ip3", DataBlock::TYPE_IPOINT3}, {"b", DataBlock::TYPE_BOOL},
    {"c", DataBlock::TYPE_E3DCOLOR},  {"m", DataBlock::TYPE_MATRIX},
};

// The match is exact and case-sensitive: "ip2" is found, "IP2" gives TYPE_NONE, which parseBlock
// reports as an unknown type.
int typeOfSuffix(const char* suffix)
{
    for (const TypeSuffix& entry : kSuffixes) {
        if (std::strcmp(entry.suffix, suffix) == 0)
            return entry.type;
    }
    return DataBlock::TYPE_NONE;
}

} // namespace

// Works on the caller's buffer itself: includes are spliced into it and fail may cut it. The root
// file is the first entry of m_includes and is never removed, so that list is not empty.
DataBlockParser::DataBlockParser(Tab<char>& text, int end, const char* fileName, bool includesAllowed)
    : m_text(text), m_end(end), m_includesAllowed(includesAllowed), m_fileName(mem_temp), m_includes(mem_temp)
{
    m_fileName = fileName;
    m_includes.append(m_fileName);
}

// Never returns; callers rely on that and have no code for going on. The exception carries a copy
// of the current line, or null when that line is empty.
void DataBlockParser::fail(const char* message)
{
    // The current line, cut at its line feed.
    char* line = nullptr;
    int stop = m_lineStart;
    while (stop < m_end && at(stop) != '\n' && at(stop) != 0)
        ++stop;
    if (stop > m_lineStart) {
        // Overwrites the line feed in the buffer to end the string for the copy, so the text
        // cannot be parsed further.
        if (stop < m_text.count())
            m_text[stop] = 0;
        line = str_dup(&m_text[m_lineStart], mem_default);
    }
    throw SyntaxErrorException{message, line};
}

// Called on passing a zero byte. Relative includes that follow are resolved against the outer file
// again. A zero byte in the root text pops nothing, as the root entry stays.
void DataBlockParser::endInclude()
{
    if (m_includes.count() > 1)
        m_includes.erase(m_includes.count() - 1);
    m_fileName = m_includes[m_includes.count() - 1].str();
}

void DataBlockParser::skipBlockComment()
{
    int depth = 1;
    m_pos += 2;
    while (m_pos < m_end && depth > 0) {
        const char c = peek();
        if (c == '/' && at(m_pos + 1) == '*') {
            ++depth;
            m_pos += 2;
        } else if (c == '*' && at(m_pos + 1) == '/') {
            --depth;
            m_pos += 2;
        } else if (c == '\n') {
            ++m_pos;
            ++m_line;
            m_lineStart = m_pos;
        } else if (c == 0) {
            ++m_pos;
            endInclude();
        } else {
            ++m_pos;
        }
    }
}

// Passes blanks, line breaks and comments, keeping the line count. With crossIncludeEnd it also
// steps over the zero byte that ends an included text; without it, it stops there.
void DataBlockParser::skipWhite(bool crossIncludeEnd)
{
    while (m_pos < m_end) {
        const char c = peek();
        if (c == ' ' || c == '\t' || c == '\x1A') {
            ++m_pos;
        } else if (c == '\n') {
            ++m_pos;
            ++m_line;
            m_lineStart = m_pos;
        } else if (c == '\r') {
            // A pair of \r and \n counts as one line break; a lone \r is passed as a blank.
            if (at(m_pos + 1) == '\n') {
                m_pos += 2;
                ++m_line;
                m_lineStart = m_pos;
            } else {
                ++m_pos;
            }
        } else if (c == '/' && at(m_pos + 1) == '/') {
            // Stops at a zero byte too, so a comment on the last line of an included file does not
            // run on into the text of the outer file.
            while (m_pos < m_end && peek() != '\n' && peek() != 0)
                ++m_pos;
        } else if (c == '/' && at(m_pos + 1) == '*') {
            skipBlockComment();
        } else if (c == 0 && crossIncludeEnd) {
            ++m_pos;
            endInclude();
        } else {
            return;
        }
    }
}

// Reads a text in either kind of quotes and one ';' after it, if present. The escape character is
// '~', so backslashes are ordinary characters. A line break inside the quotes is an error; it has
// to be written as ~n.
void DataBlockParser::readQuoted(String& out)
{
    const char quote = peek();
    ++m_pos;
    const int first = m_pos;
    // Most texts have no escapes: they are taken in one piece.
    while (m_pos < m_end && peek() != quote && peek() != '~' && peek() != '\r' && peek() != '\n' && peek() != 0)
        ++m_pos;
    out = "";
    out.append(&m_text[first], m_pos - first);
    for (;;) {
        if (m_pos >= m_end)
            fail("unclosed string");
        char c = peek();
        if (c == quote) {
            ++m_pos;
            break;
        }
        if (c == '\r' || c == '\n' || c == 0)
            fail("unclosed string");
        if (c == '~') {
            const char escaped = m_pos + 1 < m_end ? at(m_pos + 1) : '\0';
            if (escaped == '\r' || escaped == '\n' || escaped == 0)
                fail("unclosed string");
            // ~r, ~n and ~t give control characters, and another character stands for itself: ~~
            // gives ~ and ~" gives a quote that does not close the text.
            c = escaped == 'r' ? '\r' : escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
            m_pos += 2;
        } else {
            ++m_pos;
        }
        out.append(&c, 1);
    }
    // The end of an included text stays where it is: an include's name must not carry the reader back into the
    // file that holds it, whose name the next include is resolved against.
    skipWhite(false);
    if (!atEnd() && peek() == ';')
        ++m_pos;
}

// Takes the text up to a ';', a line break, a comment that ends the line, or the end of the text.
// A '}' does not end it: in "{a:i=5}" the value would be "5}", so a ';' is needed before the
// brace.
void DataBlockParser::readUnquoted(String& out)
{
    out = "";
    int pieceStart = m_pos;
    auto takePiece = [&] { out.append(&m_text[pieceStart], m_pos - pieceStart); };
    for (;;) {
        if (m_pos >= m_end) {
            takePiece();
            break;
        }
        const char c = peek();
        if (c == ';') {
            takePiece();
            ++m_pos;
            break;
        }
        if (c == '\r' || c == '\n' || c == 0 || (c == '/' && at(m_pos + 1) == '/')) {
            takePiece();
            break;
        }
        if (c == '/' && at(m_pos + 1) == '*') {
            takePiece();
            int close = m_pos + 2;
            while (close < m_end && at(close) != '\n' && at(close) != '\r' && at(close) != 0 &&
                   !(at(close) == '*' && at(close + 1) == '/'))
                ++close;
            if (close < m_end && at(close) == '*') {
                // Closed on the same line: the comment is left out of the value.
                m_pos = close + 2;
                pieceStart = m_pos;
                continue;
            }
            // A line break comes first: the value ends, and the rest of the comment is skipped.
            m_pos = close;
            for (;;) {
                if (m_pos >= m_end)
                    fail("unclosed string");
                if (peek() == '*' && at(m_pos + 1) == '/') {
                    m_pos += 2;
                    break;
                }
                // Line breaks inside the comment still have to be counted, or later errors would
                // name the wrong line.
                if (peek() == '\n') {
                    ++m_line;
                    m_lineStart = m_pos + 1;
                }
                ++m_pos;
            }
            break;
        }
        ++m_pos;
    }
    int length = out.length();
    while (length > 0 && (out[length - 1] == ' ' || out[length - 1] == '\t'))
        --length;
    if (length == 0) {
        out = "";
    } else if (length != out.length()) {
        // The string's size includes its closing zero, hence length + 1.
        out[length] = 0;
        out.resize(length + 1);
    }
}

void DataBlockParser::readValue(String& out)
{
    if (peek() == '"' || peek() == '\'')
        readQuoted(out);
    else
        readUnquoted(out);
}

// Also used for type suffixes. A quoted name may hold any text that readQuoted accepts; a plain
// one ends at the first character isNameChar refuses, so "size:i" stops before the colon.
void DataBlockParser::readName(String& out, const char* failure)
{
    const char c = peek();
    if (c == '"' || c == '\'') {
        readQuoted(out);
        return;
    }
    if (!isNameChar(c))
        fail(failure);
    const int first = m_pos;
    while (m_pos < m_end && isNameChar(peek()))
        ++m_pos;
    out = "";
    out.append(&m_text[first], m_pos - first);
}

void DataBlockParser::parse(DataBlock& root)
{
    parseBlock(root, true, 0);
}

// Expects the opening brace to be consumed already and consumes the closing one itself. The top
// block has no braces: it ends with the text, and a '}' there is an error.
void DataBlockParser::parseBlock(DataBlock& block, bool top, int depth)
{
    String name(mem_temp);
    String suffix(mem_temp);
    String value(mem_temp);
    for (;;) {
        skipWhite();
        if (atEnd()) {
            if (top)
                return;
            fail("unexpected EOF");
        }
        if (peek() == '}') {
            if (top)
                fail("unexpected '}' in top block");
            ++m_pos;
            return;
        }
        // Kept for include, which replaces the directive from its first character on.
        const int nameStart = m_pos;
        readName(name, "expected identifier");
        skipWhite();
        if (atEnd())
            fail("unexpected EOF");

        if (peek() == '{') {
            ++m_pos;
            // The same limit as in the binary reader, checked before descending into directive
            // bodies as well.
            if (depth + 1 > DataBlock::kMaxDepth)
                fail("blocks nested too deep");
            if (name.str()[0] == '@') {
                parseDirective(block, name, true, DataBlock::TYPE_NONE, value, depth);
            } else {
                DataBlock* child = block.addNewBlock(name.str());
                parseBlock(*child, false, depth + 1);
            }
            continue;
        }
        if (peek() == ':') {
            ++m_pos;
            skipWhite();
            if (atEnd())
                fail("unexpected EOF");
            readName(suffix, "expected type identifier");
            const int type = typeOfSuffix(suffix.str());
            if (type == DataBlock::TYPE_NONE)
                fail("unknown type");
            skipWhite();
            if (atEnd())
                fail("unexpected EOF");
            if (peek() != '=')
                fail("expected '='");
            ++m_pos;
            skipWhite();
            if (atEnd())
                fail("unexpected EOF");
            // Taken before the value is read, since readQuoted may skip over following lines and
            // move m_line.
            const int valueLine = m_line;
            readValue(value);
            if (name.str()[0] == '@')
                parseDirective(block, name, false, type, value, depth);
            else
                block.addParam(name.str(), type, value.str(), valueLine, m_fileName.str());
            continue;
        }
        // The only statement with neither '{' nor ':' after its name. As those are tested first,
        // "include:t=..." is an ordinary parameter.
        if (str_compare_nocase(name.str(), "include") != 0)
            fail("syntax error");
        if (!m_includesAllowed)
            fail("includes not allowed");
        // The loop then goes on with the first character of the inserted text, as if it had stood
        // there from the start.
        include(nameStart);
    }
}

// Carries out a name that begins with '@' on the block read so far, so only earlier blocks and
// parameters can be targets. An unknown directive changes nothing, though its body is still
// parsed.
void DataBlockParser::parseDirective(DataBlock& block, const String& name, bool isBlock, int type, const String& value,
                                     int depth)
{
    const char* text = name.str();
    const bool isOverride = std::strncmp(text, "@override:", 10) == 0;
    const bool isDelete = std::strncmp(text, "@delete:", 8) == 0;
    String target(mem_temp);
    int ordinal = 1;
    if (isOverride || isDelete) {
        const char* rest = text + (isOverride ? 10 : 8);
        const char* bracket = std::strchr(rest, '[');
        target = String(rest, int(bracket ? bracket - rest : std::strlen(rest))).str();
        // Ordinals count from 1, which is also the default: "@override:size[2]" means the second
        // "size". Without digits after the bracket the ordinal is 0, which matches nothing.
        if (bracket)
            ordinal = std::atoi(bracket + 1);
    }
    // A target that is not in the name table is found nowhere.
    const int targetId = isOverride || isDelete ? block.getNameId(target.str()) : -1;

    // The ordinal-th sub-block or parameter of the current block with the target's name.
    auto nthBlock = [&]() -> int {
        int seen = 0;
        for (int i = 0; targetId >= 0 && ordinal > 0 && i < block.blockCount(); ++i) {
            if (block.getBlock(i)->getBlockNameId() == targetId && ++seen == ordinal)
                return i;
        }
        return -1;
    };
    auto nthParam = [&]() -> int {
        int seen = 0;
        for (int i = 0; targetId >= 0 && ordinal > 0 && i < block.paramCount(); ++i) {
            if (block.getParamNameId(i) == targetId && ++seen == ordinal)
                return i;
        }
        return -1;
    };

    if (isBlock) {
        if (isOverride) {
            const int i = nthBlock();
            if (i >= 0) {
                // The body is parsed straight into the existing block, so it adds to the contents
                // already there, and directives inside it can change them.
                parseBlock(*block.getBlock(i), false, depth + 1);
                return;
            }
            logerr("cannot find block <%s> (ordinal %d) for override", target.str(), ordinal);
        } else if (isDelete) {
            const int i = nthBlock();
            if (i >= 0)
                block.removeBlockById(i);
            else
                logerr("cannot find block %s (ordinal %d) for deletion", target.str(), ordinal);
        }
        // The body must be read even when it is not wanted, to get past its closing brace and to
        // report its syntax errors. A scratch block takes the contents.
        DataBlock discarded(DataBlock::ChildTag{}, block);
        parseBlock(discarded, false, depth + 1);
        return;
    }

    if (isOverride) {
        const int i = nthParam();
        if (i < 0) {
            logerr("cannot find param <%s> (ordinal %d) for override", target.str(), ordinal);
        } else if (block.getParamType(i) != type) {
            logerr("different types (%d != %d) of param <%s> (ordinal %d) for override", type, block.getParamType(i),
                   target.str(), ordinal);
        } else {
            // The text is converted in a scratch block and the result copied over the old value.
            // The parameter keeps its place in the order, and a value that addParam rejects leaves
            // it unchanged.
            DataBlock converted(DataBlock::ChildTag{}, block);
            const int j = converted.addParam(target.str(), type, value.str(), m_line, m_fileName.str());
            if (j >= 0)
                converted.copyValueTo(j, block, i);
        }
    } else if (isDelete) {
        const int i = nthParam();
        if (i >= 0)
            block.removeParam(i);
        else
            logerr("cannot find param %s (ordinal %d) for deletion", target.str(), ordinal);
    }
}

// Replaces the directive, from start to the end of its file name, with the file's text, and sets
// the reader back to the beginning of that text.
void DataBlockParser::include(int start)
{
    String name(mem_temp);
    readValue(name);
    const int end = m_pos;

    // A relative name is taken from the folder of the file that holds the include.
    if (!name.empty() && name[0] != '/' && name[0] != '\\') {
        const char* current = m_fileName.str();
        int cut = -1;
        for (int i = 0; current[i]; ++i) {
            if (current[i] == '/' || current[i] == '\\' || current[i] == ':')
                cut = i;
        }
        // Keeps the separator: "b.blk" included from "levels/main.blk" becomes "levels/b.blk".
        // Without a separator in the current name, the name is used as written.
        if (cut >= 0) {
            String full(current, cut + 1);
            full.append(name.str());
            name = full;
        }
    }
    // The list also holds the root file, so at most kMaxIncludeDepth includes can be open at once.
    // This also stops a file that includes itself.
    if (m_includes.count() > DataBlock::kMaxIncludeDepth)
        fail("includes nested too deep");
    const String including(m_fileName);
    // Entered here and removed by endInclude when the reader passes the zero byte inserted below.
    m_includes.append(name);
    m_fileName = name;

    file_ptr_t file = file_open(name.str(), DF_READ);
    if (!file) {
        logerr("can't open include file '%s' for '%s'", name.str(), including.str());
        fail("can't open include file");
    }
    const int length = file_length(file);
    Tab<char> contents(mem_temp);
    if (length > 0)
        contents.resize(length);
    const bool complete = length >= 0 && (length == 0 || file_read(file, contents.ptr(), length) == length);
    // Closed before the check because fail throws and would skip it.
    file_close(file);
    if (!complete)
        fail("error loading include file");

    // The directive becomes one zero byte, and the file's text goes in front of it.
    for (char& c : contents) {
        if (c == 0)
            c = ' ';
    }
    // The marker goes in first and the contents at the same index, which pushes the marker behind
    // them. An empty file leaves just the marker.
    m_text.erase(start, end - start);
    const char marker = 0;
    m_text.insert(start, &marker, 1);
    if (length > 0)
        m_text.insert(start, contents.ptr(), length);
    // For a directive of 20 characters and a file of 100, the text grows by 100 + 1 - 20 = 81.
    m_end += length + 1 - (end - start);
    m_pos = start;
}
