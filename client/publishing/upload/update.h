// Updating a manifest item that the service knows by its guid: its description always, its files when the publisher
// wants them replaced. UI thread; every request waits for its reply.
#pragma once

#include "client/base/strings.h"

struct ktManifestItem;

// How one attempt treats the files already on the service.
enum class ktUpdateMode {
    First = 1,   // sends the torrent; the service says when it already holds files
    KeepFiles,   // the description only
    ReplaceFiles // a fresh torrent that replaces the files
};

// True when the service took the update, or when the publisher cancelled at the question about files already there.
// `toldAlready` is set as publishNewItem sets it.
bool publishItemUpdate(const ktWString& guid, const ktManifestItem& item, bool& toldAlready);

// The form of one attempt; false when the torrent, the screenshots or the previews could not be added, with
// `toldAlready` set as makeItemTorrent sets it.
bool buildUpdateForm(ktByteBuffer& form, ktString& boundary, const ktWString& guid, const ktManifestItem& item,
                     ktUpdateMode mode, bool* toldAlready = nullptr);
