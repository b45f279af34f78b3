// Add-ons and mods from the server: a description file "NAME.blk" and an archive "NAME.zip" each, unpacked into the
// folder NAME beside the description in the local add-ons or mods folder.
#include <windows.h>

#include "platform/win/replace_file.h"
#include "prog/_launcher/appWnd/guiTasks.h"
#include "prog/_launcher/appWnd/scriptBehavior.h"
#include "prog/_launcher/debugOut.h"
#include "prog/_launcher/ftpClient/fileNames.h"
#include "prog/_launcher/ftpClient/ftpClient.h"
#include "prog/_launcher/ftpClient/unzip.h"
#include "prog/_launcher/ftpClient/workers.h"
#include "prog/_launcher/script/addonLists.h"
#include "prog/_launcher/script/scriptHost.h"
#include "prog/_launcher/textConv.h"
#include "prog/velkaInclude/ioSys/vel_dataBlock.h"
#include "prog/velkaInclude/ioSys/vel_fileIo.h"
#include "prog/velkaInclude/ioSys/vel_memIo.h"
#include "prog/velkaInclude/util/vel_fileUtils.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

namespace launcher {

namespace {

sqbind::ScriptObject g_checkDone, g_downloadDone;
// The player stopped the running download.
std::atomic<bool> g_stopped{false};

struct Download {
    std::string name;
    bool mod;
};

struct NameLess {
    bool operator()(const std::string& a, const std::string& b) const { return _stricmp(a.c_str(), b.c_str()) < 0; }
};

void scanFtpAddons(const std::string& serverFolder, const std::string& localFolder, bool mod)
{
    createPath(localFolder.c_str());
    std::set<std::string, NameLess> local;
    FindData find;
    if (base_find_first(combine_path(localFolder.c_str(), "*.blk"), 0, find)) {
        do
            local.insert(find.name);
        while (base_find_next(find));
        base_find_close(find);
    }
    const FtpAccount& account = ftpAccount();
    std::vector<FtpClient::FileInfo> listed;
    {
        FtpClient client;
        if (!client.connect(account.host.c_str(), account.user.c_str(), account.password.c_str())) {
            outDebugPrintf("couldn't connect to %s", account.host.c_str());
            return;
        }
        if (serverFolder.empty() || client.setCurrentDir(serverFolder.c_str()))
            client.listDir(listed, nullptr);
    }
    for (const FtpClient::FileInfo& file : listed) {
        const String name = get_file_name_no_ext(file.name.c_str());
        const char* extension = get_file_ext(file.name.c_str());
        // A name that is empty, only dots or not plain would name the folder above, or another one.
        if (!extension || _stricmp(extension, "blk") != 0 || !isAddonName(name.str()) || local.count(file.name))
            continue;
        std::string copy;
        if (!ftpDownloadToTemp(serverFolder.c_str(), file.name.c_str(), copy, onFtpProgress))
            continue;
        DataBlock description(mem_temp);
        const bool loaded = loadServerDescription(copy.c_str(), description);
        base_erase_file(copy.c_str());
        // One that does not load offers nothing a download could install.
        if (!loaded) {
            outDebugPrintf("description %s does not load; not offered", file.name.c_str());
            continue;
        }
        addToAddonLists(name.str(), addonTextsOf(description), mod, false);
    }
}

void addonCheckWorker(void*)
{
    disableAddonControls(1);
    scanFtpAddons(getFtpAddonsFolder(), getAddonsFolder(), false);
    scanFtpAddons(getFtpModsFolder(), getModsFolder(), true);
    runCallbackFunc(g_checkDone);
    enableAddonControls();
    finishWorker(Worker::AddonCheck);
}

bool downloadAddonFiles(const Download& addon, std::string& archive, std::string& description)
{
    const std::string descriptions = addon.mod ? getFtpModsFolder() : getFtpAddonsFolder();
    const std::string archives = addon.mod ? getFtpModFilesFolder() : getFtpAddonFilesFolder();
    return ftpDownloadToTemp(descriptions.c_str(), (addon.name + ".blk").c_str(), description, onFtpProgress) &&
           ftpDownloadToTemp(archives.c_str(), (addon.name + ".zip").c_str(), archive, onFtpProgress);
}

// What lies beside an installed add-on while it is replaced: the new copy being unpacked and its description, the
// installed copy and its description moved aside, and an old copy on its way out. Their names begin with '~', which
// no add-on's may.
constexpr char kUnpacking[] = "~new~";
constexpr char kReplaced[] = "~old~";
constexpr char kLeaving[] = "~del~";
constexpr char kBlk[] = ".blk";

bool isFolder(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool isFile(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool moveAside(const std::string& from, const std::string& to)
{
    return MoveFileExA(from.c_str(), to.c_str(), 0) != 0;
}

// The paths of one add-on's copies in its local folder.
struct AddonPaths {
    std::string folder, blk, unpacked, unpackedBlk, replaced, replacedBlk, leaving;

    AddonPaths(const char* localFolder, const std::string& name)
    {
        const auto at = [&](const char* prefix, const char* suffix) -> std::string {
            return combine_path(localFolder, (prefix + name + suffix).c_str()).str();
        };
        folder = at("", "");
        blk = at("", kBlk);
        unpacked = at(kUnpacking, "");
        unpackedBlk = at(kUnpacking, kBlk);
        replaced = at(kReplaced, "");
        replacedBlk = at(kReplaced, kBlk);
        leaving = at(kLeaving, "");
    }
};

// Through "~del~NAME", so that a removal cut short leaves nothing under a name that counts.
void removeFolder(const std::string& folder, const std::string& leaving)
{
    if (!isFolder(folder))
        return;
    if (isFolder(leaving))
        remove_dir_tree(leaving.c_str());
    remove_dir_tree(moveAside(folder, leaving) ? leaving.c_str() : folder.c_str());
}

// Puts the old copy and its description back where they were, once the new copy is out of the way.
bool undoSwap(const AddonPaths& paths)
{
    if (isFolder(paths.replaced) && (isFolder(paths.folder) || !moveAside(paths.replaced, paths.folder)))
        return false;
    if (isFile(paths.replacedBlk) && !moveAside(paths.replacedBlk, paths.blk))
        return false;
    base_erase_file(paths.unpackedBlk.c_str());
    return true;
}

// Puts the unpacked folder in the installed one's place. The new description waits beside as "~new~NAME.blk" and
// its rename into place is the one step that makes the new copy installed, so that a start after a kill at any
// moment finds either the old copy with its old description or the new one with the new description.
bool swapInstalled(const std::string& name, bool mod, const std::string& description)
{
    const std::string local = mod ? getModsFolder() : getAddonsFolder();
    const AddonPaths paths(local.c_str(), name);
    if (!replaceFileWithCopy(ansiToWide(description).c_str(), ansiToWide(paths.unpackedBlk).c_str())) {
        outDebugPrintf("couldn't write the description of %s", name.c_str());
        return false;
    }
    const bool hadBlk = isFile(paths.blk), hadFolder = isFolder(paths.folder);
    bool placed = false;
    if ((!hadBlk || moveAside(paths.blk, paths.replacedBlk)) && (!hadFolder || moveAside(paths.folder, paths.replaced)))
        placed = moveAside(paths.unpacked, paths.folder) &&
                 MoveFileExA(paths.unpackedBlk.c_str(), paths.blk.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    if (!placed) {
        outDebugPrintf("couldn't put %s in place", paths.folder.c_str());
        if (!isFolder(paths.unpacked) && isFolder(paths.folder))
            moveAside(paths.folder, paths.unpacked);
        undoSwap(paths);
        return false;
    }
    removeFolder(paths.replaced, paths.leaving);
    base_erase_file(paths.replacedBlk.c_str());
    return true;
}

void addonDownloadWorker(void* argument)
{
    const std::unique_ptr<Download> addon(static_cast<Download*>(argument));
    showStopButton(addon->name);
    disableAddonControls(0, addon->name);
    const std::string blk = getLocalAddonBlkPath(addon->name.c_str(), addon->mod);
    const std::string folder = getLocalAddonPath(addon->name.c_str(), addon->mod);
    const bool installedBefore = base_file_exists(blk.c_str());
    bool installed = false;
    // The text key of what failed, for the entry to show.
    const char* failure = "addons_failed_download";
    std::string archive, description;
    if (downloadAddonFiles(*addon, archive, description)) {
        DataBlock texts(mem_temp);
        const std::string local = addon->mod ? getModsFolder() : getAddonsFolder();
        const std::string unpacked = AddonPaths(local.c_str(), addon->name).unpacked;
        if (!loadServerDescription(description.c_str(), texts)) {
            outDebugPrintf("description of %s does not load; not installed", addon->name.c_str());
            failure = "addons_failed_description";
        } else {
            // What an earlier unpack left is no one's.
            remove_dir_tree(unpacked.c_str());
            if (!unzipToFolder(archive.c_str(), unpacked.c_str(), [] { return FtpClient::cancelPending(); })) {
                outDebugPrintf("couldn't unzip file %s to %s", archive.c_str(), folder.c_str());
                failure = "addons_failed_unpack";
            } else if (swapInstalled(addon->name, addon->mod, description)) {
                installed = true;
            } else {
                failure = "addons_failed_install";
            }
            remove_dir_tree(unpacked.c_str());
        }
        if (installed)
            addToAddonLists(addon->name, addonTextsOf(texts), addon->mod, true);
    }
    // What this download brought into the temporary folder goes, whatever the outcome.
    for (const std::string& temporary : {archive, description})
        if (!temporary.empty())
            base_erase_file(temporary.c_str());
    if (!installed) {
        // An earlier installation stays as it was, and is listed so; the entry says what failed unless the player
        // stopped it.
        restoreDownloadButton(addon->name, !installedBefore);
        if (installedBefore)
            listInstalledAddon(addon->name, addon->mod);
        if (!g_stopped.load())
            showAddonFailure(addon->name, failure);
    }
    runCallbackFunc(g_downloadDone);
    enableAddonControls();
    finishWorker(Worker::AddonDownload);
}

// The name and mod flag of the add-on button clicked last, when its name is one the folders may hold.
std::optional<ClickedAddon> clickedAddon(const char* prefix)
{
    std::optional<ClickedAddon> clicked = getClickedAddonName(prefix);
    if (clicked && !isAddonName(clicked->name))
        return std::nullopt;
    return clicked;
}

} // namespace

void checkAddons(sqbind::ScriptObject progress, sqbind::ScriptObject done)
{
    if (!startWorker(Worker::AddonCheck, addonCheckWorker, nullptr))
        return;
    g_checkDone = done;
    setProgressClosure(progress);
}

void runAddonDownload(sqbind::ScriptObject progress, sqbind::ScriptObject done)
{
    const std::optional<ClickedAddon> clicked = clickedAddon(entryId("addon_load_", "").c_str());
    if (!clicked)
        return;
    auto* addon = new Download{clicked->name, clicked->mod};
    g_stopped.store(false);
    if (!startWorker(Worker::AddonDownload, addonDownloadWorker, addon)) {
        delete addon;
        return;
    }
    g_downloadDone = done;
    setProgressClosure(progress);
}

void stopAddonDownload()
{
    const std::optional<ClickedAddon> clicked = clickedAddon(entryId("stop_addon_load_", "").c_str());
    if (!clicked)
        return;
    // The worker removes what its download made, and keeps an earlier installation.
    g_stopped.store(true);
    FtpClient::cancel();
    restoreDownloadButton(clicked->name,
                          !base_file_exists(getLocalAddonBlkPath(clicked->name.c_str(), clicked->mod).c_str()));
}

void deleteAddon()
{
    const std::optional<ClickedAddon> clicked = clickedAddon(entryId("addon_del_", "").c_str());
    if (!clicked)
        return;
    // The description goes only once the folder is gone, so that a folder that stays is still listed and can be
    // deleted again.
    const std::string folder = getLocalAddonPath(clicked->name.c_str(), clicked->mod);
    if (base_path_exists(folder.c_str()) && !remove_dir_tree(folder.c_str())) {
        outDebugPrintf("couldn't delete folder %s", folder.c_str());
        return;
    }
    const std::string blk = getLocalAddonBlkPath(clicked->name.c_str(), clicked->mod);
    if (base_file_exists(blk.c_str()) && !base_erase_file(blk.c_str())) {
        outDebugPrintf("couldn't delete file %s", blk.c_str());
        return;
    }
    removeAddonEntries(clicked->name);
}

void tidyAddonFolder(const char* folder)
{
    // A start after a kill. While "~new~NAME.blk" is there the new copy was never installed: it goes, and the old copy
    // and its description come back. Once it is gone the new copy is installed, and what is left of the old goes.
    std::set<std::string, NameLess> names;
    FindData find;
    if (base_find_first(combine_path(folder, "~*"), FIND_WITH_FOLDERS, find)) {
        do
            for (const char* prefix : {kUnpacking, kReplaced, kLeaving}) {
                std::string name = find.name;
                if (name.rfind(prefix, 0) != 0)
                    continue;
                name.erase(0, strlen(prefix));
                const size_t extension = name.size() >= strlen(kBlk) ? name.size() - strlen(kBlk) : 0;
                if (!(find.attributes & FIND_ATTR_FOLDER) && _stricmp(name.c_str() + extension, kBlk) == 0)
                    name.erase(extension);
                if (isAddonName(name))
                    names.insert(name);
            }
        while (base_find_next(find));
        base_find_close(find);
    }
    for (const std::string& name : names) {
        const AddonPaths paths(folder, name);
        if (isFile(paths.unpackedBlk)) {
            // Once the unpacked folder has moved into place, the folder there is the new copy.
            if (!isFolder(paths.unpacked))
                removeFolder(paths.folder, paths.leaving);
            removeFolder(paths.unpacked, paths.leaving);
            undoSwap(paths);
            continue;
        }
        removeFolder(paths.unpacked, paths.leaving);
        if (isFolder(paths.replaced) && !isFolder(paths.folder))
            moveAside(paths.replaced, paths.folder);
        removeFolder(paths.replaced, paths.leaving);
        if (isFile(paths.replacedBlk) && !isFile(paths.blk))
            moveAside(paths.replacedBlk, paths.blk);
        base_erase_file(paths.replacedBlk.c_str());
        if (isFolder(paths.leaving))
            remove_dir_tree(paths.leaving.c_str());
    }
}

bool isAddonName(std::string_view name)
{
    return isPlainFileName(name) && name.front() != '~';
}

void createPath(const char* path)
{
    if (!path || !*path)
        return;
    std::string text = path;
    for (char& c : text)
        if (c == '/')
            c = '\\';
    // Past the root: "C:\", "\\server\share\", "\" or nothing for a relative path.
    size_t start = 0;
    if (text.size() >= 2 && text[1] == ':')
        start = text.size() > 2 && text[2] == '\\' ? 3 : 2;
    else if (text.rfind("\\\\", 0) == 0) {
        const size_t share = text.find('\\', 2);
        start = share == std::string::npos ? text.size() : text.find('\\', share + 1);
        start = start == std::string::npos ? text.size() : start + 1;
    } else if (text[0] == '\\')
        start = 1;
    for (size_t i = start; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\\')
            continue;
        const std::string prefix = text.substr(0, i);
        if (prefix.size() > start && !base_path_exists(prefix.c_str()))
            CreateDirectoryA(prefix.c_str(), nullptr);
    }
}

void releaseAddonClosures()
{
    g_checkDone.reset();
    g_downloadDone.reset();
}

} // namespace launcher
