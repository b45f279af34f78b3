// The makers of the engine's controls, for the factory.
#pragma once

#include "platform/html/controls/control.h"
#include "platform/html/dom/element.h"
#include "platform/html/layout/fonts.h"
#include "platform/html/layout/layout.h"

#include <memory>

namespace hl {

std::unique_ptr<Control> makeButton();
std::unique_ptr<Control> makeCheck(bool radio);
std::unique_ptr<Control> makeList(bool multiple);
std::unique_ptr<Control> makeDropdown();
std::unique_ptr<Control> makeProgress();
std::unique_ptr<Control> makeImage();
std::unique_ptr<Control> makeHtmlArea();

// The options of a list or drop-down in document order, also inside groups and a "popup" child.
void collectOptions(Element* e, std::vector<Element*>& out, int depth = 0);
// An option's value: its "value" attribute, else its text.
std::wstring optionValue(const Element* option);

} // namespace hl
