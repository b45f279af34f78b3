/*
 * Keeps the page's add-on lists, description blocks and mod selector in step with what is
 * installed and what the server offers. A scan of the local folders and later status changes both
 * end in addToAddonLists, which records the entry in g_entries, builds its markup and queues the
 * page changes. The id of a button tells whether it downloads or stops, so switching it means
 * rewriting its text and handler and then renaming it. The globals have no lock and rely on the UI
 * thread. fillAddonsList has to come first, because the markup and the lookups take their ids and
 * handler names from g_handlers.
 */
#include "prog/_launcher/script/addonLists.h"

#include "prog/_launcher/appWnd/elementLookup.h"
#include "prog/_launcher/appWnd/guiTasks.h"
#include "prog/_launcher/debugOut.h"
#include "prog/_launcher/ftpClient/fileNames.h"
#include "prog/_launcher/ftpClient/workers.h"
#include "prog/_launcher/script/elementNatives.h"
#include "prog/_launcher/script/htmlEscape.h"
#include "prog/_launcher/script/scriptHost.h"
#include "prog/_launcher/textConv.h"
#include "prog/velkaInclude/coreUtil/vel_localization.h"
#include "prog/velkaInclude/ioSys/vel_dataBlock.h"
#include "prog/velkaInclude/ioSys/vel_fileIo.h"
#include "prog/velkaInclude/util/vel_fileUtils.h"

#include <map>
#include <mutex>
#include <vector>

