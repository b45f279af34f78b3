// The update and add-on workers: one at a time, each on its own thread, reporting progress and completion to the
// script's closures, which run on the UI thread while the worker waits. The natives run on the UI thread.
#pragma once

#include "prog/_launcher/ftpClient/serverDescription.h"
#include "prog/engine2/bindSquirrel/sqBind.h"

#include <optional>
#include <string>
#include <string_view>

class DataBlock;

namespace launcher {

enum class Worker { UpdateCheck, UpdateDownload, AddonCheck, AddonDownload, Count };

using WorkerBody = void (*)(void* argument);
// Starts the worker when none runs; the body owns the argument. False when a worker runs or no thread starts.
bool startWorker(Worker slot, WorkerBody body, void* argument);
// The worker's last step: its slot becomes free.
void finishWorker(Worker slot);
bool anyWorkerRunning();

// The progress closure that every start replaces, and the report that reaches it in steps of at least 10.
void setProgressClosure(const sqbind::ScriptObject& closure);
void onFtpProgress(int percent);

// At exit: cancels transfers, gives each worker a second, then ends it, and shuts the script machine down.
void stopWorkerThreads();
void releaseWorkerClosures();
void releaseAddonClosures();

// Updates.
// The none closure gets 1 when the description found names a program that cannot be taken, else 0.
void checkUpdates(sqbind::ScriptObject found, sqbind::ScriptObject none, sqbind::ScriptObject progress);
const char* getUpdatesInfo();
void runUpdate(sqbind::ScriptObject progress, sqbind::ScriptObject done);
// At exit without a restart: starts the downloaded update program when its signature is the publisher's.
void startDownloadedUpdate();

// The name of the installed game's update description; `name` keeps its value when the game tells nothing.
void getGameVersion(std::string& name);
// An update description: its first line is the program's file name, what follows the first line break is shown.
struct UpdateDescription {
    std::string fileName;
    std::optional<std::string> text;
};
// Absent: the text holds no line break, so it offers no update. Refused: its first line names no plain file.
enum class UpdateText { Absent, Offered, Refused };
UpdateText parseUpdateDescription(const std::string& text, UpdateDescription& description);

// Add-ons and mods.
void checkAddons(sqbind::ScriptObject progress, sqbind::ScriptObject done);
void runAddonDownload(sqbind::ScriptObject progress, sqbind::ScriptObject done);
void stopAddonDownload();
void deleteAddon();
void createPath(const char* path);
// A name the add-on folders may hold: a plain file name that does not begin with '~', which the folders of a
// replacement under way begin with.
bool isAddonName(std::string_view name);
// At a start: finishes or undoes what a replacement that was killed left in the local add-ons or mods folder.
void tidyAddonFolder(const char* folder);

} // namespace launcher
