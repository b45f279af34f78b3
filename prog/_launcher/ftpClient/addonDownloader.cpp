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
        loadServerDescription(copy.c_str(), description);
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

// The folders beside an installed one while it is replaced: the new copy being unpacked, the installed copy while
// the new one takes its place, and an old copy on its way out. Their names begin with '~', which no add-on's may.
constexpr char kUnpacking[] = "~new~";
constexpr char kReplaced[] = "~old~";
constexpr char kLeaving[] = "~del~";

std::string besideAddon(const std::string& name, bool mod, const char* prefix)
{
    return getLocalAddonPath((prefix + name).c_str(), mod);
}

bool moveFolder(const std::string& from, const std::string& to)
{
    return MoveFileExA(from.c_str(), to.c_str(), 0) != 0;
}

// Puts the unpacked folder in the installed one's place and then the description over the installed one, so that
// the add-on is either the old copy with its old description or the new one with the new description.
bool swapInstalled(const std::string& name, bool mod, const std::string& unpacked, const std::string& description)
{
    const std::string folder = getLocalAddonPath(name.c_str(), mod);
    const std::string replaced = besideAddon(name, mod, kReplaced);
    const bool hadFolder = base_path_exists(folder.c_str());
    if (hadFolder && !moveFolder(folder, replaced)) {
        outDebugPrintf("couldn't move %s aside", folder.c_str());
        return false;
    }
    const bool placed = moveFolder(unpacked, folder);
    const std::wstring target = ansiToWide(getLocalAddonBlkPath(name.c_str(), mod));
    if (!placed || !replaceFileWithCopy(ansiToWide(description).c_str(), target.c_str())) {
        outDebugPrintf("couldn't put %s in place", folder.c_str());
        if (placed)
            moveFolder(folder, unpacked);
        if (hadFolder)
            moveFolder(replaced, folder);
        return false;
    }
    if (hadFolder) {
        const std::string leaving = besideAddon(name, mod, kLeaving);
        if (moveFolder(replaced, leaving))
            remove_dir_tree(leaving.c_str());
    }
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
        const std::string unpacked = besideAddon(addon->name, addon->mod, kUnpacking);
        if (!loadServerDescription(description.c_str(), texts)) {
            outDebugPrintf("description of %s does not load; not installed", addon->name.c_str());
            failure = "addons_failed_description";
        } else {
            // What an earlier unpack left is no one's.
            remove_dir_tree(unpacked.c_str());
            if (!unzipToFolder(archive.c_str(), unpacked.c_str(), [] { return FtpClient::cancelPending(); })) {
                outDebugPrintf("couldn't unzip file %s to %s", archive.c_str(), folder.c_str());
                failure = "addons_failed_unpack";
            } else if (swapInstalled(addon->name, addon->mod, unpacked, description)) {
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

void tidyAddonFolder(const char* folder, bool mod)
{
    // A start after a kill: an unpack that did not finish and an old copy on its way out go; an installed copy that
    // was moved aside comes back, since its description was never replaced.
    FindData find;
    std::vector<std::string> names;
    if (base_find_first(combine_path(folder, "~*"), FIND_WITH_FOLDERS, find)) {
        do
            if (find.attributes & FIND_ATTR_FOLDER)
                names.emplace_back(find.name);
        while (base_find_next(find));
        base_find_close(find);
    }
    for (const std::string& name : names) {
        const std::string path = combine_path(folder, name.c_str()).str();
        if (name.rfind(kReplaced, 0) == 0) {
            const std::string installed = getLocalAddonPath(name.substr(sizeof kReplaced - 1).c_str(), mod);
            if (base_path_exists(installed.c_str()))
                remove_dir_tree(installed.c_str());
            moveFolder(path, installed);
        } else if (name.rfind(kUnpacking, 0) == 0 || name.rfind(kLeaving, 0) == 0) {
            remove_dir_tree(path.c_str());
        }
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
