/*
 * Edits a manifest as raw bytes, so everything outside the edit keeps its layout, and writes it
 * back through a second file. ktTagScanner yields tags with their offsets; findRootChildElement
 * counts depth over them to locate an item, and commentOutManifestPath uses that span to insert
 * the guid and to wrap an old <path> in a comment. Offsets hold only until the text changes, so
 * the edits run from the back to the front. saveManifestText is a separate step that the caller
 * takes after the change.
 */
#include <windows.h>

#include "client/publishing/manifest/rewrite.h"

#include "client/base/files/files.h"
#include "client/base/text/convert.h"
#include "platform/win/handles.h"

#include <cstring>

namespace {

// Walks the tags of a manifest's bytes in document order, stepping over comments, CDATA sections, processing
// instructions and declarations, so that text inside those never counts as markup.
class ktTagScanner {
public:
    // `Done` stands for the end of the text and also for markup that is never closed, such as a
    // comment without "-->"; callers treat both as nothing more to read.
    enum class Kind { Start, End, Empty, Done };

    struct Tag {
        Kind kind = Kind::Done;
        std::size_t start = 0; // the '<'
        std::size_t end = 0;   // just past the '>'
        std::size_t nameLength = 0;
    };

    // Keeps a reference, not a copy: the text must outlive the scanner, and the scanner must not
    // be used after the text was edited.
    explicit ktTagScanner(const ktString& text) : m_text(text) {}

    Tag next()
    {
        for (;;) {
            const std::size_t open = m_text.find('<', m_at);
            if (open == ktString::npos)
                return {};
            // The order matters: comments and CDATA sections also begin with "<!", so the
            // declaration test has to come after both.
            if (startsWith(open, "<!--")) {
                if (!skipPast(open, "-->"))
                    return {};
            } else if (startsWith(open, "<![CDATA[")) {
                if (!skipPast(open, "]]>"))
                    return {};
            } else if (startsWith(open, "<?")) {
                if (!skipPast(open, "?>"))
                    return {};
            } else if (startsWith(open, "<!")) {
                if (!skipDeclaration(open))
                    return {};
            } else {
                return readTag(open);
            }
        }
    }

    // Compares bytes, case included. The name begins one byte after '<', or two in an end tag: in
    // "</path>" it starts at 2 and has length 4.
    bool nameIs(const Tag& tag, const char* name) const
    {
        const std::size_t length = std::strlen(name);
        const std::size_t nameStart = tag.start + (tag.kind == Kind::End ? 2 : 1);
        return tag.nameLength == length && m_text.compare(nameStart, length, name) == 0;
    }

private:
    bool startsWith(std::size_t at, const char* prefix) const
    {
        return m_text.compare(at, std::strlen(prefix), prefix) == 0;
    }

    bool skipPast(std::size_t from, const char* terminator)
    {
        const std::size_t found = m_text.find(terminator, from);
        if (found == ktString::npos)
            return false;
        m_at = found + std::strlen(terminator);
        return true;
    }

    // <!DOCTYPE ...> with an optional [internal subset].
    bool skipDeclaration(std::size_t from)
    {
        // A '>' inside the internal subset does not end the declaration: in <!DOCTYPE m [<!ELEMENT
        // a ANY>]> the first '>' is met with one bracket open, and only the last one counts.
        int brackets = 0;
        for (std::size_t i = from + 2; i < m_text.size(); ++i) {
            const char c = m_text[i];
            if (c == '[')
                ++brackets;
            else if (c == ']' && brackets > 0)
                --brackets;
            else if (c == '>' && brackets == 0) {
                m_at = i + 1;
                return true;
            }
        }
        return false;
    }

    Tag readTag(std::size_t open)
    {
        Tag tag;
        tag.start = open;
        const bool closing = open + 1 < m_text.size() && m_text[open + 1] == '/';
        const std::size_t nameStart = open + (closing ? 2 : 1);
        std::size_t i = nameStart;
        while (i < m_text.size() && !std::strchr(" \t\r\n/>", m_text[i]))
            ++i;
        tag.nameLength = i - nameStart;
        // Tracks the open quote, since an attribute value may hold '>': in <item note="a>b"> the
        // tag ends at the second '>'. The other kind of quote inside a value is plain text.
        char quote = 0;
        for (; i < m_text.size(); ++i) {
            const char c = m_text[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                tag.end = i + 1;
                tag.kind = closing ? Kind::End : (m_text[i - 1] == '/' ? Kind::Empty : Kind::Start);
                m_at = tag.end;
                return tag;
            }
        }
        return {};
    }

