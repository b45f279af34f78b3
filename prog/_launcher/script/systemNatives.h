// The script natives for the system: the launcher itself, paths, programs, the registry, message boxes, the
// language, versions, and the Kestra client as the Kestra watch last saw it. They run on the UI thread.
#pragma once

#include <string>

namespace launcher {

// The launcher-wide result of the path, registry, nick and language natives; valid until the next of them.
const char* sharedResult(std::string text);

void exitLauncher();
void restartLauncher();
void sleepFor(int milliseconds);
void debug(const char* text);

const char* makeFullPath(const char* folder, const char* name);
const char* getFolder(const char* path);
const char* getCurDir();
const char* getMyDocuments();
bool fileExists(const char* path);
bool mutexExists(const char* name);
bool windowExists(const char* windowClass, const char* title);
bool shellExecute(const char* file, const char* parameters, const char* folder, int show);
bool executeProcess(const char* program, const char* commandLine, const char* folder, int show);

bool regKeyExists(int hive, const char* key);
const char* getRegString(int hive, const char* key, const char* name, const char* fallback);
int getRegInt(int hive, const char* key, const char* name, int fallback);
bool setRegString(int hive, const char* key, const char* name, const char* value);
bool setRegInt(int hive, const char* key, const char* name, int value);
bool deleteRegValue(int hive, const char* key, const char* name);
bool deleteRegKey(int hive, const char* path);

void infoMessage(const char* text, const char* caption);
void infoMessageUtf(const char* text, const char* caption);
void errorMessage(const char* text, const char* caption);
void errorMessageUtf(const char* text, const char* caption);
bool questMessage(const char* text, const char* caption);
bool questMessageUtf(const char* text, const char* caption);

const char* getDefaultLanguage();
const char* getLocText(const char* key);
const char* getLocTextEx(const char* key, const char* fallback);
void setLanguage(const char* language);
const char* getLanguage();
int compareVersions(const char* first, const char* second);
bool is_launched_from_steam();

bool isKestraInstalled();
void loginKestra();
void forceLoginKestra();
bool isKestraLoggedIn();
const char* getKestraLoggedNick();
// 0 to 3, or kKestraStatusUnknown before the client's first answer.
int getKestraStatus();
void kestraCheckUpdates(const char* gameId, const char* version);

} // namespace launcher
