#include "platform/html/dom/parser.h"

#include "platform/html/base/text.h"
#include "platform/html/dom/element.h"

#include <algorithm>
#include <cwchar>
#include <vector>

namespace hl {

namespace {

struct Entity {
    const wchar_t* name;
    wchar_t code;
};

constexpr Entity kEntities[] = {
    {L"amp", L'&'},      {L"lt", L'<'},       {L"gt", L'>'},      {L"quot", L'"'},    {L"apos", L'\''},
    {L"nbsp", 0xA0},     {L"copy", 0xA9},     {L"reg", 0xAE},     {L"trade", 0x2122}, {L"mdash", 0x2014},
    {L"ndash", 0x2013},  {L"hellip", 0x2026}, {L"laquo", 0xAB},   {L"raquo", 0xBB},   {L"lsquo", 0x2018},
    {L"rsquo", 0x2019},  {L"ldquo", 0x201C},  {L"rdquo", 0x201D}, {L"bull", 0x2022},  {L"middot", 0xB7},
    {L"deg", 0xB0},      {L"times", 0xD7},    {L"euro", 0x20AC},  {L"pound", 0xA3},   {L"yen", 0xA5},
    {L"sect", 0xA7},     {L"para", 0xB6},     {L"shy", 0xAD},     {L"larr", 0x2190},  {L"rarr", 0x2192},
    {L"uarr", 0x2191},   {L"darr", 0x2193},   {L"plusmn", 0xB1},  {L"frac12", 0xBD},  {L"iexcl", 0xA1},
    {L"iquest", 0xBF},   {L"auml", 0xE4},     {L"ouml", 0xF6},    {L"uuml", 0xFC},    {L"Auml", 0xC4},
    {L"Ouml", 0xD6},     {L"Uuml", 0xDC},     {L"szlig", 0xDF},   {L"eacute", 0xE9},  {L"egrave", 0xE8},
    {L"agrave", 0xE0},   {L"aacute", 0xE1},   {L"oacute", 0xF3},  {L"ccedil", 0xE7},  {L"ntilde", 0xF1},
    {L"thinsp", 0x2009}, {L"ensp", 0x2002},   {L"emsp", 0x2003},  {L"zwnj", 0x200C},  {L"zwj", 0x200D},
};

bool isVoid(std::string_view tag)
{
    constexpr std::string_view kVoid[] = {"br",   "img",     "input", "hr",     "meta",  "link",
                                          "base", "col",     "area",  "param",  "embed", "source",
                                          "wbr",  "include", "frame", "keygen", "track"};
    return std::find(std::begin(kVoid), std::end(kVoid), tag) != std::end(kVoid);
}

bool isRawText(std::string_view tag)
{
    return tag == "script" || tag == "style" || tag == "textarea" || tag == "title" || tag == "xmp" ||
           tag == "plaintext";
}

// Opening one of these closes an open "p".
bool closesParagraph(std::string_view tag)
{
    constexpr std::string_view kBlocks[] = {"p",       "div", "ul",       "ol",      "table",  "h1",         "h2",
                                            "h3",      "h4",  "h5",       "h6",      "pre",    "blockquote", "form",
                                            "hr",      "dl",  "fieldset", "address", "header", "footer",     "section",
                                            "article", "nav", "aside",    "center"};
    return std::find(std::begin(kBlocks), std::end(kBlocks), tag) != std::end(kBlocks);
}

class TreeBuilder {
public:
    explicit TreeBuilder(Element* root) { m_stack.push_back(root); }

    void text(std::wstring value)
    {
        if (value.empty())
            return;
        Element* top = m_stack.back();
        const auto& children = top->children();
        if (!children.empty() && children.back()->isText()) {
            children.back()->text() += value;
            return;
        }
        auto* node = new Element("", true);
        node->text() = std::move(value);
        top->insertChild(node, children.size());
    }

