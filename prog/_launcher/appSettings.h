// The launcher's settings from "settings.blk" of its data, its language, and the flags of its run. Filled once on
// the UI thread at start-up and read until exit.
#pragma once

#include <string>

class FileManager;

namespace launcher {

struct AppSettings {
    // Client size of the start window; the unset value lets Windows choose (it is CW_USEDEFAULT).
    int width = int(0x80000000);
    int height = int(0x80000000);
    std::string caption; // UTF-8: the title, and the key of the one-window rule
    std::string icon;    // an icon file on disk; empty for the program's "AppIcon"
    bool localized = false;
    std::string regKey = "Software\\Corvane\\Harrow";
    // Whose signature a downloaded update program must carry before it is started.
    std::string updatePublisher;
};

AppSettings& appSettings();

// Reads the settings and the language, loads the texts and starts the script; false when any of it fails.
bool initApplication(FileManager& files);
// The language of the texts: the registry's choice under regKey (user, then machine), else localization.blk's.
const char* getCurrentLanguage(const char* regKey);
void setLauncherLanguage(const char* language);
// Restores and brings forward a launcher window with the caption; true when there was one.
bool activateRunningCopy(const std::string& caption);

// The one launcher of the session: taken before anything else at start. False when another launcher holds it, and
// then that launcher's window, once it has one (waiting a little for it), is restored and brought forward.
// `restarting` takes it whatever the launcher that asked for the restart still holds.
bool takeSingleInstance(bool restarting);
// Tells the user that the launcher's data (the package, or the folder named on the command line) is damaged and that
// the game should be reinstalled.
void reportDamagedData(const FileManager& files);

// Set by the script; the main loop then ends and the launcher starts itself again.
extern bool restartRequested;

} // namespace launcher
