// Cutting a file-system path at its last separator ("\" or "/"); the first unit never counts as one. No file
// system is touched.
#pragma once

#include "client/base/strings.h"

// The units before the last separator: "D:\games\setup.exe" gives "D:\games"; no separator gives an empty text.
ktWString folderOfPath(const ktWString& path);

// The folder with its separator and the last name: "D:\games\item\" gives "D:\games\" and "item". A path with no
// folder part gives the path plus "\" and an empty name.
void splitFolderAndName(const ktWString& path, ktWString& folder, ktWString& name);
