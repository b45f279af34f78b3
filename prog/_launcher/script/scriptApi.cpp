#include "prog/_launcher/script/scriptApi.h"

#include "prog/_launcher/ftpClient/workers.h"
#include "prog/_launcher/script/addonLists.h"
#include "prog/_launcher/script/elementNatives.h"
#include "prog/_launcher/script/screenModes.h"
#include "prog/_launcher/script/scriptHost.h"
#include "prog/_launcher/script/systemNatives.h"
#include "prog/_launcher/soundPlayer.h"
#include "prog/engine2/bindSquirrel/sqBind.h"

namespace launcher {

namespace {

using sqbind::function;

struct Native {
    const char* name;
    SQFUNCTION entry;
};

constexpr Native kNatives[] = {
    {"exit", function<exitLauncher>},
    {"debug", function<debug>},
    {"sleep", function<sleepFor>},
    {"registerCallbacks", function<registerCallbacks>},
    {"registerFtpCallbacks", function<registerFtpCallbacks>},
    {"registerFtpCallbacks2", function<registerFtpCallbacks2>},
    {"registerContentCallbacks", function<registerContentCallbacks>},
    {"setControlState", function<setControlState>},
    {"getControlState", function<getControlState>},
    {"enable", function<enable>},
    {"disable", function<disable>},
    {"isEnabled", function<isEnabled>},
    {"check", function<check>},
    {"uncheck", function<uncheck>},
    {"isChecked", function<isChecked>},
    {"show", function<show>},
    {"hide", function<hide>},
    {"display", function<display>},
    {"isVisible", function<isVisible>},
    {"getHtml", function<getHtml>},
    {"getText", function<getText>},
    {"setHtml", function<setHtml>},
    {"setHtmlRaw", function<setHtmlRaw>},
    {"setAttribute", function<setAttribute>},
    {"setAttributeRaw", function<setAttributeRaw>},
    {"setStyleAttribute", function<setStyleAttribute>},
    {"setText", function<setText>},
    {"setTextRaw", function<setTextRaw>},
    {"setValueInt", function<setValueInt>},
    {"setValueReal", function<setValueReal>},
    {"setValueStr", function<setValueStr>},
    {"setValueBool", function<setValueBool>},
    {"setValue", function<setValue>},
    {"getValueBool", function<getValueBool>},
    {"getValueInt", function<getValueInt>},
    {"getValueStr", function<getValueStr>},
    {"getConvStr", function<getConvStr>},
    {"getValueReal", function<getValueReal>},
    {"getValueReal", function<getValueReal>},
    {"getValue", function<getValue>},
    {"includeScript", function<includeScript>},
    {"checkUpdates", function<checkUpdates>},
    {"getUpdatesInfo", function<getUpdatesInfo>},
    {"runUpdate", function<runUpdate>},
    {"checkAddons", function<checkAddons>},
    {"runAddonDownload", function<runAddonDownload>},
    {"stopAddonDownload", function<stopAddonDownload>},
    {"deleteAddon", function<deleteAddon>},
    {"makeFullPath", function<makeFullPath>},
    {"createPath", function<createPath>},
    {"getFolder", function<getFolder>},
    {"getCurDir", function<getCurDir>},
    {"getMyDocuments", function<getMyDocuments>},
    {"fileExists", function<fileExists>},
    {"mutexExists", function<mutexExists>},
    {"shellExecute", function<shellExecute>},
    {"executeProcess", function<executeProcess>},
    {"getDefaultLanguage", function<getDefaultLanguage>},
    {"getLocText", function<getLocText>},
    {"getLocTextEx", function<getLocTextEx>},
    {"regKeyExists", function<regKeyExists>},
    {"getRegString", function<getRegString>},
    {"getRegInt", function<getRegInt>},
    {"deleteRegKey", function<deleteRegKey>},
    {"deleteRegValue", function<deleteRegValue>},
    {"setRegString", function<setRegString>},
    {"setRegInt", function<setRegInt>},
    {"compareStrVersion", function<compareVersions>},
    {"getVideoModes", function<getVideoModes>},
    {"getDefResolution", function<getDefResolution>},
    {"fillAddonsList", function<fillAddonsList>},
    {"infoMessage", function<infoMessage>},
    {"infoMessageUtf", function<infoMessageUtf>},
    {"errorMessage", function<errorMessage>},
    {"errorMessageUtf", function<errorMessageUtf>},
    {"questMessage", function<questMessage>},
    {"questMessageUtf", function<questMessageUtf>},
    {"playSound", function<playSound>},
    {"stopSound", function<stopSound>},
    {"setLanguage", function<setLanguage>},
    {"getLanguage", function<getLanguage>},
    {"restartLauncher", function<restartLauncher>},
    {"windowExists", function<windowExists>},
    {"isKestraInstalled", function<isKestraInstalled>},
    {"loginKestra", function<loginKestra>},
    {"forceLoginKestra", function<forceLoginKestra>},
    {"isKestraLoggedIn", function<isKestraLoggedIn>},
    {"getKestraLoggedNick", function<getKestraLoggedNick>},
    {"getKestraStatus", function<getKestraStatus>},
    {"kestraCheckUpdates", function<kestraCheckUpdates>},
    {"is_launched_from_steam", function<is_launched_from_steam>},
};

struct Constant {
    const char* name;
    int value;
};

constexpr Constant kConstants[] = {
    {"HKEY_CLASSES_ROOT", int(0x80000000)},
    {"HKEY_CURRENT_CONFIG", int(0x80000005)},
    {"HKEY_CURRENT_USER", int(0x80000001)},
    {"HKEY_LOCAL_MACHINE", int(0x80000002)},
    {"HKEY_USERS", int(0x80000003)},
    {"STATE_LINK", 0x1},
    {"STATE_HOVER", 0x2},
    {"STATE_ACTIVE", 0x4},
    {"STATE_FOCUS", 0x8},
    {"STATE_VISITED", 0x10},
    {"STATE_CURRENT", 0x20},
    {"STATE_CHECKED", 0x40},
    {"STATE_DISABLED", 0x80},
    {"STATE_READONLY", 0x100},
    {"STATE_EXPANDED", 0x200},
    {"STATE_COLLAPSED", 0x400},
    {"STATE_INCOMPLETE", 0x800},
    {"STATE_ANIMATING", 0x1000},
    {"STATE_FOCUSABLE", 0x2000},
    {"STATE_ANCHOR", 0x4000},
    {"STATE_SYNTHETIC", 0x8000},
    {"STATE_OWNS_POPUP", 0x10000},
    {"STATE_TABFOCUS", 0x20000},
    {"STATE_EMPTY", 0x40000},
    {"STATE_BUSY", 0x80000},
    {"STATE_POPUP", 0x40000000},
    {"STATE_PRESSED", 0x4000000},
    {"SW_SHOWNORMAL", 1},
    {"SW_SHOWMAXIMIZED", 3},
    {"SW_SHOWMINIMIZED", 2},
    {"KESTRA_NONE", 0},
    {"KESTRA_INSTALLED", 1},
    {"KESTRA_RUNNING", 2},
    {"KESTRA_LOGGED_IN", 3},
};

} // namespace

void registerScriptApi(HSQUIRRELVM vm)
{
    for (const Constant& constant : kConstants)
        sqbind::bind_constant(vm, constant.name, constant.value);
    sq_pushroottable(vm);
    for (const Native& native : kNatives)
        sqbind::set_slot(vm, native.name, native.entry);
    sq_pop(vm, 1);
}

} // namespace launcher
