#include "client/base/text/metainfo.h"

constinit const ktString kMetainfoAnnounce = "announce";
constinit const ktString kMetainfoComment = "comment";
constinit const ktString kMetainfoCreatedBy = "created by";
constinit const ktString kMetainfoCreationDate = "creation date";
constinit const ktString kMetainfoEncoding = "encoding";
constinit const ktString kMetainfoInfo = "info";
constinit const ktString kMetainfoFiles = "files";
constinit const ktString kMetainfoLength = "length";
constinit const ktString kMetainfoName = "name";
constinit const ktString kMetainfoPath = "path";
constinit const ktString kMetainfoPieceLength = "piece length";
constinit const ktString kMetainfoPieces = "pieces";
