// Publishing a manifest item that the service does not know yet, and the two steps that the update of a known item
// shares with it: the item's form and its .torrent. Every request waits for its reply. UI thread.
#pragma once

#include "client/base/strings.h"

struct ktManifestItem;

// The title and permission checks, then the registration. `newGuid` receives the item's new guid as soon as it is
// made, so it stays known when a later step fails. True also when the publisher chose to edit the existing item of
// that title instead; the guid then stays empty. False after the failing step's own message, if it has one.
// `toldAlready` is set when the user has been told why the item did not go through whole: its content was refused
// (false), or it was registered but its content could not be handed over (true; see reloadTorrents).
bool publishNewItem(const ktManifestItem& item, ktWString& newGuid, bool& toldAlready);

// The description fields of the item with the account's credentials; `boundary` receives the account's boundary.
void buildItemForm(ktByteBuffer& form, ktString& boundary, const ktWString& guid, const ktManifestItem& item);

// The torrent of the item's content and its fields (hash, size, file, path). True without fields when the item has
// no content; false when the torrent could not be made. `toldAlready`, when given, is set when the content was
// refused with a message that names what is wrong with it (no bytes, a device's name, a file that cannot be read).
bool makeItemTorrent(ktByteBuffer& form, const ktWString& rootPath, const ktWString& rootName, const ktWString& guid,
                     const ktWString& execute, ktByteBuffer& torrent, const char* boundary, ktWStringList& files,
                     bool* toldAlready = nullptr);

// A relative content folder is taken against the current folder, which is the manifest's; a full path as it stands.
ktWString resolveContentFolder(const ktWString& rootPath);

// Lets the service's downloader fetch the item into the content's parent folder and the file server reload its
// torrents. False, after a message naming the item and why, when the downloader did not start: it could not be
// fetched, it is not the service's signed program, or it would not run (those two are deleted). The file server is
// then not asked.
bool reloadTorrents(const ktWString& guid, const ktWString& title, const ktWString& rootPath);

// The torrent comment that names the item's program, or empty.
ktWString torrentComment(const ktWString& execute);
