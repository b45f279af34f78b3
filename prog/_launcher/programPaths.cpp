/*
 * Passes on the game library's wide program path and folder, adding the closing backslash and an
 * ANSI form of the folder.
 */
#include "prog/_launcher/programPaths.h"

#include "ktgameclient/src/programPath.h"
#include "prog/_launcher/textConv.h"

namespace launcher {

std::wstring programPathW()
{
    return ktgc::programPath();
}

std::wstring programFolderW()
{
    return ktgc::programFolder() + L'\\';
}

std::string programFolder()
{
    return wideToAnsi(programFolderW());
}

} // namespace launcher
