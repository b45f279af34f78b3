// Paths, whole-file reads and writes, folder listings and the program's own data resources. Paths are UTF-16.
// Failures come back as false, 0 or an empty text; nothing here shows a message. Any thread, except that the current
// folder is shared by the whole process.
#pragma once

#include "client/base/strings.h"
#include "platform/win/handles.h"

#include <cstdint>
#include <cstdio>

// The parts joined by one backslash; empty when either part is empty.
ktWString combinePath(const ktWString& first, const ktWString& second);
// The name inside the user's temporary folder; nothing is created.
ktWString tempFilePath(const ktWString& name);

bool isReadableFile(const ktWString& path); // a file or a folder
bool isDirectory(const ktWString& path);
bool isDirectoryPath(const wchar_t* path);
bool isRootPath(const ktWString& path); // X:\, X:/ or a single backslash

// Files are opened with sharing allowed. A failed open leaves the buffer as it was.
bool readWholeFile(const ktWString& path, ktByteBuffer& out);
// A range past the end gives an empty buffer and true; one that reaches past the end is cut there.
bool readFileRange(const wchar_t* path, ktByteBuffer& out, std::uint32_t offset, std::uint32_t length);
// Always closes the stream. A read error is a failure; a file that turns out shorter than its length is not.
bool readOpenFile(std::FILE* stream, ktByteBuffer& out);
bool readOpenFile(std::FILE* stream, ktByteBuffer& out, std::uint32_t offset, std::uint32_t length);

// Creates the file or empties it; true only when every byte reached the file and it closed cleanly.
bool writeWholeFile(const ktWString& path, const void* bytes, std::uint32_t count);
bool writeOpenFile(std::FILE* stream, const void* bytes, std::uint32_t count);
// A downloaded program: written with nobody else allowed to write it, and handed back held for its signature check
// and its start (platform/win/signature.h). Empty when it could not be written whole; what was written is removed.
UniqueFile writeHeldProgram(const ktWString& path, const void* bytes, std::uint32_t count);

// A name that Windows keeps for a device whatever the folder and the extension: CON, PRN, AUX, NUL, COM1 to COM9,
// LPT1 to LPT9, CONIN$ and CONOUT$, in any letter case, also with trailing spaces or dots before the extension.
// Opening a file of such a name opens the device.
bool isDeviceName(const ktWString& name);

bool deleteFile(const wchar_t* path);
// 0 for a folder or a file that cannot be examined.
std::uint64_t fileSize(const ktWString& path);

ktWString currentFolder();
bool setCurrentFolder(const wchar_t* path);

// Appends the names of the files (not folders, not "CVS") that the pattern matches, each behind the prefix and a
// backslash when a prefix is given. The list is not cleared and sub-folders are not entered.
void walkFolder(const wchar_t* pattern, const wchar_t* prefix, ktWStringList& names);

// A data resource of the program by name: letters are upper-cased and every character other than a letter, digit or
// '_' becomes '_', so "dlg_about.htm" finds DLG_ABOUT_HTM.
bool loadResourceData(const ktWString& name, ktByteBuffer& out);
