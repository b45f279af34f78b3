/*
 * Turns CSS text into rules and tests their selectors against elements. parseStyleSheet strips
 * comments and cuts the text into at-rules and blocks; parseSelectors and parseDeclarations read
 * the two halves of a block, and each readable selector of a block with declarations becomes a
 * Rule. For matching, candidateRules first picks rules from the sheet's lazily built index by the
 * element's tag, id and classes, and matches then decides, working from the rightmost part of a
 * selector towards the left. The index points into the sheet's rules, so parsing more text into a
 * sheet discards it first.
 */
#include "platform/html/style/css.h"

#include "platform/html/base/text.h"
#include "platform/html/dom/element.h"
#include "platform/html/include/htmlayout.h"

#include <algorithm>

namespace hl {

namespace {

// The backslash counts as a name character so that readName gets to see escapes; everything from
// 0x80 up is accepted without further checks.
bool isNameChar(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-' || c == L'_' ||
           c >= 0x80 || c == L'\\';
}

std::wstring stripComments(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'/' && i + 1 < text.size() && text[i + 1] == L'*') {
            const size_t end = text.find(L"*/", i + 2);
            // An unclosed comment swallows the rest of the text.
            if (end == std::wstring_view::npos)
                break;
            // Leaves i on the closing slash, which the loop's own increment then steps over. The
            // space put in its place keeps the text on both sides from joining into one name.
            i = end + 1;
            out.push_back(L' ');
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

// Reads a name at pos, with backslash escapes of single characters.
std::wstring readName(std::wstring_view text, size_t& pos)
{
    std::wstring name;
    while (pos < text.size() && isNameChar(text[pos])) {
        // The escaped character is taken as it is, even one that would otherwise end the name:
        // a\.b reads as the single name a.b. A backslash at the very end of the text has nothing
        // to escape and is kept itself.
        if (text[pos] == L'\\' && pos + 1 < text.size()) {
            name.push_back(text[pos + 1]);
            pos += 2;
            continue;
        }
        name.push_back(text[pos++]);
    }
    return name;
}

void skipSpace(std::wstring_view text, size_t& pos)
{
    while (pos < text.size() && isSpace(text[pos]))
        ++pos;
}

struct PseudoName {
    const wchar_t* name;
    Pseudo pseudo;
};

constexpr PseudoName kPseudos[] = {
    {L"hover", Pseudo::Hover},          {L"active", Pseudo::Active},       {L"focus", Pseudo::Focus},
    {L"checked", Pseudo::Checked},      {L"current", Pseudo::Current},     {L"expanded", Pseudo::Expanded},
    {L"collapsed", Pseudo::Collapsed},  {L"disabled", Pseudo::Disabled},   {L"enabled", Pseudo::Enabled},
    {L"visited", Pseudo::Visited},      {L"link", Pseudo::Link},           {L"first-child", Pseudo::FirstChild},
    {L"last-child", Pseudo::LastChild}, {L"root", Pseudo::Root},           {L"empty", Pseudo::Empty},
    {L"read-only", Pseudo::ReadOnly},   {L"focus-visible", Pseudo::Focus}, {L"focus-within", Pseudo::Focus},
};

// Reads one run of simple selectors without spaces between them, such as div.a#b, and leaves pos
// on the first character it does not take. Weights are added to the caller's specificity: 1 for a
// tag, 100 for a class, attribute or pseudo-class, 10000 for an id, so div.a#b gives 1 + 100 +
// 10000 = 10101. On false, c, pos and specificity may be half updated, so the caller has to drop
// them.
bool parseCompound(std::wstring_view text, size_t& pos, Compound& c, int& specificity)
{
    bool any = false;
    if (pos < text.size() && text[pos] == L'*') {
        ++pos;
        any = true;
    } else if (pos < text.size() && isNameChar(text[pos])) {
        // Tags are lowered here because compoundMatches compares them exactly; ids and classes
        // keep their case.
        c.tag = narrow(lowerAscii(readName(text, pos)));
        specificity += 1;
        any = true;
    }
    while (pos < text.size()) {
        const wchar_t ch = text[pos];
        if (ch == L'#') {
            ++pos;
            std::wstring id = readName(text, pos);
            if (id.empty())
                return false;
            c.ids.push_back(std::move(id));
            specificity += 10000;
        } else if (ch == L'.') {
            ++pos;
            std::wstring name = readName(text, pos);
            if (name.empty())
                return false;
            c.classes.push_back(std::move(name));
            specificity += 100;
        } else if (ch == L'[') {
            ++pos;
            skipSpace(text, pos);
            AttributeTest test;
            test.name = narrow(lowerAscii(readName(text, pos)));
            skipSpace(text, pos);
            if (test.name.empty())
                return false;
            // With the bracket closing right after the name, op stays 0 and the test only asks
            // whether the attribute is present.
            if (pos < text.size() && text[pos] != L']') {
                wchar_t op = text[pos];
                if (op == L'=') {
                    test.op = '=';
                    ++pos;
                } else if ((op == L'~' || op == L'^' || op == L'$' || op == L'*' || op == L'|') &&
                           pos + 1 < text.size() && text[pos + 1] == L'=') {
                    test.op = static_cast<char>(op);
                    pos += 2;
                } else {
                    return false;
                }
                skipSpace(text, pos);
                // A quoted value runs to the next quote of the same kind, so it may hold spaces
                // and a closing bracket; an unquoted one stops at either. Backslashes get no
                // special treatment in both forms.
                if (pos < text.size() && (text[pos] == L'"' || text[pos] == L'\'')) {
                    const wchar_t quote = text[pos++];
                    const size_t end = text.find(quote, pos);
                    if (end == std::wstring_view::npos)
                        return false;
                    test.value = std::wstring(text.substr(pos, end - pos));
                    pos = end + 1;
                } else {
                    while (pos < text.size() && text[pos] != L']' && !isSpace(text[pos]))
                        test.value.push_back(text[pos++]);
                }
                skipSpace(text, pos);
            }
            if (pos >= text.size() || text[pos] != L']')
                return false;
            ++pos;
            c.attributes.push_back(std::move(test));
            specificity += 100;
        } else if (ch == L':') {
            ++pos;
            if (pos < text.size() && text[pos] == L':')
                return false; // pseudo-elements are not drawn
            const std::wstring name = lowerAscii(readName(text, pos));
            if (name == L"not" && pos < text.size() && text[pos] == L'(') {
                ++pos;
                skipSpace(text, pos);
                auto inner = std::make_shared<Compound>();
                // The weight of what stands inside the parentheses is counted here and dropped;
                // the negation itself adds a flat 100.
                int ignored = 0;
                if (!parseCompound(text, pos, *inner, ignored))
                    return false;
                skipSpace(text, pos);
                if (pos >= text.size() || text[pos] != L')')
                    return false;
                ++pos;
                c.negations.push_back(std::move(inner));
                specificity += 100;
                continue;
            }
            if (pos < text.size() && text[pos] == L'(') {
                // Functional pseudo-classes other than :not never match.
                const size_t end = text.find(L')', pos);
                if (end == std::wstring_view::npos)
                    return false;
                pos = end + 1;
                // Never keeps the selector readable but makes this compound fail in
                // compoundMatches, so the other selectors in the same list still work.
                c.pseudos.push_back(Pseudo::Never);
                continue;
            }
            bool known = false;
            for (const PseudoName& p : kPseudos)
                if (name == p.name) {
                    c.pseudos.push_back(p.pseudo);
                    known = true;
                    break;
                }
            if (!known)
                c.pseudos.push_back(Pseudo::Never);
            specificity += 100;
        } else {
            break;
        }
        any = true;
    }
    return any;
}

// Splits a selector into compounds, each holding the combinator that links it to the one on its
// left. For "ul > li a" the parts are ul with 0, li with '>' and a with ' ', and the specificity
// is 3.
bool parseSelector(std::wstring_view text, Selector& out)
{
    size_t pos = 0;
    skipSpace(text, pos);
    char combinator = 0;
    while (pos < text.size()) {
        Compound c;
        c.combinator = combinator;
        if (!parseCompound(text, pos, c, out.specificity))
            return false;
        out.parts.push_back(std::move(c));
        const size_t before = pos;
        skipSpace(text, pos);
        if (pos >= text.size())
            break;
        const wchar_t ch = text[pos];
        // Spaces were skipped before this test, so "a > b" and "a>b" read the same; white space
        // means a descendant only when no explicit combinator follows it.
        if (ch == L'>' || ch == L'+' || ch == L'~') {
            combinator = static_cast<char>(ch);
            ++pos;
            skipSpace(text, pos);
        } else if (pos > before) {
            combinator = ' ';
        } else {
            // The compound stopped at a character that neither separates nor combines parts, as in
            // "a%", so the whole selector is refused.
            return false;
        }
    }
    return !out.parts.empty();
}

// Values are compared with case. An empty test value matches nothing for the '~', '^', '$' and '*'
// operators.
bool attributeMatches(const AttributeTest& test, const Element* e)
{
    const std::wstring* value = e->attribute(test.name);
    if (!value)
        return false;
    const std::wstring& v = *value;
    switch (test.op) {
    case 0:
        return true;
    case '=':
        return v == test.value;
    case '~': {
        size_t start = 0;
        // Walks the words between spaces. For the value "a bc" and the test "bc", the first round
        // compares "a", the second starts at 2, finds no further space, takes 4 as the end and
        // matches.
        while (start <= v.size()) {
            size_t end = v.find(L' ', start);
            if (end == std::wstring::npos)
                end = v.size();
            if (v.compare(start, end - start, test.value) == 0 && !test.value.empty())
                return true;
            start = end + 1;
        }
        return false;
    }
    case '^':
        // No length check is needed: compare clips its range to the string, and a value shorter
        // than the prefix then differs from it.
        return !test.value.empty() && v.compare(0, test.value.size(), test.value) == 0;
    case '$':
        // The size test must come first, since the subtraction below would wrap around for a value
        // shorter than the suffix.
        return !test.value.empty() && v.size() >= test.value.size() &&
               v.compare(v.size() - test.value.size(), test.value.size(), test.value) == 0;
    case '*':
        return !test.value.empty() && v.find(test.value) != std::wstring::npos;
    case '|':
        // The test "en" accepts "en" and "en-us" but not "english", because the character right
        // after the prefix has to be a dash.
        return v == test.value || (v.size() > test.value.size() && v.compare(0, test.value.size(), test.value) == 0 &&
                                   v[test.value.size()] == L'-');
    default:
        return false;
    }
}

// An element counts as disabled when it or any ancestor has the state bit, so disabling a
// container also affects :disabled and :enabled on everything inside it.
bool disabledDeep(const Element* e)
{
    for (; e; e = e->parent())
        if (e->state & HL_STATE_DISABLED)
            return true;
    return false;
}

// Finds the nearest earlier sibling that is not text, or null when there is none or no parent. It
// scans from the parent's first child on each call, so stepping back through a long list costs
// more than linear time.
const Element* previousElement(const Element* e)
{
    const Element* parent = e->parent();
    if (!parent)
        return nullptr;
    const Element* previous = nullptr;
    for (const Element* sibling : parent->children()) {
        if (sibling == e)
            return previous;
        if (!sibling->isText())
            previous = sibling;
    }
    return nullptr;
}

// Tests one element against one compound, without looking at the combinator. Every condition has
// to hold, so the first that fails ends the test; text nodes match nothing, not even the universal
// selector.
bool compoundMatches(const Compound& c, const Element* e)
{
    if (e->isText())
        return false;
    if (!c.tag.empty() && c.tag != "*" && c.tag != e->tag())
        return false;
    for (const std::wstring& id : c.ids) {
        const std::wstring* value = e->attribute("id");
        if (!value || *value != id)
            return false;
    }
    for (const std::wstring& name : c.classes)
        if (!e->hasClass(name))
            return false;
    for (const AttributeTest& test : c.attributes)
        if (!attributeMatches(test, e))
            return false;
    for (Pseudo p : c.pseudos) {
        bool ok = false;
        switch (p) {
        case Pseudo::Hover:
            ok = e->state & HL_STATE_HOVER;
            break;
        case Pseudo::Active:
            ok = e->state & HL_STATE_ACTIVE;
            break;
        case Pseudo::Focus:
            ok = e->state & HL_STATE_FOCUS;
            break;
        case Pseudo::Checked:
            ok = e->state & HL_STATE_CHECKED;
            break;
        case Pseudo::Current:
            ok = e->state & HL_STATE_CURRENT;
            break;
        case Pseudo::Expanded:
            ok = e->state & HL_STATE_EXPANDED;
            break;
        case Pseudo::Collapsed:
            ok = e->state & HL_STATE_COLLAPSED;
            break;
        case Pseudo::Disabled:
            ok = disabledDeep(e);
            break;
        case Pseudo::Enabled:
            ok = !disabledDeep(e);
            break;
        case Pseudo::Visited:
            ok = e->state & HL_STATE_VISITED;
            break;
        case Pseudo::Link:
            ok = e->tag() == "a" && e->hasAttribute("href");
            break;
        case Pseudo::FirstChild:
            // The parent is required because previousElement also returns null for an element
            // without one, which would otherwise pass as a first child.
            ok = e->parent() && !previousElement(e);
            break;
        case Pseudo::LastChild: {
            ok = false;
            if (const Element* parent = e->parent()) {
                // Searches backwards for the last child that is not text, so trailing text does
                // not stop an element from being the last child.
                for (auto it = parent->children().rbegin(); it != parent->children().rend(); ++it)
                    if (!(*it)->isText()) {
                        ok = *it == e;
                        break;
                    }
            }
            break;
        }
        case Pseudo::Root:
            ok = !e->parent() || e->tag() == "html";
            break;
        case Pseudo::Empty:
            // Text nodes are children too, so an element holding only text is not empty.
            ok = e->children().empty();
            break;
        case Pseudo::ReadOnly:
            ok = (e->state & HL_STATE_READONLY) || e->hasAttribute("readonly");
            break;
        // Pseudo::Never ends up here, which is what makes unknown pseudo-classes fail.
        default:
            ok = false;
            break;
        }
        if (!ok)
            return false;
    }
    // Each negation is a compound of its own, tested on the same element; one that matches rules
    // the element out.
    for (const auto& negation : c.negations)
        if (compoundMatches(*negation, e))
            return false;
    return true;
}

// Matches parts index down to 0, with e as the candidate for part index. The combinator stored on
// this part says where the element for the part to its left may be, and the recursion carries on
// from there.
bool matchFrom(const Selector& s, int index, const Element* e)
{
    const Compound& c = s.parts[static_cast<size_t>(index)];
    if (!compoundMatches(c, e))
        return false;
    if (index == 0)
        return true;
    switch (c.combinator) {
    case '>':
        return e->parent() && matchFrom(s, index - 1, e->parent());
    case '+': {
        const Element* previous = previousElement(e);
        return previous && matchFrom(s, index - 1, previous);
    }
    case '~':
        for (const Element* p = previousElement(e); p; p = previousElement(p))
            if (matchFrom(s, index - 1, p))
                return true;
        return false;
    default:
        // Every ancestor is tried, not just the nearest that fits. For ".a > .b .c" the closest .b
        // may have a parent without class a while a .b further up has the right one; stopping at
        // the first .b would miss it. The '~' case goes through earlier siblings for the same
        // reason.
        for (const Element* p = e->parent(); p; p = p->parent())
            if (matchFrom(s, index - 1, p))
                return true;
        return false;
    }
}

} // namespace

std::vector<Declaration> parseDeclarations(std::wstring_view text)
{
    std::vector<Declaration> out;
    const std::wstring clean = stripComments(text);
    // A view into clean, so clean has to live until the loop is done; names and values are copied
    // out of it.
    std::wstring_view rest = clean;
    while (!rest.empty()) {
        // A declaration ends at ';' outside parentheses and quotes.
        size_t end = 0;
        int depth = 0;
        wchar_t quote = 0;
        // For "background: url(a;b); color: red" the first semicolon is at depth 1 and is passed
        // over, giving two declarations. A stray closing parenthesis takes depth below zero, which
        // still lets the next semicolon end the item.
        for (; end < rest.size(); ++end) {
            const wchar_t ch = rest[end];
            if (quote) {
                if (ch == quote)
                    quote = 0;
            } else if (ch == L'"' || ch == L'\'') {
                quote = ch;
            } else if (ch == L'(') {
                ++depth;
            } else if (ch == L')') {
                --depth;
            } else if (ch == L';' && depth <= 0) {
                break;
            }
        }
        const std::wstring_view item = rest.substr(0, end);
        rest.remove_prefix(end < rest.size() ? end + 1 : end);
        // The first colon splits name from value, so later colons, such as those within a url,
        // stay in the value. An item without a colon is dropped.
        const size_t colon = item.find(L':');
        if (colon == std::wstring_view::npos)
            continue;
        Declaration d;
        d.name = narrow(lowerAscii(trim(item.substr(0, colon))));
        std::wstring_view value = trim(item.substr(colon + 1));
        // Only an exclamation mark followed by nothing but "important" is cut off, with spaces
        // allowed in between; any other one remains part of the value.
        const size_t bang = value.rfind(L'!');
        if (bang != std::wstring_view::npos && equalsNoCase(trim(value.substr(bang + 1)), L"important")) {
            d.important = true;
            value = trim(value.substr(0, bang));
        }
        d.value = std::wstring(value);
        // Repeated names are all kept, in the order written.
        if (!d.name.empty())
            out.push_back(std::move(d));
    }
    return out;
}

// Appends to out and reports whether this call added anything, so earlier entries do not affect
// the result. Unreadable items are left out while the others stay: "a, b>>c" yields just a.
bool parseSelectors(std::wstring_view text, std::vector<Selector>& out)
{
    const size_t before = out.size();
    size_t start = 0;
    int depth = 0;
    // Runs one step past the last character so that the final item, which no comma ends, is
    // handled too. Commas within parentheses or brackets do not split.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size()) {
            if (text[i] == L'(' || text[i] == L'[')
                ++depth;
            else if (text[i] == L')' || text[i] == L']')
                --depth;
        }
        if (i == text.size() || (text[i] == L',' && depth <= 0)) {
            Selector s;
            if (parseSelector(trim(text.substr(start, i - start)), s))
                out.push_back(std::move(s));
            start = i + 1;
        }
    }
    return out.size() > before;
}

