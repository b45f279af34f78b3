// What the launcher's page does. The natives and constants are the launcher's own; docs/launcher-script.md lists
// them with their traps.
//
// This top level runs before the window exists, so it only registers and defines: the page is first touched in
// onInitComplete. Texts from getLocText are UTF-8 and go to the page through the Raw natives.

const REG_KEY = "Software\\Corvane\\Harrow";
const GAME_EXE = "hrgame.exe";
const MUSIC = "sounds/ambience.wav";
const CLICK = "sounds/click.wav";
const NO_MOD = "<none>";
// The languages of the settings page, as the launcher names them.
languages <- ["English", "German", "French", "Spanish", "Italian", "Polish", "Russian"];

function modsFolder() {
    return makeFullPath(getCurDir(), "mods");
}

registerCallbacks(
    function() { return ""; },
    function() { return makeFullPath(getCurDir(), GAME_EXE); },
    function() { return makeFullPath(getCurDir(), "addons"); },
    modsFolder,
    function() { return "CHECK_ADDONS"; },
    function() { return "CHECK_UPDATES"; },
    function() { return "RUN_UPDATE"; });

// The server's folders. Its account is not the script's business: the launcher reads it from ftp.blk.
registerFtpCallbacks2(
    function() { return "updates"; },
    function() { return "updates/common"; },
    function() { return "addons/info"; },
    function() { return "mods/info"; },
    function() { return "updates/files"; },
    function() { return "addons/files"; },
    function() { return "mods/files"; });

registerContentCallbacks(
    function() { return getLocText("addons_download"); },
    function() { return getLocText("addons_reinstall"); },
    function() { return getLocText("addons_delete"); },
    function() { return getLocText("addons_stop"); });

// ---- start ------------------------------------------------------------------------------------------------------

function savedString(name, fallback) {
    return getRegString(HKEY_CURRENT_USER, REG_KEY, name, fallback);
}

function savedInt(name, fallback) {
    return getRegInt(HKEY_CURRENT_USER, REG_KEY, name, fallback);
}

// ---- what the game may be given ---------------------------------------------------------------------------------

// The saved values come from the registry, which anyone can write: each reaches the game's command line only in a
// form the settings page itself offers, and otherwise the game gets the default.

