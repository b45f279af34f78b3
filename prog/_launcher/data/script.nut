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

registerCallbacks(
    function() { return ""; },
    function() { return makeFullPath(getCurDir(), GAME_EXE); },
    function() { return makeFullPath(getCurDir(), "addons"); },
    function() { return makeFullPath(getCurDir(), "mods"); },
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

function onInitComplete() {
    getVideoModes("RESOLUTION");
    setValueStr("RESOLUTION", savedString("resolution", getDefResolution()));
    if (savedInt("fullscreen", 1))
        check("FULLSCREEN");
    if (savedInt("sound", 1)) {
        check("SOUND");
        playSound(MUSIC, true);
    }
    setValueStr("LANGUAGE", getLanguage());
    fillAddonsList("CUR_ADDON", "MOD", "onAddonDownload", "onAddonStop", "onAddonDelete");
    setValueStr("MOD", savedString("mod", NO_MOD));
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
    local size = savedString("resolution", getDefResolution());
    local text = "-lang " + getLanguage() + " -fullscreen " + savedInt("fullscreen", 1);
    local x = size.find("x");
    if (x != null)
        text += " -width " + strip(size.slice(0, x)) + " -height " + strip(size.slice(x + 1));
    local mod = savedString("mod", NO_MOD);
    if (mod != NO_MOD && mod != "")
        text += " -mod \"" + mod + "\"";
    return text;
}

function onPlay() {
    playSound(CLICK, false);
    local exe = makeFullPath(getCurDir(), GAME_EXE);
    if (executeProcess(exe, "\"" + exe + "\" " + gameArguments(), "", SW_SHOWNORMAL))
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

function onUpdateNone() {
    setTextRaw("UPDATE_STATUS", getLocText("updates_none"));
    setValueInt("UPDATE_PROGRESS", 0);
}

function onUpdateProgress(percent) {
    setValueInt("UPDATE_PROGRESS", percent);
}

function onRunUpdate() {
    setTextRaw("UPDATE_STATUS", getLocText("updates_downloading"));
    runUpdate(onUpdateProgress, onUpdateDownloaded);
}

function onUpdateDownloaded() {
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

function onAddonDelete() {
    deleteAddon();
}

// ---- Kestra -----------------------------------------------------------------------------------------------------

kestraNick <- "";

// Asking for the nick while nobody is logged in would start the client's login, so it is asked for only once the
// status says that someone is.
function refreshKestra() {
    local status = getKestraStatus();
    if (status == KESTRA_LOGGED_IN) {
        if (kestraNick == "")
            kestraNick = getKestraLoggedNick();
    } else {
        kestraNick = "";
    }
    local texts = ["account_none", "account_installed", "account_running", "account_logged_in"];
    setTextRaw("ACCOUNT_STATUS", getLocText(texts[status]));
    setTextRaw("ACCOUNT_NICK", kestraNick);
    if (kestraNick != "")
        setTextRaw("KESTRA_BAR", "Kestra: " + kestraNick);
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
    kestraNick = "";
    forceLoginKestra();
}