// Adds to the rules already in the sheet. The counter belongs to the caller, so sheets parsed one
// after another with the same counter get increasing order numbers.
void parseStyleSheet(std::wstring_view text, StyleSheet& sheet, unsigned& order)
{
    // The index holds pointers to elements of sheet.rules, and the push_back below may move them;
    // it has to go before any rule is added.
    sheet.index.reset();
    const std::wstring clean = stripComments(text);
    std::wstring_view rest = clean;
    while (true) {
        size_t pos = 0;
        skipSpace(rest, pos);
        rest.remove_prefix(pos);
        if (rest.empty())
            return;
        // The markers that hide a style element's content from old browsers are skipped, and the
        // text between them is read as usual.
        if (rest.substr(0, 4) == L"<!--" || rest.substr(0, 3) == L"-->") {
            rest.remove_prefix(rest[0] == L'<' ? 4 : 3);
            continue;
        }
        if (rest[0] == L'@') {
            // @import url(x); is kept; @media and other blocks are read as if unconditional.
            const size_t semi = rest.find(L';');
            const size_t brace = rest.find(L'{');
            // A semicolon before any brace means a statement such as @import or @charset;
            // otherwise the at-rule owns a block.
            if (semi != std::wstring_view::npos && (brace == std::wstring_view::npos || semi < brace)) {
                std::wstring_view rule = rest.substr(0, semi);
                if (startsWithNoCase(rule, L"@import")) {
                    std::wstring_view target = trim(rule.substr(7));
                    if (startsWithNoCase(target, L"url(")) {
                        target.remove_prefix(4);
                        const size_t close = target.find(L')');
                        // Without a closing parenthesis, close is npos and the rest of the rule is
                        // taken. For url("a.css") this leaves the quoted name, and the next step
                        // removes the quotes.
                        target = trim(target.substr(0, close));
                    }
                    if (!target.empty() && (target.front() == L'"' || target.front() == L'\''))
                        target = target.substr(1, target.size() >= 2 ? target.size() - 2 : 0);
                    // The target is only noted; nothing is loaded here.
                    sheet.imports.emplace_back(target);
                }
                rest.remove_prefix(semi + 1);
                continue;
            }
            if (brace == std::wstring_view::npos)
                return;
            if (startsWithNoCase(rest, L"@media")) {
                rest.remove_prefix(brace + 1);
                continue; // its rules follow; its closing brace is skipped below
            }
            // Skip the whole block.
            int depth = 0;
            size_t i = brace;
            // Counts nested braces, so the inner blocks of an @keyframes do not end the skip
            // early. An unclosed block consumes the rest of the sheet.
            for (; i < rest.size(); ++i) {
                if (rest[i] == L'{')
                    ++depth;
                else if (rest[i] == L'}' && --depth == 0)
                    break;
            }
            rest.remove_prefix(i < rest.size() ? i + 1 : i);
            continue;
        }
        if (rest[0] == L'}') {
            rest.remove_prefix(1);
            continue;
        }
        const size_t open = rest.find(L'{');
        if (open == std::wstring_view::npos)
            return;
        const size_t close = rest.find(L'}', open);
        const std::wstring_view selectorText = rest.substr(0, open);
        // For "a{b:c}" open is 1 and close is 5, so 3 characters from position 2 give "b:c". A
        // last block without its closing brace runs to the end of the text.
        const std::wstring_view body =
            rest.substr(open + 1, (close == std::wstring_view::npos ? rest.size() : close) - open - 1);
        rest.remove_prefix(close == std::wstring_view::npos ? rest.size() : close + 1);
        std::vector<Selector> selectors;
        if (!parseSelectors(selectorText, selectors))
            continue;
        // One list is shared by all rules made from this block, so a change made through one of
        // them shows in the others.
        auto declarations = std::make_shared<std::vector<Declaration>>(parseDeclarations(body));
        if (declarations->empty())
            continue;
        for (Selector& s : selectors) {
            Rule rule;
            rule.selector = std::move(s);
            rule.declarations = declarations;
            // Each selector of a list becomes its own rule with its own specificity and number.
            // The number preserves the source position, which candidateRules loses by grouping
            // rules into buckets.
            rule.order = order++;
            sheet.rules.push_back(std::move(rule));
        }
    }
}