    const ktString& m_text;
    std::size_t m_at = 0;
};

// The real <path> child of the element whose start tag the scanner has just passed: its start and its end.
bool findPathChild(ktTagScanner& scanner, std::size_t& start, std::size_t& end)
{
    int depth = 1; // inside the item
    bool inPath = false;
    for (;;) {
        const ktTagScanner::Tag tag = scanner.next();
        switch (tag.kind) {
        case ktTagScanner::Kind::Done:
            return false;
        case ktTagScanner::Kind::Empty:
            // Only depth 1 is a direct child of the item; a <path> deeper down, say inside
            // <screenshots>, is passed over.
            if (depth == 1 && !inPath && scanner.nameIs(tag, "path")) {
                start = tag.start;
                end = tag.end;
                return true;
            }
            break;
        case ktTagScanner::Kind::Start:
            if (depth == 1 && scanner.nameIs(tag, "path")) {
                inPath = true;
                start = tag.start;
            }
            ++depth;
            break;
        case ktTagScanner::Kind::End:
            --depth;
            if (depth == 0)
                return false; // the item ended without one
            // A start tag raised the depth to 2, so coming back to 1 with `inPath` set means this
            // end tag closes the <path> itself, whatever elements it held.
            if (depth == 1 && inPath) {
                end = tag.end;
                return true;
            }
            break;
        }
    }
}

} // namespace

// `childIndex` counts from zero over the elements directly under the root, whatever their names;
// comments do not count. For <m><a/><b></b></m>, index 1 gives the span of <b>. The result is
// false for an index past the last child and for an empty element such as <a/>, which has no
// inside to insert into.
bool findRootChildElement(const ktString& text, std::uint32_t childIndex, ktElementSpan& span)
{
    ktTagScanner scanner(text);
    int depth = 0;
    std::uint32_t seen = 0;
    for (;;) {
        const ktTagScanner::Tag tag = scanner.next();
        if (tag.kind == ktTagScanner::Kind::Done)
            return false;
        if (tag.kind == ktTagScanner::Kind::End) {
            if (--depth <= 0)
                return false; // the root ended
            continue;
        }
        if (depth == 1) {
            if (seen++ == childIndex) {
                span.start = tag.start;
                span.startTagEnd = tag.end;
                return tag.kind == ktTagScanner::Kind::Start;
            }
        }
        if (tag.kind == ktTagScanner::Kind::Start)
            ++depth;
        else if (depth == 0)
            return false; // an empty root has no children
    }
}

int manifestLineOf(const ktString& text, std::size_t at)
{
    int line = 1;
    for (std::size_t i = 0; i < at && i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
            ++line;
    }
    return line;
}

// On false, neither `text` nor `modified` is touched. A null `name` skips the comparison of name
// and line, and the item is then found by its index alone.
bool commentOutManifestPath(std::uint32_t childIndex, const ktWString& guid, ktString& text, bool& modified,
                            const char* name, int line)
{
    ktElementSpan item;
    if (!findRootChildElement(text, childIndex, item))
        return false;
    if (name) {
        const std::size_t length = std::strlen(name);
        // The byte after the name must end it, otherwise "item" would also match <items>.
        const std::size_t after = item.start + 1 + length;
        const bool sameName = text.compare(item.start + 1, length, name) == 0 && after < text.size() &&
                              std::strchr(" \t\r\n/>", text[after]);
        if (!sameName || manifestLineOf(text, item.start) != line)
            return false;
    }

    // A published item has no <path> element (the checks refuse one), but an older manifest kept by hand might.
    ktTagScanner scanner(text);
    // Moves the scanner past the item's own start tag, which findPathChild needs since it starts
    // counting from inside the item.
    while (true) {
        const ktTagScanner::Tag tag = scanner.next();
        if (tag.kind == ktTagScanner::Kind::Done || tag.end >= item.startTagEnd)
            break;
    }
    std::size_t pathStart = 0;
    std::size_t pathEnd = 0;
    if (findPathChild(scanner, pathStart, pathEnd)) {
        // The later offset goes first: inserting at `pathStart` would shift `pathEnd`. The guid
        // comes last for the same reason, as `startTagEnd` lies before the <path>.
        text.insert(pathEnd, " -->");
        text.insert(pathStart, "<!-- ");
    }

    const ktString insertion = "\n<guid>" + wideToAnsi(guid.c_str()) + "</guid>\n";
    text.insert(item.startTagEnd, insertion);
    modified = true;
    return true;
}

bool saveManifestText(const ktWString& path, const ktString& text)
{
    // Next to the manifest, so the rename stays in the same folder. CREATE_ALWAYS overwrites a
    // file left there by an earlier attempt.
    const ktWString beside = path + L".saving";
    // The new bytes reach the disk before the rename makes them the manifest: a crash then leaves old or new.
    bool written = false;
    {
        // The inner block closes the handle before the rename; it was opened without sharing, so
        // moving or deleting the file while it is open would fail.
        const UniqueFile file(
            CreateFileW(beside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD count = 0;
        // A short write counts as failure, and an empty text skips WriteFile but is still flushed.
        // The manifest itself is untouched up to this point.
        written =
            file &&
            (text.empty() || (WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &count, nullptr) &&
                              count == text.size())) &&
            FlushFileBuffers(file.get());
    }
    if (!written) {
        DeleteFileW(beside.c_str());
        return false;
    }
    if (!MoveFileExW(beside.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(beside.c_str());
        return false;
    }
    return true;
}