    void open(const std::string& tag, std::vector<std::pair<std::string, std::wstring>>& attributes, bool selfClose)
    {
        if (tag == "html" || tag == "head" || tag == "body") {
            // The document's own structure elements are made once; repeats only add attributes.
            Element* existing = findOpen(tag);
            if (!existing && tag != "html" && m_stack.size() == 1 && m_stack[0]->tag() == "html")
                existing = nullptr;
            if (tag == "html" && m_stack[0]->tag() == "html")
                existing = m_stack[0];
            if (existing) {
                for (auto& [name, value] : attributes)
                    if (!existing->hasAttribute(name))
                        existing->setAttribute(name, value);
                return;
            }
        }
        if (closesParagraph(tag))
            closeIfOpen("p", true);
        if (tag == "li")
            closeSibling("li", {"ul", "ol", "menu", "dir"});
        else if (tag == "option")
            closeSibling("option", {"select", "optgroup", "popup", "datalist"});
        else if (tag == "optgroup")
            closeSibling("optgroup", {"select", "popup"});
        else if (tag == "dt" || tag == "dd") {
            closeSibling("dt", {"dl"});
            closeSibling("dd", {"dl"});
        } else if (tag == "tr") {
            closeSibling("tr", {"table", "thead", "tbody", "tfoot"});
        } else if (tag == "td" || tag == "th") {
            closeSibling("td", {"tr", "table"});
            closeSibling("th", {"tr", "table"});
        } else if (tag == "thead" || tag == "tbody" || tag == "tfoot") {
            closeSibling("thead", {"table"});
            closeSibling("tbody", {"table"});
            closeSibling("tfoot", {"table"});
        }
        auto* e = new Element(tag);
        for (auto& [name, value] : attributes)
            if (!e->hasAttribute(name))
                e->setAttribute(name, std::move(value));
        Element* top = m_stack.back();
        top->insertChild(e, top->children().size());
        if (!selfClose && !isVoid(tag) && m_stack.size() < kMaxDepth)
            m_stack.push_back(e);
    }

    void close(const std::string& tag)
    {
        if (tag == "html" || tag == "body" || tag == "head") {
            closeIfOpen(tag, false);
            return;
        }
        if (tag == "p" && !findOpen("p")) {
            std::vector<std::pair<std::string, std::wstring>> none;
            open("p", none, true);
            return;
        }
        if (tag == "br") {
            std::vector<std::pair<std::string, std::wstring>> none;
            open("br", none, true);
            return;
        }
        closeIfOpen(tag, false);
    }

private:
    Element* findOpen(const std::string& tag)
    {
        for (size_t i = m_stack.size(); i-- > 1;)
            if (m_stack[i]->tag() == tag)
                return m_stack[i];
        return nullptr;
    }

    void closeIfOpen(const std::string& tag, bool stopAtBlocks)
    {
        for (size_t i = m_stack.size(); i-- > 1;) {
            const std::string& t = m_stack[i]->tag();
            if (t == tag) {
                m_stack.resize(i);
                return;
            }
            if (stopAtBlocks &&
                (t == "div" || t == "td" || t == "th" || t == "li" || t == "table" || t == "button" || t == "body"))
                return;
            if (t == "table" && tag != "table")
                return; // an end tag never escapes an open table it was not opened in
        }
    }

    void closeSibling(const std::string& tag, std::initializer_list<std::string_view> scopes)
    {
        for (size_t i = m_stack.size(); i-- > 1;) {
            const std::string& t = m_stack[i]->tag();
            if (t == tag) {
                m_stack.resize(i);
                return;
            }
            if (std::find(scopes.begin(), scopes.end(), t) != scopes.end())
                return;
        }
    }

