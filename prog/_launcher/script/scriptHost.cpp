#include "prog/_launcher/script/scriptHost.h"

#include <sqstdaux.h>

#include "prog/_launcher/appWnd/guiTasks.h"
#include "prog/_launcher/debugOut.h"
#include "prog/_launcher/fileManager.h"
#include "prog/_launcher/ftpClient/workers.h"
#include "prog/_launcher/script/scriptApi.h"
#include "prog/engine2/bindSquirrel/sqBindDataBlock.h"
#include "prog/velkaInclude/kernel/vel_debug.h"
#include "prog/velkaInclude/util/vel_fileUtils.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace launcher {

namespace {

using sqbind::ScriptObject;

enum Slot {
    kUnused,
    kGameExe,
    kAddons,
    kMods,
    kAddonCheckControl,
    kUpdateCheckControl,
    kUpdateRunControl,
    kFtpHost,
    kFtpUser,
    kFtpPassword,
    kUpdateInfoFolder,
    kUpdateInfoFallbackFolder,
    kFtpAddonsFolder,
    kFtpModsFolder,
    kUpdateFilesFolder,
    kFtpAddonFilesFolder,
    kFtpModFilesFolder,
    kDownloadButton,
    kInstalledButton,
    kDeleteButton,
    kStopButton,
    kSlots,
};

HSQUIRRELVM g_vm = nullptr;
FileManager* g_files = nullptr;
ScriptObject g_slots[kSlots];
std::string g_cache[kSlots];

void scriptPrint(HSQUIRRELVM, const SQChar* format, ...)
{
    va_list args;
    va_start(args, format);
    char line[2048];
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    outDebugText(line);
}

// The VM's error handlers have printed the error where it arose, a run-time one with the call stack and locals
// while they still stood; this line says what failed, with the error's own text. The stack is not printed again here:
// after the call it is the caller's, not the failed one's.
void reportError(const char* text)
{
    outDebugPrintf("Squirrel error %s", text);
}

// The text of the error the VM holds last.
std::string lastErrorText()
{
    sq_getlasterror(g_vm);
    const SQChar* text = nullptr;
    std::string error = SQ_SUCCEEDED(sq_getstring(g_vm, -1, &text)) && text ? text : "";
    sq_pop(g_vm, 1);
    return error;
}

// Compiles the bytes as one buffer and runs them once; false only when they do not compile.
bool compileAndRun(MemGeneralLoadCB& file)
{
    std::vector<char> text(reinterpret_cast<const char*>(file.data()),
                           reinterpret_cast<const char*>(file.data()) + file.size());
    text.push_back('\0');
    const SQInteger top = sq_gettop(g_vm);
    if (SQ_FAILED(sq_compilebuffer(g_vm, text.data(), SQInteger(file.size()), "", SQTrue))) {
        reportError(lastErrorText().c_str());
        sq_settop(g_vm, top);
        return false;
    }
    sq_pushroottable(g_vm);
    sq_call(g_vm, 1, SQFalse, SQTrue);
    sq_settop(g_vm, top);
    return true;
}

bool callClosure(const ScriptObject& closure, const int* argument, ScriptObject* result)
{
    if (!g_vm || closure.isNull())
        return false;
    const SQInteger top = sq_gettop(g_vm);
    closure.push(g_vm);
    sq_pushroottable(g_vm);
    if (argument)
        sq_pushinteger(g_vm, *argument);
    const bool ok = SQ_SUCCEEDED(sq_call(g_vm, argument ? 2 : 1, result ? SQTrue : SQFalse, SQTrue));
    if (ok && result)
        *result = ScriptObject(g_vm, -1);
    sq_settop(g_vm, top);
    return ok;
}

std::string cached(Slot slot)
{
    if (g_cache[slot].empty())
        g_cache[slot] = getScriptString(g_slots[slot]);
    return g_cache[slot];
}

void store(Slot first, std::initializer_list<ScriptObject> closures)
{
    int slot = first;
    for (const ScriptObject& closure : closures)
        g_slots[slot++] = closure;
}

} // namespace

HSQUIRRELVM scriptVm()
{
    return g_vm;
}

bool init_script(FileManager* fm)
{
    VEL_ASSERT(fm);
    g_files = fm;
    MemGeneralLoadCB* script = fm->getFile("script.nut");
    if (!script)
        return false;
    g_vm = sqbind::open_vm(scriptPrint, scriptPrint);
    registerScriptApi(g_vm);
    register_datablock_class(g_vm);
    if (!compileAndRun(*script))
        return false;
    return true;
}

void shutdown_script()
{
    for (ScriptObject& slot : g_slots)
        slot.reset();
    releaseWorkerClosures();
    sqbind::close_vm(g_vm);
    g_vm = nullptr;
}

void includeScript(const char* path)
{
    VEL_ASSERT(g_files);
    if (MemGeneralLoadCB* file = g_files->getFile(path))
        compileAndRun(*file);
}

