// The publisher's two tray commands: the item manifest and the achievements manifest, each run from choosing the
// file to its last message. Both run on the UI thread inside the menu call and wait for every request; while one
// runs, a second tray command is refused rather than nested inside it.
#pragma once

#include "client/base/strings.h"

#include <tinyxml.h>

class ktApplication;

void publishItemsCommand(ktApplication* application);
void publishAchievementsCommand(ktApplication* application);

// Makes the chosen file's folder the current one, and parses it. `text` receives the file's bytes. A file that holds
// a zero byte, nests deeper than outside XML may, or holds markup the parser could not make out is refused before
// anything is published. False after its own message.
bool loadManifestFile(const ktWString& path, TiXmlDocument& document, ktString& text);

// What a command does with its loaded manifest: true when the run went well and the success box is due. `text` is
// the file's bytes, `utf8` whether its declaration names UTF-8.
using ktManifestWork = bool (*)(const ktWString& path, const TiXmlElement* root, bool utf8, ktString& text);
// A command's course around its work: refused while another publishing run goes on, the file asked for and loaded,
// and the success box at the end.
void runManifestCommand(ktManifestWork work);
// The same once the file is chosen.
void publishManifestFile(const ktWString& path, ktManifestWork work);
// The two commands' work.
bool publishItemsOfManifest(const ktWString& path, const TiXmlElement* root, bool utf8, ktString& text);
bool publishAchievementsOfManifest(const ktWString& path, const TiXmlElement* root, bool utf8, ktString& text);
// The parse error's message: the line and column where TinyXML stopped, and its description.
ktWString manifestErrorMessage(const TiXmlDocument& document);
// True when the XML declaration names UTF-8, in any letter case.
bool checkManifestEncoding(const TiXmlDocument& document);

// The new items that got a guid in this run, for the message when the manifest cannot be saved.
struct ktRecordedItem {
    ktWString title;
    ktWString guid;
};
using ktRecordedItems = ktVector<ktRecordedItem>;

// Publishes the items in document order and stops at the first that fails, after its message. True when none
// failed. New items are recorded in `text`, which sets `modified`.
bool publishManifestItems(const TiXmlElement* root, bool utf8, ktString& text, bool& modified,
                          ktRecordedItems& recorded);
// One item; the outcome is empty when it was published, "-" when a request failed, else the message that refused it.
ktWString publishManifestItem(const TiXmlElement* element, std::uint32_t childIndex, bool utf8, ktString& text,
                              bool& modified, ktRecordedItems& recorded);
// The service's answer about a root folder's name, as an item outcome; a request that gets no answer passes.
ktWString checkRootOnService(const ktWString& rootName, const ktWString& guid);

// The achievements of every `achievements` element; true when all were published.
bool readAchievementsManifest(const TiXmlElement* root, bool utf8);
// One title's achievements: empty when they were published, "-" when the service failed or refused, else the
// message for the publisher.
ktWString publishAchievements(const TiXmlElement* element, bool utf8, const ktWString& titleId);
