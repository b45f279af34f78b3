// The reader of the DataBlock text format. It scans one buffer; includes are spliced into that buffer in front of
// a zero byte that marks where the included text ends.
#pragma once

#include "prog/velkaInclude/ioSys/vel_dataBlock.h"
#include "prog/velkaInclude/util/vel_string.h"

class DataBlockParser {
public:
    struct SyntaxErrorException {
        const char* message;
        char* line; // the current line, on mem_default; null for an empty line
    };

    // `text` holds the prepared text: the scanned range, then two guard bytes.
    // Without `includesAllowed` an include directive is a syntax error.
    DataBlockParser(Tab<char>& text, int end, const char* fileName, bool includesAllowed = true);

    // Throws SyntaxErrorException.
    void parse(DataBlock& root);
    int line() const { return m_line; }

private:
    char at(int pos) const { return m_text[pos]; }
    char peek() const { return m_text[m_pos]; }
    bool atEnd() const { return m_pos >= m_end; }
    [[noreturn]] void fail(const char* message);

    // Also steps over the end of an included text, back into the file that holds it, unless told not to.
    void skipWhite(bool crossIncludeEnd = true);
    void skipBlockComment();
    void endInclude();
    void readName(String& out, const char* failure);
    void readQuoted(String& out);
    void readUnquoted(String& out);
    void readValue(String& out);
    void parseBlock(DataBlock& block, bool top, int depth);
    void parseDirective(DataBlock& block, const String& name, bool isBlock, int type, const String& value, int depth);
    void include(int start);

    Tab<char>& m_text;
    int m_pos = 0;
    int m_end;
    bool m_includesAllowed;
    int m_line = 1;
    int m_lineStart = 0;
    String m_fileName;
    DynTab<String> m_includes;
};
