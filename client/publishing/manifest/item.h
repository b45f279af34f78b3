// One `item` of an item manifest, read and checked in the order the publisher reports problems in, and the record
// that the upload steps read once every check passed. UI thread: the checks may show warnings and ask the service.
#pragma once

#include "client/base/strings.h"
#include "client/publishing/manifest/readers.h"

class TiXmlElement;

struct ktManifestItem {
    ktWString title;
    ktWString lang;
    ktWString tags;
    ktWString areas;
    ktWString restrictAreas;
    ktWString category;
    ktWString icon;
    ktWString price;       // as written, any "$" included
    ktWString procurement; // as written
    ktWString rootPath;    // slashes made backslashes, one trailing backslash dropped; empty without content
    ktWString project;
    ktWString projectGuid; // empty when `project` is not
    ktWString itemClass;
    ktWString chatNick;
    ktWString purchaseType;
    ktWString additional;
    ktWString execute; // empty without content
    ktWString keywords;
    ktWString addGuid; // a new GUID for "mobile", the trial installer's for "trial"
    ktWString archivePassword;
    ktWString preorder; // "none" when the manifest names none
    ktWString subscriptionDays;
    ktWString version;
    ktWString rootName; // the last component of `rootPath`
    ktWString reporting;
    ktWString eula;
    ktWString metascoreId;
    ktWStringList screenshotFiles;
    ktWStringList previewFiles;
    ktWStringList mp3Files;
    ktLanguageTexts shortDescriptions;
    ktLanguageTexts descriptions;
    bool upload = false;
    bool multipurchase = false;
    bool hidden = false;
    bool publisherCatalog = false;
    bool removeScreenshots = false; // a `screenshots` element without any of its four children
    bool removeMp3Previews = false; // an `mp3_preview` element without a `folder`
};

// What the item checks ask of the service. `checkRoot` gets the root folder's name and the item's guid and gives
// the item outcome: empty when the name may be used.
struct ktItemServices {
    ktWString (*checkRoot)(const ktWString& rootName, const ktWString& guid);
    bool (*checkReviewLink)(const ktWString& reviewId);
};

// Reads and checks the item. The outcome is empty when every check passed and `record` is filled; "-" when the
// service failed the root check; otherwise the localized message of the first check that failed. `guid` receives the
// item's `guid` text, empty for a new item.
ktWString readManifestItem(const TiXmlElement* element, bool utf8, const ktItemServices& services, ktWString& guid,
                           ktManifestItem& record);
