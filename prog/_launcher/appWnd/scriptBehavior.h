// The one event handler on every element of the launcher's page: it calls the script functions that the elements'
// handler attributes name ("onClick", "onChange", ...), remembers which element was clicked last for the add-on
// natives, switches the add-on description that belongs to the selected list entry, and drags the window by any
// point that is not in a control. UI thread.
#pragma once

#include "platform/htmlkit/eventhandler.h"

#include <optional>
#include <string>

namespace launcher {

htmlEventHandler& scriptBehavior();
// True while a press outside the controls drags the window.
bool draggingWindow();
// The cursor position where the drag stands now; the window moves by what the cursor moved since.
POINT& dragOrigin();

// The rest of the id that was clicked last when it begins with the prefix (any letter case), with its mod flag.
struct ClickedAddon {
    std::string name;
    bool mod;
};
std::optional<ClickedAddon> getClickedAddonName(const char* prefix);

} // namespace launcher
