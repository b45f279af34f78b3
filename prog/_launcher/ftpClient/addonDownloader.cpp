// Add-ons and mods from the server: a description file "NAME.blk" and an archive "NAME.zip" each, unpacked into the
// folder NAME beside the description in the local add-ons or mods folder.
#include <windows.h>

#include "prog/_launcher/appWnd/guiTasks.h"
#include "prog/_launcher/appWnd/scriptBehavior.h"
#include "prog/_launcher/debugOut.h"
#include "prog/_launcher/ftpClient/fileNames.h"
#include "prog/_launcher/ftpClient/ftpClient.h"
#include "prog/_launcher/ftpClient/unzip.h"
#include "prog/_launcher/ftpClient/workers.h"
#include "prog/_launcher/script/addonLists.h"
#include "prog/_launcher/script/scriptHost.h"
#include "prog/velkaInclude/ioSys/vel_dataBlock.h"
#include "prog/velkaInclude/ioSys/vel_fileIo.h"
#include "prog/velkaInclude/ioSys/vel_memIo.h"
#include "prog/velkaInclude/util/vel_fileUtils.h"

#include <cctype>
#include <memory>
#include <set>
#include <vector>

namespace launcher {

namespace {

sqbind::ScriptObject g_checkDone, g_downloadDone;

struct Download {
    std::string name;
    bool mod;
};

struct NameLess {
    bool operator()(const std::string& a, const std::string& b) const { return _stricmp(a.c_str(), b.c_str()) < 0; }
};

// An "include" directive: the name as a statement of its own, not the name of a parameter or a block.
bool hasIncludeDirective(const char* text, size_t size)
{
    size_t i = 0;
    while (i < size) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            for (++i; i < size && text[i] != c; ++i)
                if (text[i] == '\\')
                    ++i;
            ++i;
        } else if (c == '/' && i + 1 < size && text[i + 1] == '/') {
            while (i < size && text[i] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < size && text[i + 1] == '*') {
            for (i += 2; i + 1 < size && !(text[i] == '*' && text[i + 1] == '/'); ++i) {
            }
            i += 2;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '@') {
            const size_t start = i;
            while (i < size && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_' || text[i] == '@' ||
                                text[i] == ':' || text[i] == '.'))
                ++i;
            if (i - start == 7 && _strnicmp(text + start, "include", 7) == 0)
                return true;
        } else {
            ++i;
        }
    }
    return false;
}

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
        if (!extension || _stricmp(extension, "blk") != 0 || !isPlainFileName(name.str()) || local.count(file.name))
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

void addonDownloadWorker(void* argument)
{
    const std::unique_ptr<Download> addon(static_cast<Download*>(argument));
    showStopButton(addon->name);
    disableAddonControls(0, addon->name);
    const std::string blk = getLocalAddonBlkPath(addon->name.c_str(), addon->mod);
    const std::string folder = getLocalAddonPath(addon->name.c_str(), addon->mod);
    const bool installedBefore = base_file_exists(blk.c_str()) && base_path_exists(folder.c_str());
    const bool folderBefore = base_path_exists(folder.c_str());
    bool installed = false;
    std::string archive, description;
    if (downloadAddonFiles(*addon, archive, description)) {
        createPath(folder.c_str());
        if (unzipToFolder(archive.c_str(), folder.c_str())) {
            base_erase_file(archive.c_str());
            DataBlock texts(mem_temp);
            loadServerDescription(description.c_str(), texts);
            // Listed as installed only once its description is in place.
            if (copy_file(description.c_str(), blk.c_str(), true)) {
                addToAddonLists(addon->name, addonTextsOf(texts), addon->mod, true);
                installed = true;
            }
            base_erase_file(description.c_str());
        } else {
            outDebugPrintf("couldn't unzip file %s to %s", archive.c_str(), folder.c_str());
        }
    }
    if (!installed) {
        // What this download made goes; an earlier installation stays as it was.
        if (!folderBefore && base_path_exists(folder.c_str()))
            remove_dir_tree(folder.c_str());
        restoreDownloadButton(addon->name);
        if (installedBefore) {
            DataBlock texts(mem_temp);
            texts.load(blk.c_str());
            addToAddonLists(addon->name, addonTextsOf(texts), addon->mod, true);
        }
    }
    runCallbackFunc(g_downloadDone);
    enableAddonControls();
    finishWorker(Worker::AddonDownload);
}

// The name and mod flag of the add-on button clicked last, when its name is one the folders may hold.
std::optional<ClickedAddon> clickedAddon(const char* prefix)
{
    std::optional<ClickedAddon> clicked = getClickedAddonName(prefix);
    if (clicked && !isPlainFileName(clicked->name))
        return std::nullopt;
    return clicked;
}

} // namespace

bool loadServerDescription(const char* path, DataBlock& description)
{
    Tab<char> bytes(mem_temp);
    if (!read_whole_file(path, bytes))
        return false;
    // A description from the server must not make the launcher read its own files.
    if (hasIncludeDirective(bytes.ptr(), size_t(bytes.count()))) {
        outDebugPrintf("description %s includes other files; not loaded", path);
        return false;
    }
    MemGeneralLoadCB stream(bytes.ptr(), bytes.count());
    return description.loadFromStream(stream, path);
}

void checkAddons(sqbind::ScriptObject progress, sqbind::ScriptObject done)
{
    if (!startWorker(Worker::AddonCheck, addonCheckWorker, nullptr))
        return;
    g_checkDone = done;
    setProgressClosure(progress);
}

void runAddonDownload(sqbind::ScriptObject progress, sqbind::ScriptObject done)
{
    const std::optional<ClickedAddon> clicked = clickedAddon("addon_load_");
    if (!clicked)
        return;
    auto* addon = new Download{clicked->name, clicked->mod};
    if (!startWorker(Worker::AddonDownload, addonDownloadWorker, addon)) {
        delete addon;
        return;
    }
    g_downloadDone = done;
    setProgressClosure(progress);
}

void stopAddonDownload()
{
    const std::optional<ClickedAddon> clicked = clickedAddon("stop_addon_load_");
    if (!clicked)
        return;
    // The worker removes what its download made, and keeps an earlier installation.
    FtpClient::cancel();
    restoreDownloadButton(clicked->name);
}

void deleteAddon()
{
    const std::optional<ClickedAddon> clicked = clickedAddon("addon_del_");
    if (!clicked)
        return;
    base_erase_file(getLocalAddonBlkPath(clicked->name.c_str(), clicked->mod).c_str());
    remove_dir_tree(getLocalAddonPath(clicked->name.c_str(), clicked->mod).c_str());
    removeAddonEntries(clicked->name);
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
