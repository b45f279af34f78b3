// The page's lists of add-ons and mods: those the server offers and those installed, each an option in a list
// and a description block with its buttons; an installed mod is also an option of the mod selector. Every change
// is a GUI task, and what depends on the page as it will be (a sorted position, whether an option is listed
// already, which buttons there are) is decided when the task runs. UI thread; workers hand their calls over.
#pragma once

#include <string>

class DataBlock;

namespace launcher {

// What the lists show of one add-on or mod: the texts of its description (UTF-8), kept as they came so that they
// are escaped once.
struct AddonTexts {
    std::string caption;
    std::string description;
    std::string title;
};

// The native: the container of the add-on buttons, the mod selector and the three handlers' names; then the local
// add-ons and mods are listed as installed.
void fillAddonsList(const char* containerId, const char* modsSelectId, const char* downloadHandler,
                    const char* stopHandler, const char* deleteHandler);

void addToAddonLists(const std::string& name, const AddonTexts& texts, bool mod, bool installed);
// Lists the installed add-on or mod from its local description; one whose description is damaged is listed by its
// name, marked so.
void listInstalledAddon(const std::string& name, bool mod);
AddonTexts addonTextsOf(const DataBlock& description);
void showStopButton(const std::string& name);
// Turns the stop button back into a download button and, unless told not to (for an entry that stays installed),
// lists the entry among those on the server again.
void restoreDownloadButton(const std::string& name, bool backToServer = true);
// Shows in the entry's description line what failed, a text of the launcher's table.
void showAddonFailure(const std::string& name, const char* textKey);
void removeModEntry(const std::string& name);
void removeAddonEntries(const std::string& name);
// Flag bits leave the add-on check (1), update check (2) and update download (4) controls enabled; a name leaves
// that entry's button enabled.
void disableAddonControls(int flags, const std::string& name = {});
void enableAddonControls();

// The id of one of an entry's elements: the role's prefix ("addon_", "addon_opt_", "addon_load_", "addon_del_",
// "stop_addon_load_", "capt_", "descr_", "mod_"), a separator that no prefix holds, and the name. So no name can
// make the id of another entry's element: "addon_" with "del_alpha" is not "addon_del_" with "alpha".
constexpr char kEntryIdSeparator = '-';
std::string entryId(const char* prefix, const std::string& name);

// The markup of an entry's description block; the texts are escaped here.
std::string addonBlockHtml(const std::string& name, const AddonTexts& texts, bool mod, bool installed);

} // namespace launcher
