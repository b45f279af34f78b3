// Style sheets: parsing CSS text into rules of selectors and declarations, and matching selectors against elements.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace hl {

class Element;

struct Declaration {
    std::string name;   // lower case
    std::wstring value; // trimmed, without "!important"
    bool important = false;
};

struct AttributeTest {
    std::string name;
    std::wstring value;
    char op = 0; // 0 present, '=' equal, '~' word, '^' prefix, '$' suffix, '*' contains, '|' dash
};

enum class Pseudo : unsigned char {
    Hover,
    Active,
    Focus,
    Checked,
    Current,
    Expanded,
    Collapsed,
    Disabled,
    Enabled,
    Visited,
    Link,
    FirstChild,
    LastChild,
    Root,
    Empty,
    ReadOnly,
    Not,
    Never
};

struct Compound {
    std::string tag; // empty or "*" for any
    std::vector<std::wstring> ids;
    std::vector<std::wstring> classes;
    std::vector<AttributeTest> attributes;
    std::vector<Pseudo> pseudos;
    std::vector<std::shared_ptr<Compound>> negations; // :not(x)
    char combinator = 0;                              // how this part relates to the one before it: ' ', '>', '+', '~'
};

struct Selector {
    std::vector<Compound> parts; // left to right
    int specificity = 0;
};

struct Rule {
    Selector selector;
    std::shared_ptr<std::vector<Declaration>> declarations;
    unsigned order = 0;
};

// The rules of a sheet by the id, class or tag that their rightmost part needs, so that an element is matched only
// against rules that can apply to it.
struct RuleIndex {
    std::unordered_map<std::wstring, std::vector<const Rule*>> ids, classes;
    std::unordered_map<std::string, std::vector<const Rule*>> tags;
    std::vector<const Rule*> universal;
};

struct StyleSheet {
    std::vector<Rule> rules;
    std::vector<std::wstring> imports;
    mutable std::shared_ptr<RuleIndex> index; // built on first use
    const RuleIndex& lookup() const;
};

// The rules of the sheet that may match the element, in no particular order.
void candidateRules(const StyleSheet& sheet, const Element* e, std::vector<const Rule*>& out);

// Parses a whole sheet; rules it cannot read are skipped. Order numbers continue from `order`.
void parseStyleSheet(std::wstring_view text, StyleSheet& sheet, unsigned& order);
// Parses "a: b; c: d" (a style attribute).
std::vector<Declaration> parseDeclarations(std::wstring_view text);
// Parses a comma-separated selector list; false when none of it is readable.
bool parseSelectors(std::wstring_view text, std::vector<Selector>& out);

bool matches(const Selector& selector, const Element* element);
bool matchesAny(const std::vector<Selector>& selectors, const Element* element);

} // namespace hl
