// The dictionary keys of BitTorrent metainfo, spelled once for the torrent writer and the readers.
// Built before the entry runs and freed at exit; no static initialiser reads them, so their order never matters.
#pragma once

#include "client/base/strings.h"

extern const ktString kMetainfoAnnounce;     // "announce"
extern const ktString kMetainfoComment;      // "comment"
extern const ktString kMetainfoCreatedBy;    // "created by"
extern const ktString kMetainfoCreationDate; // "creation date"
extern const ktString kMetainfoEncoding;     // "encoding"
extern const ktString kMetainfoInfo;         // "info"
extern const ktString kMetainfoFiles;        // "files", in the info dictionary
extern const ktString kMetainfoLength;       // "length", in the info dictionary and each files entry
extern const ktString kMetainfoName;         // "name", in the info dictionary
extern const ktString kMetainfoPath;         // "path", in each files entry
extern const ktString kMetainfoPieceLength;  // "piece length", in the info dictionary
extern const ktString kMetainfoPieces;       // "pieces", in the info dictionary
