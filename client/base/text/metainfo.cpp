/*
 * Defines the keys exactly as the format spells them, spaces included. The header's extern
 * declarations, seen first, give these const objects the external linkage that other files need.
 */
#include "client/base/text/metainfo.h"

const ktString kMetainfoAnnounce = "announce";
const ktString kMetainfoComment = "comment";
const ktString kMetainfoCreatedBy = "created by";
const ktString kMetainfoCreationDate = "creation date";
const ktString kMetainfoEncoding = "encoding";
const ktString kMetainfoInfo = "info";
const ktString kMetainfoFiles = "files";
const ktString kMetainfoLength = "length";
const ktString kMetainfoName = "name";
const ktString kMetainfoPath = "path";
const ktString kMetainfoPieceLength = "piece length";
const ktString kMetainfoPieces = "pieces";
