// An item's screenshots and MP3 previews: the screenshots go into the registration form as file parts, the
// previews are encoded to MP3 and sent to the file server in pieces before the form is posted. UI thread.
#pragma once

#include "client/base/strings.h"

struct ktManifestItem;

// Every screenshot, then every preview, as file parts. True also when there are none; false without a message when
// the lists differ in length or a picture cannot be read.
bool uploadScreenshots(ktByteBuffer& form, const ktManifestItem& item, const char* boundary);
bool appendFileParts(ktByteBuffer& form, const ktWStringList& paths, const char* partName, const char* boundary);

// Encodes each track to a numbered temporary MP3, adds the tracks' numbers and titles to the form and sends the MP3s
// to the file server; or, without tracks, asks for the removal of the previews when the manifest says so. False after
// a warning when a track could not be encoded or sent. No temporary file remains.
bool uploadMp3Previews(ktByteBuffer& form, const ktManifestItem& item, const ktWString& guid, const char* boundary);

// Sends the files to the file-server address in pieces of at most 1 MiB, one request per piece. `displayNames`, when
// given, holds the name to show for each file. True when every piece was accepted.
bool uploadItemContent(const ktString& url, const ktWString& guid, const ktWString& root, const ktWStringList& files,
                       const char* boundary, const ktWStringList* displayNames);
