// The cascade: which declarations apply to an element, and the computed style they give.
#pragma once

#include "platform/html/style/css.h"
#include "platform/html/style/values.h"

#include <string>
#include <vector>

namespace hl {

class Element;

// The sheets of one document in cascade order: the engine's own first, then the document's.
struct StyleSet {
    std::vector<StyleSheet> sheets;
    unsigned order = 0;
};

const StyleSheet& defaultStyleSheet();

// Computes the element's style from its parent's and the matching rules; true when the result differs in a way
// that needs a new layout (as opposed to a repaint only).
bool computeStyle(Element* e, const StyleSet& styles, bool* inheritedChanged = nullptr);
// The element states that some rule tests on an ancestor of the element it styles ("a:hover span"): a change of
// those states restyles the element's descendants too.
UINT statesTestedOnAncestors(const StyleSet& styles);

// Applies one declaration (shorthands included); parent is the inherited style.
void applyDeclaration(ComputedStyle& s, const ComputedStyle& parent, const Declaration& d);

// Turns the page's lengths into device pixels at the display's scale (see displayScale).
bool parseLength(std::wstring_view text, Length& out);
// The device pixels of a border or outline that is `css` pixels wide.
int lineWidth(float css);
bool parseColor(std::wstring_view text, Color& out);

// The computed value of a property as CSS text, or false when the engine does not know it.
bool computedValueText(const Element* e, std::string_view name, std::wstring& out);

} // namespace hl