    std::vector<Element*> m_stack;
};

} // namespace

std::wstring decodeEntities(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'&') {
            out.push_back(text[i]);
            continue;
        }
        size_t end = i + 1;
        while (end < text.size() && end - i < 12 && text[end] != L';' && text[end] != L'&' && !isSpace(text[end]) &&
               text[end] != L'<')
            ++end;
        const std::wstring_view name = text.substr(i + 1, end - i - 1);
        const bool terminated = end < text.size() && text[end] == L';';
        bool done = false;
        if (!name.empty() && name[0] == L'#') {
            unsigned long code = 0;
            bool hex = name.size() > 1 && (name[1] == L'x' || name[1] == L'X');
            bool digits = false;
            for (size_t k = hex ? 2 : 1; k < name.size(); ++k) {
                const wchar_t c = name[k];
                int d = -1;
                if (c >= L'0' && c <= L'9')
                    d = c - L'0';
                else if (hex && c >= L'a' && c <= L'f')
                    d = c - L'a' + 10;
                else if (hex && c >= L'A' && c <= L'F')
                    d = c - L'A' + 10;
                if (d < 0) {
                    digits = false;
                    break;
                }
                digits = true;
                code = code * (hex ? 16 : 10) + static_cast<unsigned long>(d);
                if (code > 0x10FFFF)
                    code = 0xFFFD;
            }
            if (digits) {
                if (code == 0 || (code >= 0xD800 && code < 0xE000))
                    code = 0xFFFD;
                if (code >= 0x10000) {
                    code -= 0x10000;
                    out.push_back(static_cast<wchar_t>(0xD800 + (code >> 10)));
                    out.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FF)));
                } else {
                    out.push_back(static_cast<wchar_t>(code));
                }
                done = true;
            }
        } else {
            for (const Entity& e : kEntities)
                if (name == e.name) {
                    out.push_back(e.code);
                    done = true;
                    break;
                }
        }
        if (done) {
            i = terminated ? end : end - 1;
        } else {
            out.push_back(L'&');
        }
    }
    return out;
}

void parseHtmlInto(std::string_view utf8, Element* parent)
{
    if (!parent)
        return;
    const std::wstring source = utf8ToWide(utf8);
    const std::wstring_view s = source;
    TreeBuilder builder(parent);
    size_t i = 0;
    std::wstring pending;
    auto flush = [&]() {
        if (!pending.empty()) {
            builder.text(decodeEntities(pending));
            pending.clear();
        }
    };
    while (i < s.size()) {
        const wchar_t ch = s[i];
        if (ch == 0) {
            ++i;
            continue;
        }
        if (ch != L'<' || i + 1 >= s.size()) {
            pending.push_back(ch);
            ++i;
            continue;
        }
        const wchar_t next = s[i + 1];
        if (s.substr(i, 4) == L"<!--") {
            flush();
            const size_t end = s.find(L"-->", i + 4);
            i = end == std::wstring_view::npos ? s.size() : end + 3;
            continue;
        }
        if (next == L'!' || next == L'?') {
            flush();
            if (s.substr(i, 9) == L"<![CDATA[") {
                const size_t end = s.find(L"]]>", i + 9);
                builder.text(std::wstring(s.substr(i + 9, (end == std::wstring_view::npos ? s.size() : end) - i - 9)));
                i = end == std::wstring_view::npos ? s.size() : end + 3;
                continue;
            }
            const size_t end = s.find(L'>', i);
            i = end == std::wstring_view::npos ? s.size() : end + 1;
            continue;
        }
        const bool closing = next == L'/';
        size_t pos = i + (closing ? 2 : 1);
        if (pos >= s.size() || !((s[pos] >= L'a' && s[pos] <= L'z') || (s[pos] >= L'A' && s[pos] <= L'Z'))) {
            pending.push_back(ch);
            ++i;
            continue;
        }
        flush();
        size_t nameEnd = pos;
        while (nameEnd < s.size() && !isSpace(s[nameEnd]) && s[nameEnd] != L'>' && s[nameEnd] != L'/')
            ++nameEnd;
        const std::string tag = narrow(lowerAscii(s.substr(pos, nameEnd - pos)));
        pos = nameEnd;
        std::vector<std::pair<std::string, std::wstring>> attributes;
        bool selfClose = false;
        while (pos < s.size() && s[pos] != L'>') {
            if (isSpace(s[pos])) {
                ++pos;
                continue;
            }
            if (s[pos] == L'/') {
                selfClose = true;
                ++pos;
                continue;
            }
            selfClose = false;
            size_t nameStart = pos;
            while (pos < s.size() && !isSpace(s[pos]) && s[pos] != L'>' && s[pos] != L'=' &&
                   !(s[pos] == L'/' && pos + 1 < s.size() && s[pos + 1] == L'>'))
                ++pos;
            std::string name = narrow(lowerAscii(s.substr(nameStart, pos - nameStart)));
            while (pos < s.size() && isSpace(s[pos]))
                ++pos;
            std::wstring value;
            if (pos < s.size() && s[pos] == L'=') {
                ++pos;
                while (pos < s.size() && isSpace(s[pos]))
                    ++pos;
                if (pos < s.size() && (s[pos] == L'"' || s[pos] == L'\'')) {
                    const wchar_t quote = s[pos++];
                    const size_t end = s.find(quote, pos);
                    const size_t stop = end == std::wstring_view::npos ? s.size() : end;
                    value = decodeEntities(s.substr(pos, stop - pos));
                    pos = stop + (end == std::wstring_view::npos ? 0 : 1);
                } else {
                    const size_t start = pos;
                    while (pos < s.size() && !isSpace(s[pos]) && s[pos] != L'>')
                        ++pos;
                    std::wstring_view raw = s.substr(start, pos - start);
                    if (raw.size() > 1 && raw.back() == L'/' && pos < s.size() && s[pos] == L'>') {
                        raw.remove_suffix(1);
                        selfClose = true;
                    }
                    value = decodeEntities(raw);
                }
            }
            if (!name.empty() && attributes.size() < 256)
                attributes.emplace_back(std::move(name), std::move(value));
        }
        i = pos < s.size() ? pos + 1 : s.size();
        if (closing) {
            builder.close(tag);
            continue;
        }
        builder.open(tag, attributes, selfClose);
        if (isRawText(tag) && !selfClose) {
            const std::wstring endTag = L"</" + widen(tag);
            size_t end = i;
            while (true) {
                end = s.find(L"</", end);
                if (end == std::wstring_view::npos || equalsNoCase(s.substr(end, endTag.size()), endTag))
                    break;
                end += 2;
            }
            const size_t stop = end == std::wstring_view::npos ? s.size() : end;
            std::wstring content(s.substr(i, stop - i));
            if (tag == "textarea" || tag == "title")
                content = decodeEntities(content);
            if (tag == "textarea" && !content.empty() && content[0] == L'\n')
                content.erase(0, 1);
            builder.text(std::move(content));
            builder.close(tag);
            const size_t close = end == std::wstring_view::npos ? s.size() : s.find(L'>', end);
            i = close == std::wstring_view::npos ? s.size() : close + 1;
        }
    }
    flush();
}