bool callScriptFunction(const char* name, bool* result, bool reportMissing)
{
    if (!name || !*name)
        return false;
    if (!onUiThread()) {
        bool ok = false;
        runOnUiThread([&] { ok = callScriptFunction(name, result, reportMissing); });
        return ok;
    }
    if (!g_vm)
        return false;
    const SQInteger top = sq_gettop(g_vm);
    sq_pushroottable(g_vm);
    sq_pushstring(g_vm, name, -1);
    const bool found = SQ_SUCCEEDED(sq_get(g_vm, -2)) && sq_gettype(g_vm, -1) != OT_NULL;
    if (!found) {
        sq_settop(g_vm, top);
        if (!reportMissing)
            return true;
        outDebugPrintf("Squirrel function \"%s\" not found", name);
        return false;
    }
    sq_pushroottable(g_vm);
    const bool ok = SQ_SUCCEEDED(sq_call(g_vm, 1, result ? SQTrue : SQFalse, SQTrue));
    if (ok && result) {
        SQBool truth = SQFalse;
        sq_tobool(g_vm, -1, &truth);
        *result = truth != SQFalse;
    }
    sq_settop(g_vm, top);
    if (!ok)
        reportError("SquirrelFunction<> call failed");
    return ok;
}

void runCallbackFunc(const ScriptObject& closure)
{
    runOnUiThread([&] {
        if (!closure.isNull() && !callClosure(closure, nullptr, nullptr))
            outDebugPrintf("runCallbackFunc() faield");
    });
}

void runCallbackFunc(const ScriptObject& closure, int value)
{
    runOnUiThread([&] {
        if (!closure.isNull() && !callClosure(closure, &value, nullptr))
            outDebugPrintf("runCallbackFunc(int) faield");
    });
}

std::string getScriptString(const ScriptObject& closure)
{
    std::string text;
    runOnUiThread([&] {
        ScriptObject result;
        if (!callClosure(closure, nullptr, &result) || result.type() != OT_STRING)
            return;
        const SQChar* value = nullptr;
        result.push(g_vm);
        if (SQ_SUCCEEDED(sq_getstring(g_vm, -1, &value)) && value)
            text = value;
        sq_pop(g_vm, 1);
    });
    return text;
}

std::string getGameExePath()
{
    return cached(kGameExe);
}
std::string getAddonsFolder()
{
    return cached(kAddons);
}
std::string getModsFolder()
{
    return cached(kMods);
}
std::string getAddonCheckControlId()
{
    return cached(kAddonCheckControl);
}
std::string getUpdateCheckControlId()
{
    return cached(kUpdateCheckControl);
}
std::string getUpdateRunControlId()
{
    return cached(kUpdateRunControl);
}
std::string getUpdateInfoFolder()
{
    return cached(kUpdateInfoFolder);
}
std::string getUpdateInfoFallbackFolder()
{
    return cached(kUpdateInfoFallbackFolder);
}
std::string getFtpAddonsFolder()
{
    return cached(kFtpAddonsFolder);
}
std::string getFtpModsFolder()
{
    return cached(kFtpModsFolder);
}
std::string getUpdateFilesFolder()
{
    return cached(kUpdateFilesFolder);
}
std::string getFtpAddonFilesFolder()
{
    return cached(kFtpAddonFilesFolder);
}
std::string getFtpModFilesFolder()
{
    return cached(kFtpModFilesFolder);
}
std::string getDownloadButtonText()
{
    return cached(kDownloadButton);
}
std::string getInstalledButtonText()
{
    return cached(kInstalledButton);
}
std::string getDeleteButtonText()
{
    return cached(kDeleteButton);
}
std::string getStopButtonText()
{
    return cached(kStopButton);
}

std::string getLocalAddonPath(const char* name, bool mod)
{
    return combine_path((mod ? getModsFolder() : getAddonsFolder()).c_str(), name).str();
}

std::string getLocalAddonBlkPath(const char* name, bool mod)
{
    return getLocalAddonPath((std::string(name) + ".blk").c_str(), mod);
}

void registerCallbacks(ScriptObject unused, ScriptObject gameExe, ScriptObject addons, ScriptObject mods,
                       ScriptObject addonCheckControl, ScriptObject updateCheckControl, ScriptObject updateRunControl)
{
    store(kUnused, {unused, gameExe, addons, mods, addonCheckControl, updateCheckControl, updateRunControl});
}

void registerFtpCallbacks(ScriptObject host, ScriptObject user, ScriptObject password)
{
    // Kept for scripts that still register them; the account comes from the launcher's own file.
    store(kFtpHost, {host, user, password});
}

void registerFtpCallbacks2(ScriptObject infoFolder, ScriptObject infoFallbackFolder, ScriptObject addonsFolder,
                           ScriptObject modsFolder, ScriptObject filesFolder, ScriptObject addonFilesFolder,
                           ScriptObject modFilesFolder)
{
    store(kUpdateInfoFolder,
          {infoFolder, infoFallbackFolder, addonsFolder, modsFolder, filesFolder, addonFilesFolder, modFilesFolder});
}

void registerContentCallbacks(ScriptObject download, ScriptObject installed, ScriptObject remove, ScriptObject stop)
{
    store(kDownloadButton, {download, installed, remove, stop});
}

} // namespace launcher
