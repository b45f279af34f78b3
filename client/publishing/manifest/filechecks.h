// The checks that a manifest item's files get before anything is uploaded: the program inside the content folder,
// the price as a number, the screenshots with their previews, and the MP3 previews. Relative paths are taken against
// the current folder, which the publisher makes the manifest's own. UI thread: the screenshot check shows its own
// warning boxes.
#pragma once

#include "client/base/strings.h"

// True for an empty path, or for a readable file that lies inside the folder once both are made full paths; a
// relative path is taken relative to the folder.
bool isInsideFolder(const ktWString& folder, const ktWString& path);

// True for "0", "0.0" and "0,0", and for a text whose leading number is above zero as a 32-bit float.
bool isPositiveNumberText(const wchar_t* text);

// Both folders empty: true, the lists untouched. Otherwise both folders and masks must be given, the folders must
// hold as many matching previews as screenshots, at least one, and every pair must share a picture format and pass
// its size check (previews 120 pixels wide and at most 90 high, screenshots 800 wide and at most 600 high). On
// success the lists get the files sorted by path without regard to case, the i-th preview belonging to the i-th
// screenshot; on failure a warning names the problem and the lists stay as they were.
bool collectScreenshots(const wchar_t* previewFolder, const wchar_t* previewMask, const wchar_t* screenshotFolder,
                        const wchar_t* screenshotMask, ktWStringList& previews, ktWStringList& screenshots);

// False when the folder does not exist; otherwise appends its "*.mp3" files (not those of sub-folders) sorted by
// path without regard to case, and is true also when there are none.
bool collectMp3Previews(const wchar_t* folder, ktWStringList& files);

// Ascending by the runtime's case-blind comparison; equal entries keep their order.
void sortPathList(ktWStringList& paths);