namespace {

void escapeInto(std::wstring& out, std::wstring_view text, bool attribute)
{
    for (wchar_t c : text) {
        if (c == L'&')
            out += L"&amp;";
        else if (c == L'<')
            out += L"&lt;";
        else if (c == L'>')
            out += L"&gt;";
        else if (attribute && c == L'"')
            out += L"&quot;";
        else
            out.push_back(c);
    }
}

void serializeInto(std::wstring& out, const Element* e, bool outer, int depth)
{
    if (depth > kMaxDepth)
        return;
    if (e->isText()) {
        escapeInto(out, e->text(), false);
        return;
    }
    const bool raw = isRawText(e->tag()) && e->tag() != "textarea";
    if (outer) {
        out += L'<';
        out += widen(e->tag());
        for (const auto& [name, value] : e->attributes()) {
            out += L' ';
            out += widen(name);
            out += L"=\"";
            escapeInto(out, value, true);
            out += L'"';
        }
        out += L'>';
        if (isVoid(e->tag()))
            return;
    }
    for (const Element* child : e->children()) {
        if (raw && child->isText())
            out += child->text();
        else
            serializeInto(out, child, true, depth + 1);
    }
    if (outer) {
        out += L"</";
        out += widen(e->tag());
        out += L'>';
    }
}

} // namespace

std::wstring serializeHtml(const Element* e, bool outer)
{
    std::wstring out;
    if (e)
        serializeInto(out, e, outer, 0);
    return out;
}

} // namespace hl