function isDigits(text) {
    if (text.len() == 0 || text.len() > 5)
        return false;
    foreach (c in text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// [width, height] of a "W x H" that the resolution list offers; null for anything else.
function offeredResolution(text) {
    local x = text.find(" x ");
    if (x == null)
        return null;
    local width = text.slice(0, x);
    local height = text.slice(x + 3);
    if (!isDigits(width) || !isDigits(height))
        return null;
    if (getHtml("RESOLUTION").find("value=\"" + text + "\"") == null)
        return null;
    return [width, height];
}

function savedResolution() {
    local saved = savedString("resolution", getDefResolution());
    return offeredResolution(saved) != null ? saved : getDefResolution();
}

function knownLanguage() {
    local language = getLanguage();
    if (languages.find(language) != null)
        return language;
    local fallback = getDefaultLanguage();
    return languages.find(fallback) != null ? fallback : languages[0];
}

// A mod is a plain folder name of the mods folder whose description is there, that is, an installed one.
function isInstalledMod(name) {
    if (name == "" || name == NO_MOD || name[0] == '.')
        return false;
    foreach (c in name) {
        if (c < ' ' || "\\/:*?\"<>|".find(c.tochar()) != null)
            return false;
    }
    return fileExists(makeFullPath(modsFolder(), name + ".blk"));
}

function savedMod() {
    local mod = savedString("mod", NO_MOD);
    return isInstalledMod(mod) ? mod : NO_MOD;
}

// ---- start ------------------------------------------------------------------------------------------------------

function onInitComplete() {
    getVideoModes("RESOLUTION");
    setValueStr("RESOLUTION", savedResolution());
    if (savedInt("fullscreen", 1) != 0)
        check("FULLSCREEN");
    if (savedInt("sound", 1)) {
        check("SOUND");
        playSound(MUSIC, true);
    }
    setValueStr("LANGUAGE", knownLanguage());
    fillAddonsList("CUR_ADDON", "MOD", "onAddonDownload", "onAddonStop", "onAddonDelete");
    setValueStr("MOD", savedMod());
    hide("RUN_UPDATE");
    refreshKestra();
}

function on3SecTick() {
    refreshKestra();
}

function onClose() {
    exit();
}

// ---- play -------------------------------------------------------------------------------------------------------

// The game gets the choices saved on the settings page.
function gameArguments() {
    local text = "-lang " + knownLanguage() + " -fullscreen " + (savedInt("fullscreen", 1) != 0 ? 1 : 0);
    local size = offeredResolution(savedResolution());
    if (size != null)
        text += " -width " + size[0] + " -height " + size[1];
    local mod = savedMod();
    if (mod != NO_MOD)
        text += " -mod \"" + mod + "\"";
    return text;
}

function onPlay() {
    playSound(CLICK, false);
    local exe = makeFullPath(getCurDir(), GAME_EXE);
    if (!fileExists(exe))
        setTextRaw("STATUS", getLocText("game_missing"));
    else if (executeProcess(exe, "\"" + exe + "\" " + gameArguments(), "", SW_SHOWNORMAL))
        exit();
    else
        setTextRaw("STATUS", getLocText("failed"));
}

// ---- settings ---------------------------------------------------------------------------------------------------

function onSaveSettings() {
    playSound(CLICK, false);
    setRegString(HKEY_CURRENT_USER, REG_KEY, "resolution", getValueStr("RESOLUTION", getDefResolution()));
    setRegInt(HKEY_CURRENT_USER, REG_KEY, "fullscreen", isChecked("FULLSCREEN") ? 1 : 0);
    setRegString(HKEY_CURRENT_USER, REG_KEY, "mod", getValueStr("MOD", NO_MOD));
    setRegInt(HKEY_CURRENT_USER, REG_KEY, "sound", isChecked("SOUND") ? 1 : 0);
    setTextRaw("SETTINGS_STATUS", getLocText("settings_saved"));
}

function onSound() {
    if (isChecked("SOUND"))
        playSound(MUSIC, true);
    else
        stopSound(MUSIC);
}

// Another language takes a new start: the page and its texts are made once.
function onLanguage() {
    local language = getValueStr("LANGUAGE", "");
    if (language != "" && language != getLanguage()) {
        setLanguage(language);
        restartLauncher();
    }
}

// ---- updates ----------------------------------------------------------------------------------------------------

function onCheckUpdates() {
    setTextRaw("UPDATE_STATUS", getLocText("updates_checking"));
    setTextRaw("UPDATE_INFO", "");
    setValueInt("UPDATE_PROGRESS", 0);
    hide("RUN_UPDATE");
    checkUpdates(onUpdateFound, onUpdateNone, onUpdateProgress);
}

// The worker is still running when these come: a new worker can only start from a later click or tick.
function onUpdateFound() {
    setTextRaw("UPDATE_STATUS", getLocText("updates_found"));
    setTextRaw("UPDATE_INFO", getUpdatesInfo());
    setValueInt("UPDATE_PROGRESS", 0);
    show("RUN_UPDATE");
}

// 1 when the server's description named a program that cannot be taken: that update failed.
function onUpdateNone(refused) {
    setTextRaw("UPDATE_STATUS", getLocText(refused ? "updates_failed" : "updates_none"));
    setValueInt("UPDATE_PROGRESS", 0);
}

function onUpdateProgress(percent) {
    setValueInt("UPDATE_PROGRESS", percent);
}

function onRunUpdate() {
    setTextRaw("UPDATE_STATUS", getLocText("updates_downloading"));
    runUpdate(onUpdateProgress, onUpdateDownloaded);
}

// 1 when the program is downloaded and carries the publisher's signature, 0 when the download or the check failed.
function onUpdateDownloaded(downloaded) {
    if (!downloaded) {
        setTextRaw("UPDATE_STATUS", getLocText("updates_failed"));
        setValueInt("UPDATE_PROGRESS", 0);
        return;
    }
    setTextRaw("UPDATE_STATUS", getLocText("updates_ready"));
    setValueInt("UPDATE_PROGRESS", 100);
    hide("RUN_UPDATE");
}

// ---- add-ons and mods -------------------------------------------------------------------------------------------

function onCheckAddons() {
    setTextRaw("ADDON_STATUS", getLocText("addons_checking"));
    setValueInt("ADDON_PROGRESS", 0);
    checkAddons(onAddonProgress, onAddonsChecked);
}

function onAddonsChecked() {
    setTextRaw("ADDON_STATUS", getLocText("addons_done"));
    setValueInt("ADDON_PROGRESS", 0);
}

function onAddonProgress(percent) {
    setValueInt("ADDON_PROGRESS", percent);
}

// The buttons of the lists call these; the launcher knows which button it was. The list itself shows how a
// download ended: the entry moves to the installed ones, or keeps its download button.
function onAddonDownload() {
    setTextRaw("ADDON_STATUS", getLocText("addons_downloading"));
    runAddonDownload(onAddonProgress, onAddonDownloaded);
}

function onAddonDownloaded() {
    setTextRaw("ADDON_STATUS", "");
    setValueInt("ADDON_PROGRESS", 0);
}

function onAddonStop() {
    stopAddonDownload();
}

// A saved mod that is deleted is forgotten with it.
function onAddonDelete() {
    deleteAddon();
    local mod = savedString("mod", NO_MOD);
    if (mod != NO_MOD && !isInstalledMod(mod))
        setRegString(HKEY_CURRENT_USER, REG_KEY, "mod", NO_MOD);
}

// ---- Kestra -----------------------------------------------------------------------------------------------------

// The status and nick are the client's last answers, which the launcher keeps asking for on a thread of its own:
// this runs whenever they change, and never waits for the client. Until its first answer the page shows nothing.
function refreshKestra() {
    local status = getKestraStatus();
    if (status < 0)
        return;
    local nick = getKestraLoggedNick();
    local texts = ["account_none", "account_installed", "account_running", "account_logged_in"];
    setTextRaw("ACCOUNT_STATUS", getLocText(texts[status]));
    setTextRaw("ACCOUNT_NICK", nick);
    if (nick != "")
        setTextRaw("KESTRA_BAR", "Kestra: " + nick);
    else
        setTextRaw("KESTRA_BAR", getLocText("kestra_offline"));
    if (status == KESTRA_NONE || status == KESTRA_LOGGED_IN)
        disable("KESTRA_LOGIN");
    else
        enable("KESTRA_LOGIN");
    if (status < KESTRA_RUNNING)
        disable("KESTRA_SWITCH");
    else
        enable("KESTRA_SWITCH");
}

function onKestraLogin() {
    loginKestra();
}

function onKestraSwitch() {
    forceLoginKestra();
}
