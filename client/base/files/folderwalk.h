// A walk over a folder tree, for the files that publishing hashes, counts and uploads. Any thread.
#pragma once

#include "client/base/strings.h"

// Told about every folder (before its entries) and every file of a walk; false from either stops the whole walk.
class ktFolderScanVisitor {
public:
    virtual ~ktFolderScanVisitor() = default;
    virtual bool onFile(const ktWString& fullPath, const ktWString& relativePath) = 0;
    virtual bool onFolder(const ktWString& fullPath, const ktWString& relativePath) = 0;
};

// Walks base\relative: a file is reported alone, a folder with everything below it. True when the walk ran to its
// end; false when a visitor stopped it or a folder could not be listed.
bool scanFolderTree(const ktWString& base, const ktWString& relative, ktFolderScanVisitor& visitor);
