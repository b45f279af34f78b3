// The uninstaller's removal of every user's saved games, after the player's Yes.
#include <windows.h>

#include <shlobj.h>

#include "platform/win/handles.h"
#include "prog/_launcher/debugOut.h"
#include "prog/_launcher/gameExplorer/gameExplorer.h"
#include "prog/_launcher/localizedText.h"
#include "prog/_launcher/textConv.h"

#include <cstdio>

namespace launcher {

namespace {

constexpr size_t kMaxQuestion = 1024;
// Matches the limit in storeUserPath, which writes at most 259 bytes of path and a terminator.
constexpr size_t kMaxStoredPath = 260;

} // namespace

// Reads the records that storeUserPath left, one file per user with that user's folder as its
// content, and deletes each folder that passes the check.
void ge_remove_saves()
{
    outDebugPrintf("ge_remove_saves called");
    std::wstring question = utf8ToWide(locText("remove_saves_question"));
    if (question.size() > kMaxQuestion)
        question.resize(kMaxQuestion);
    if (MessageBoxW(nullptr, question.c_str(), L"", MB_YESNO | MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND) != IDYES)
        return;
    const std::wstring common = gameFolderUnder(CSIDL_COMMON_APPDATA);
    if (common.empty()) {
        outDebugPrintf("can't get common appdata");
        return;
    }
    outDebugPrintf("Looking in %s", wideToAnsi(common).c_str());
    WIN32_FIND_DATAW entry{};
    if (const UniqueFind find(FindFirstFileW((common + L"\\*").c_str(), &entry)); find) {
        do {
            // Passes over subfolders, among them the "." and ".." entries. In a do-while loop,
            // continue still evaluates the condition, so the search moves on.
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;
            const std::wstring file = common + L"\\" + entry.cFileName;
            outDebugPrintf("Found file: %s", wideToAnsi(file).c_str());
            FILE* in = _wfopen(file.c_str(), L"rb");
            if (!in) {
                outDebugPrintf("can't open %s", wideToAnsi(file).c_str());
                continue;
            }
            // One byte longer than the most that is read and filled with zeros, so the text is
            // terminated whatever the file holds.
            char stored[kMaxStoredPath + 1] = {};
            fread(stored, 1, kMaxStoredPath, in);
            fclose(in);
            const std::wstring saves = ansiToWide(stored);
            // Only a user's own saved-game folder is removed, whatever a bookkeeping file says.
            if (isUserSavesFolder(saves))
                remove_folder(fullPath(saves));
            else
                outDebugPrintf("Not a saved-game folder, left alone: %s", stored);
        } while (FindNextFileW(find.get(), &entry));
    }
    // Comes last, because this folder holds the records that the loop needs. It goes even if some
    // saves were left alone.
    remove_folder(common);
}

} // namespace launcher
