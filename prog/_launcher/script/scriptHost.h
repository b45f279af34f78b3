// The launcher's one script machine: "script.nut" from the data, the natives and the "DataBlock" class, calls of
// named script functions and of the closures the script registered, and the configuration getters that the
// script's closures supply. The machine belongs to the UI thread; a call from a worker is handed to it and waits.
#pragma once

#include "prog/engine2/bindSquirrel/sqBind.h"

#include <string>

class FileManager;

namespace launcher {

bool init_script(FileManager* fm);
// Releases every registered closure and closes the machine; no script code runs afterwards.
void shutdown_script();
HSQUIRRELVM scriptVm();

// Calls a root-table function by name without arguments; `result`, when given, gets the result by the script's
// truth rules. False for an empty name, a missing function when that is reported, and a script error.
bool callScriptFunction(const char* name, bool* result = nullptr, bool reportMissing = true);
// Calls a registered closure with the root table as `this`, without an argument or with one integer.
void runCallbackFunc(const sqbind::ScriptObject& closure);
void runCallbackFunc(const sqbind::ScriptObject& closure, int value);
// The string the closure returns, or "".
std::string getScriptString(const sqbind::ScriptObject& closure);

// The configuration the script supplies. Each answer is kept once it is not empty.
std::string getGameExePath();
std::string getAddonsFolder();
std::string getModsFolder();
std::string getAddonCheckControlId();
std::string getUpdateCheckControlId();
std::string getUpdateRunControlId();
std::string getUpdateInfoFolder();
std::string getUpdateInfoFallbackFolder();
std::string getFtpAddonsFolder();
std::string getFtpModsFolder();
std::string getUpdateFilesFolder();
std::string getFtpAddonFilesFolder();
std::string getFtpModFilesFolder();
std::string getDownloadButtonText();
std::string getInstalledButtonText();
std::string getDeleteButtonText();
std::string getStopButtonText();

// The add-on's folder, and its description file, in the local add-ons or mods folder.
std::string getLocalAddonPath(const char* name, bool mod);
std::string getLocalAddonBlkPath(const char* name, bool mod);

// Natives.
void includeScript(const char* path);
void registerCallbacks(sqbind::ScriptObject unused, sqbind::ScriptObject gameExe, sqbind::ScriptObject addons,
                       sqbind::ScriptObject mods, sqbind::ScriptObject addonCheckControl,
                       sqbind::ScriptObject updateCheckControl, sqbind::ScriptObject updateRunControl);
void registerFtpCallbacks(sqbind::ScriptObject host, sqbind::ScriptObject user, sqbind::ScriptObject password);
void registerFtpCallbacks2(sqbind::ScriptObject infoFolder, sqbind::ScriptObject infoFallbackFolder,
                           sqbind::ScriptObject addonsFolder, sqbind::ScriptObject modsFolder,
                           sqbind::ScriptObject filesFolder, sqbind::ScriptObject addonFilesFolder,
                           sqbind::ScriptObject modFilesFolder);
void registerContentCallbacks(sqbind::ScriptObject download, sqbind::ScriptObject installed,
                              sqbind::ScriptObject remove, sqbind::ScriptObject stop);

} // namespace launcher