// Builds the index on the first call and reuses it afterwards. Code that changes rules directly
// has to reset index, or the stored pointers go stale. Although const, the first call writes to
// the sheet, so it must not run on two threads at once.
const RuleIndex& StyleSheet::lookup() const
{
    if (index)
        return *index;
    index = std::make_shared<RuleIndex>();
    for (const Rule& r : rules) {
        // Safe to take because parseSelector refuses a selector without parts. Each rule goes into
        // exactly one bucket, the narrowest its last part offers: "ul li.x.y" is filed under class
        // x alone, and y is left for matches to check.
        const Compound& last = r.selector.parts.back();
        if (!last.ids.empty())
            index->ids[last.ids.front()].push_back(&r);
        else if (!last.classes.empty())
            index->classes[last.classes.front()].push_back(&r);
        else if (!last.tag.empty() && last.tag != "*")
            index->tags[last.tag].push_back(&r);
        else
            index->universal.push_back(&r);
    }
    return *index;
}

void candidateRules(const StyleSheet& sheet, const Element* e, std::vector<const Rule*>& out)
{
    const RuleIndex& index = sheet.lookup();
    // Holds rules whose last part names no id, class or tag, such as [href] or :hover, so they are
    // candidates for every element.
    out.insert(out.end(), index.universal.begin(), index.universal.end());
    if (auto found = index.tags.find(e->tag()); found != index.tags.end())
        out.insert(out.end(), found->second.begin(), found->second.end());
    if (const std::wstring* id = e->attribute("id"))
        if (auto found = index.ids.find(*id); found != index.ids.end())
            out.insert(out.end(), found->second.begin(), found->second.end());
    if (const std::wstring* classes = e->attribute("class")) {
        std::wstring_view rest = *classes;
        std::vector<std::wstring_view> seen;
        while (!rest.empty()) {
            size_t start = 0;
            while (start < rest.size() && isSpace(rest[start]))
                ++start;
            size_t end = start;
            while (end < rest.size() && !isSpace(rest[end]))
                ++end;
            const std::wstring_view name = rest.substr(start, end - start);
            rest.remove_prefix(end);
            // A class repeated in the attribute must not add its bucket twice. As each rule sits
            // in a single bucket, this is enough to keep duplicates out of one call's results.
            if (name.empty() || std::find(seen.begin(), seen.end(), name) != seen.end())
                continue;
            seen.push_back(name);
            if (auto found = index.classes.find(std::wstring(name)); found != index.classes.end())
                out.insert(out.end(), found->second.begin(), found->second.end());
        }
    }
}

// Starts at the last part, the one that describes the element itself. A null element or a selector
// without parts gives false.
bool matches(const Selector& selector, const Element* element)
{
    return element && !selector.parts.empty() &&
           matchFrom(selector, static_cast<int>(selector.parts.size()) - 1, element);
}

// True at the first selector that matches; an empty list matches nothing.
bool matchesAny(const std::vector<Selector>& selectors, const Element* element)
{
    for (const Selector& s : selectors)
        if (matches(s, element))
            return true;
    return false;
}

} // namespace hl