namespace launcher {

namespace {

// Replaced as a whole by fillAddonsList. Until then the strings are empty, and a block built
// earlier would get buttons with an empty onClick.
struct Handlers {
    std::string containerId;
    std::string modsSelectId;
    std::string download;
    std::string stop;
    std::string remove;
};

Handlers g_handlers;

struct Entry {
    AddonTexts server; // as the server described it, for an entry that goes back to the server's list
    // Picks the mod or the add-on lists when restoreDownloadButton puts the entry back.
    bool mod = false;
};

// Ignores case, so "Alpha" and "alpha" share one record in g_entries.
struct NameLess {
    bool operator()(const std::string& a, const std::string& b) const { return _stricmp(a.c_str(), b.c_str()) < 0; }
};

// A text of the launcher's table, UTF-8.
std::string localText(const char* key)
{
    const char* text = get_localized_text(get_localized_text_id(key));
    return text ? text : "";
}

// Every entry the lists have shown, under its name.
std::map<std::string, Entry, NameLess> g_entries;

const char* listId(bool installed, bool mod)
{
    if (installed)
        return mod ? "DOWNLOADED_MODS" : "DOWNLOADED_ADDONS";
    return mod ? "AVAILABLE_MODS" : "AVAILABLE_ADDONS";
}

std::vector<HELEMENT> childrenOf(HELEMENT element)
{
    // A snapshot of borrowed handles: no reference is added, so use them within the same task and
    // do not store them.
    std::vector<HELEMENT> children;
    UINT count = 0;
    HTMLayoutGetChildrenCount(element, &count);
    for (UINT i = 0; i < count; ++i) {
        HELEMENT child = nullptr;
        if (HTMLayoutGetNthChild(element, i, &child) == HLDOM_OK)
            children.push_back(child);
    }
    return children;
}

// A drop-down select holds its options in a popup child, not directly. Null means the select has
// none, and addModOption then adds nothing.
HELEMENT popupOf(HELEMENT select)
{
    for (HELEMENT child : childrenOf(select))
        if (_stricmp(tagOf(child).c_str(), "popup") == 0)
            return child;
    return nullptr;
}

// Inserts an option; the position follows the options present when the task runs.
void insertOption(HELEMENT list, int first, const std::wstring& id, const std::wstring& title, bool skipListed)
{
    const std::vector<HELEMENT> options = childrenOf(list);
    int position = -1;
    // Relies on the options from first onwards being sorted already. With Alpha and Delta listed,
    // the title Beta compares negative at 0 and positive at 1, so position becomes 1 and Beta
    // lands between them. An equal title does not stop the scan unless skipListed is set, so a
    // permitted duplicate goes after its equals.
    for (int i = first; i < static_cast<int>(options.size()); ++i) {
        const int order = _wcsicmp(innerTextOf(options[i]).c_str(), title.c_str());
        if (skipListed && order == 0)
            return;
        if (order > 0) {
            position = i;
            break;
        }
    }
    HELEMENT created = nullptr;
    if (HTMLayoutCreateElement("option", nullptr, &created) != HLDOM_OK)
        return;
    HTMLayoutSetAttributeByName(created, "id", id.c_str());
    // No larger title was found, so the option goes after the last one; this is also the case for
    // an empty list.
    UINT index = position < 0 ? static_cast<UINT>(options.size()) : static_cast<UINT>(position);
    HTMLayoutInsertElement(created, list, index);
    // The title is plain text up to here and is set as markup, so it has to be escaped at this
    // point and not earlier.
    const std::string html = escapeHtml(wideToUtf8(title));
    HTMLayoutSetElementHtml(created, reinterpret_cast<const BYTE*>(html.c_str()), static_cast<DWORD>(html.size()),
                            HL_SIH_REPLACE_CONTENT);
    HTMLayoutUpdateElement(list, FALSE);
    attachBehaviorTo(created);
    // Gives back the reference that creation returned; once inserted, the option is kept alive by
    // the list.
    HTMLayout_UnuseElement(created);
}

// A list's heading, the page's element of the list's id with "_HEAD", carries the attribute "empty" while the list
// has no entry, for the page to hide it: the work runs after the changes queued before it.
void queueHeadingsUpdate()
{
    queueWork([] {
        for (bool installed : {false, true})
            for (bool mod : {false, true}) {
                const std::string list = listId(installed, mod);
                const HELEMENT target = findElementById(list.c_str());
                const HELEMENT heading = findElementById((list + "_HEAD").c_str());
                if (!target || !heading)
                    continue;
                UINT count = 0;
                HTMLayoutGetChildrenCount(target, &count);
                // A null value removes the attribute, while an empty string sets it with no value;
                // the page can therefore test for its mere presence.
                HTMLayoutSetAttributeByName(heading, "empty", count ? nullptr : L"");
                HTMLayoutUpdateElementEx(heading, HL_RESET_STYLE_DEEP | HL_MEASURE_DEEP);
            }
    });
}

// Reveals the section and the list, inserts the option at its sorted place and queues the heading
// update last, so that the count includes the new option. Entries with equal titles each get an
// option, since skipListed is false.
void addAddonOption(bool installed, bool mod, const std::string& optionId, const std::string& title)
{
    queueSetStyleById(installed ? "DOWNLOADED" : "AVAILABLE", "display", L"block");
    const char* list = listId(installed, mod);
    queueSetStyleById(list, "display", L"block");
    // The id is ANSI and the title UTF-8, so each needs its own conversion. The task captures
    // copies, because the caller's strings may be gone when it runs.
    const std::wstring id = ansiToWide(optionId);
    const std::wstring text = utf8ToWide(title);
    queueWork([list = std::string(list), id, text] {
        if (const HELEMENT target = findElementById(list.c_str()))
            insertOption(target, 0, id, text, false);
    });
    queueHeadingsUpdate();
}

void addModOption(const std::string& name, const std::string& title)
{
    const std::string selectId = g_handlers.modsSelectId;
    const std::wstring id = ansiToWide(entryId("mod_", name));
    const std::wstring text = utf8ToWide(title);
    const std::wstring value = ansiToWide(name);
    queueWork([selectId, id, text, value] {
        const HELEMENT select = findElementById(selectId.c_str());
        const HELEMENT popup = select ? popupOf(select) : nullptr;
        if (!popup)
            return;
        // The first option ("none") stays first; a mod whose title is listed is not added twice.
        insertOption(popup, 1, id, text, true);
        // insertOption does not report whether it added anything, so the option is looked up again
        // by its id. If a mod with the same title was listed under another id, nothing is found
        // and no value is set.
        if (const HELEMENT added = findElementById(wideToAnsi(id).c_str())) {
            // The value is the bare name, which removeModEntry compares with the selector's
            // current value.
            HTMLayoutSetAttributeByName(added, "value", value.c_str());
            HTMLayoutUpdateElement(added, FALSE);
        }
        const std::wstring width = styleOf(select, "width");
        if (!width.empty())
            queueSetStyle(popup, "width", width);
    });
}

// Carries the prefix and the result list through the single pointer that HTMLayout hands to the
// callback.
struct ButtonVisit {
    const char* prefix;
    std::vector<HELEMENT>* found;
};

BOOL CALLBACK collectButton(HELEMENT element, LPVOID param)
{
    auto* visit = static_cast<ButtonVisit*>(param);
    // rfind with position 0 is a starts-with test: "addon_load_-alpha" matches the prefix
    // "addon_load_", but "stop_addon_load_-alpha" does not, so stop buttons are left out.
    if (wideToAnsi(attributeOf(element, "id")).rfind(visit->prefix, 0) == 0)
        visit->found->push_back(element);
    // FALSE lets the walk go on to the next button; TRUE would end it at the first one.
    return FALSE;
}

// Every add-on button below the container, however deep, whose id has the prefix.
std::vector<HELEMENT> addonButtons(const char* prefix)
{
    std::vector<HELEMENT> buttons;
    const HELEMENT container = findElementById(g_handlers.containerId.c_str());
    if (!container)
        return buttons;
    ButtonVisit visit{prefix, &buttons};
    HTMLayoutVisitElements(container, "button", nullptr, nullptr, collectButton, &visit, 0);
    return buttons;
}

// An empty id stands for a control that the page has not named, and is skipped.
void setControlDisabled(const std::string& id, bool disabled)
{
    if (id.empty())
        return;
    if (disabled)
        disable(id.c_str());
    else
        enable(id.c_str());
}

} // namespace

std::string entryId(const char* prefix, const std::string& name)
{
    // "addon_load_" with "alpha" gives "addon_load_-alpha".
    return prefix + std::string(1, kEntryIdSeparator) + name;
}

AddonTexts addonTextsOf(const DataBlock& description)
{
    // The values follow the field order of AddonTexts, which differs from the order in which a
    // block shows them. A missing parameter becomes an empty text.
    return {description.getStr("caption", ""), description.getStr("description", ""), description.getStr("title", "")};
}

std::string addonBlockHtml(const std::string& name, const AddonTexts& texts, bool mod, bool installed)
{
    // Escaped once here and used for the ids below; the handlers and texts are escaped where they
    // are inserted. Callers must therefore pass them unescaped, or the page would show the
    // entities.
    const std::string n = escapeHtml(name);
    const std::string modText = mod ? "1" : "0";
    auto button = [&](const char* prefix, const std::string& handler, const std::string& text) {
        return "<button id=\"" + entryId(prefix, n) + "\" mod=\"" + modText + "\" onClick=\"" + escapeHtml(handler) +
               "\">" + escapeHtml(text) + "</button>";
    };
    // The "descr_" line holds the title of an installed entry but the description of one on the
    // server. showAddonFailure later overwrites this same line.
    std::string html = "<b id=\"" + entryId("capt_", n) + "\">" + escapeHtml(texts.caption) + "</b><p><span id=\"" +
                       entryId("descr_", n) + "\">" + escapeHtml(installed ? texts.title : texts.description) +
                       "</span><div align=\"right\" style=\"width:100%%;flow:horizontal;\">";
    // An installed entry keeps a button with the "addon_load_" id and the download handler, under
    // another text, and gains a delete button. One on the server has the download button alone.
    if (installed)
        html += button("addon_load_", g_handlers.download, getInstalledButtonText()) + "&nbsp;&nbsp;&nbsp;" +
                button("addon_del_", g_handlers.remove, getDeleteButtonText());
    else
        html += button("addon_load_", g_handlers.download, getDownloadButtonText());
    return html + "</div>";
}

void fillAddonsList(const char* containerId, const char* modsSelectId, const char* downloadHandler,
                    const char* stopHandler, const char* deleteHandler)
{
    // Stored before the scan, since listing the first entry already reads the handler names. A
    // null argument becomes an empty string.
    g_handlers = {containerId ? containerId : "", modsSelectId ? modsSelectId : "",
                  downloadHandler ? downloadHandler : "", stopHandler ? stopHandler : "",
                  deleteHandler ? deleteHandler : ""};
    for (const bool mod : {false, true}) {
        const std::string folder = mod ? getModsFolder() : getAddonsFolder();
        // Done before the search opens, so that the search sees the folder as tidied.
        tidyAddonFolder(folder.c_str());
        FindData find;
        // Nothing was opened when the first find fails, so this path skips the close.
        if (!base_find_first(combine_path(folder.c_str(), "*.blk"), 0, find))
            continue;
        do {
            const String name = get_file_name_no_ext(find.name);
            // A file whose name does not pass the check is not listed, because the name goes on to
            // become element ids and a key of g_entries.
            if (isAddonName(name.str()))
                listInstalledAddon(name.str(), mod);
        } while (base_find_next(find));
        base_find_close(find);
    }
}

void listInstalledAddon(const std::string& name, bool mod)
{
    // The description came from the server: it is read as the server's are. One that does not load still lists
    // the add-on, by its name and marked damaged, so that it can be deleted or installed again.
    DataBlock description(mem_temp);
    if (description.load(getLocalAddonBlkPath(name.c_str(), mod).c_str(), DataBlock::kLoadNoIncludes)) {
        addToAddonLists(name, addonTextsOf(description), mod, true);
        return;
    }
    outDebugPrintf("description of %s is damaged", name.c_str());
    // For the name "alpha" and the text "damaged" this gives "alpha (damaged)". Only the shown
    // texts carry the mark; the bare name is still passed on, so ids and later lookups keep
    // matching.
    const std::string marked = name + " (" + localText("addons_damaged") + ")";
    addToAddonLists(name, {marked, marked, marked}, mod, true);
}

void addToAddonLists(const std::string& name, const AddonTexts& texts, bool mod, bool installed)
{
    // The lambda captures by reference, here and in the other functions that hand themselves over,
    // so this depends on runOnUiThread returning only after the call has run.
    if (!onUiThread())
        return void(runOnUiThread([&] { addToAddonLists(name, texts, mod, installed); }));
    Entry& entry = g_entries[name];
    entry.mod = mod;
    // An installed entry must not overwrite these texts: they are what restoreDownloadButton shows
    // when the entry returns to the server's list.
    if (!installed)
        entry.server = texts;
    const std::string html = addonBlockHtml(name, texts, mod, installed);
    const std::string optionId = entryId("addon_opt_", name);
    // Moves the option when the entry changes sides: for a newly installed add-on it is found in
    // AVAILABLE_ADDONS, removed there and added to DOWNLOADED_ADDONS. If it is already in the
    // right list, this finds nothing and the option stays put.
    if (const HELEMENT old = findElementUnder(optionId.c_str(), listId(!installed, mod))) {
        queueRemoveElement(old, true);
        addAddonOption(installed, mod, optionId, texts.title);
    }
    const std::string blockId = entryId("addon_", name);
    // A known entry only has its block's content replaced. A new one gets block and option
    // together, provided the page has a CUR_ADDON element.
    if (findElementById(blockId.c_str())) {
        setHtmlRaw(blockId.c_str(), html.c_str());
    } else if (const HELEMENT current = findElementById("CUR_ADDON")) {
        queueCreateElement(current, "div", ansiToWide(blockId), L"addon_desc", html, -1);
        addAddonOption(installed, mod, optionId, texts.title);
    }
    if (installed && mod)
        addModOption(name, texts.title);
}

void showStopButton(const std::string& name)
{
    if (!onUiThread())
        return void(runOnUiThread([&] { showStopButton(name); }));
    // The button is looked for inside the entry's own block.
    const std::string id = entryId("addon_load_", name);
    if (!findElementUnder(id.c_str(), entryId("addon_", name).c_str()))
        return;
    setHtmlRaw(id.c_str(), escapeHtml(getStopButtonText()).c_str());
    // Set as an attribute value and not parsed as markup, so unlike in addonBlockHtml the handler
    // is not escaped.
    setAttribute(id.c_str(), "onClick", g_handlers.stop.c_str());
    // The rename comes last because all three calls find the button by its old id. Under the new
    // id disableAddonControls no longer matches it, so a running download can still be stopped.
    setAttribute(id.c_str(), "id", entryId("stop_addon_load_", name).c_str());
}

void restoreDownloadButton(const std::string& name, bool backToServer)
{
    if (!onUiThread())
        return void(runOnUiThread([&] { restoreDownloadButton(name, backToServer); }));
    // Works only on a button that showStopButton has switched; otherwise nothing is changed, not
    // even the lists.
    const std::string id = entryId("stop_addon_load_", name);
    if (!findElementUnder(id.c_str(), entryId("addon_", name).c_str()))
        return;
    setHtmlRaw(id.c_str(), escapeHtml(getDownloadButtonText()).c_str());
    setAttribute(id.c_str(), "onClick", g_handlers.download.c_str());
    setAttribute(id.c_str(), "id", entryId("addon_load_", name).c_str());
    if (!backToServer)
        return;
    // The entry's own record keeps its mod flag and title; the page holds only escaped copies of its texts.
    const auto found = g_entries.find(name);
    // A copy, because addToAddonLists writes to the same record while it reads these texts. A name
    // without a record falls back to empty texts and the add-on lists.
    const Entry entry = found != g_entries.end() ? found->second : Entry{};
    removeModEntry(name);
    // With installed false this moves the option back to the available list and rebuilds the block
    // with the server's texts.
    addToAddonLists(name, entry.server, entry.mod, false);
}

void showAddonFailure(const std::string& name, const char* textKey)
{
    if (!onUiThread())
        return void(runOnUiThread([&] { showAddonFailure(name, textKey); }));
    // After the changes queued before, which may have rebuilt the entry's block.
    const std::string id = entryId("descr_", name);
    // Resolved now, so the task does not depend on the caller's key pointer.
    const std::string text = localText(textKey);
    queueWork([id, text] { setTextRaw(id.c_str(), text.c_str()); });
}

void removeModEntry(const std::string& name)
{
    queueRemoveElement(findElementById(entryId("mod_", name).c_str()), true);
    if (const HELEMENT select = findElementById(g_handlers.modsSelectId.c_str())) {
        HL_VALUE value{};
        if (HTMLayoutControlGetValue(select, &value) == HLDOM_OK && value.t == HL_T_STRING && value.d &&
            _wcsicmp(std::wstring(reinterpret_cast<const wchar_t*>(value.d), value.u).c_str(),
                     ansiToWide(name).c_str()) == 0)
            queueSetValue(select, {HL_T_STRING, 0, 0, 0}, L"<none>");
    }
}

// Does not hand itself over to the UI thread, so the caller has to be on it already. The record
// goes too, and with it the server's texts: the entry can return only through a new
// addToAddonLists call.
void removeAddonEntries(const std::string& name)
{
    queueRemoveElement(findElementById(entryId("addon_", name).c_str()), true);
    removeModEntry(name);
    queueRemoveElement(findElementById(entryId("addon_opt_", name).c_str()), true);
    g_entries.erase(name);
    queueHeadingsUpdate();
}

void disableAddonControls(int flags, const std::string& name)
{
    if (!onUiThread())
        return void(runOnUiThread([&] { disableAddonControls(flags, name); }));
    // A set bit spares its control: flags 5 (1 + 4) disables only the update check.
    if (!(flags & 1))
        setControlDisabled(getAddonCheckControlId(), true);
    if (!(flags & 2))
        setControlDisabled(getUpdateCheckControlId(), true);
    if (!(flags & 4))
        setControlDisabled(getUpdateRunControlId(), true);
    // The buttons are those the page has when the earlier changes are done.
    queueWork([name] {
        // Only the named entry's load button is spared; its delete button has another prefix and
        // is disabled with the rest.
        const std::string own = entryId("addon_load_", name);
        for (const char* prefix : {"addon_load_", "addon_del_"})
            for (HELEMENT button : addonButtons(prefix))
                if (name.empty() || _stricmp(wideToAnsi(attributeOf(button, "id")).c_str(), own.c_str()) != 0)
                    HTMLayoutSetElementState(button, HL_STATE_DISABLED, 0, TRUE);
    });
}

// Undoes disableAddonControls whatever flags or name it was given. Calls are not counted, so one
// enable ends any number of disables.
void enableAddonControls()
{
    if (!onUiThread())
        return void(runOnUiThread([] { enableAddonControls(); }));
    setControlDisabled(getAddonCheckControlId(), false);
    setControlDisabled(getUpdateCheckControlId(), false);
    setControlDisabled(getUpdateRunControlId(), false);
    queueWork([] {
        for (const char* prefix : {"addon_load_", "addon_del_"})
            for (HELEMENT button : addonButtons(prefix))
                HTMLayoutSetElementState(button, 0, HL_STATE_DISABLED, TRUE);
    });
}

} // namespace launcher
