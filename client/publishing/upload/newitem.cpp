/*
 * Registers a manifest item with the service and makes the torrent of its content.
 * `publishNewItem` runs the sequence: two short queries, the new guid, then one multipart form
 * that the item's fields, the torrent, the screenshots and the MP3 previews are added to in turn
 * before it is closed and posted. The parts must share the boundary that `buildItemForm` hands
 * out. Hashing runs on a worker task while the UI thread waits, and the two exchange data through
 * one `ktHashRun`. After registration the downloader may be started for the content.
 */
#include <windows.h>

#include "client/publishing/upload/newitem.h"

#include "client/base/files/digest.h"
#include "client/base/files/files.h"
#include "client/base/files/folderwalk.h"
#include "client/base/text/convert.h"
#include "client/base/text/format.h"
#include "client/base/text/localized.h"
#include "client/base/text/texttable.h"
#include "client/base/text/textutil.h"
#include "client/base/threads/tasks.h"
#include "client/base/web/multipart.h"
#include "client/base/win/clipboard.h"
#include "client/base/win/msgbox.h"
#include "client/publishing/bencode/codec.h"
#include "client/publishing/host.h"
#include "client/publishing/manifest/item.h"
#include "client/publishing/manifest/messages.h"
#include "client/publishing/torrent/maketorrent.h"
#include "client/publishing/upload/addresses.h"
#include "client/publishing/upload/media.h"
#include "client/publishing/upload/progress.h"
#include "client/system/settings/settings.h"
#include "client/web/forms.h"
#include "client/web/hosts.h"
#include "client/web/paths.h"
#include "client/web/results.h"
#include "client/web/web_client.h"

#include <shlwapi.h>

namespace {

// True says that the request went through, not that the service agreed; callers look at the result
// code themselves. Without a boundary the form is one built by the `addForm` functions, with one
// it is multipart.
bool post(const char* path, const ktByteBuffer& form, ktByteBuffer& reply, const char* boundary = nullptr)
{
    reply.clear();
    return ktWebClient::instance().sendRequest(apiUrl(path).c_str(), &form, &reply, boundary, nullptr);
}

std::uint32_t resultOf(ktByteBuffer& reply)
{
    return getResultCode(terminatedBytes(reply));
}

void appendFlag(ktByteBuffer& form, const char* name, bool flag, const char* boundary)
{
    // A false flag is sent as "0" rather than left out.
    appendFormString(form, name, ktString(flag ? "1" : "0"), boundary);
}

// When the service knows an item of this title, the publisher may rather edit that one: true then, with its guid on
// the clipboard.
bool wantsExistingItem(const ktManifestItem& item)
{
    ktByteBuffer form;
    addFormString(form, "title", item.title, true);
    addFormString(form, "lang", item.lang, false);
    ktByteBuffer reply;
    // False is not an error here: `publishNewItem` goes on to the permission check, so a failed
    // query does not stop a publication. A guid comes as bare text, which is why a reply with a
    // result word is passed over.
    if (!post("known_title.php", form, reply) || reply.empty() || resultOf(reply) != RESULT_NO_WORD)
        return false;
    const ktWString existing = utf8ToWide(reinterpret_cast<const char*>(reply.data()), static_cast<int>(reply.size()));
    if (!isGuidText(existing))
        return false;
    const int answer = showWarningText(formatLocalizedText("TITLE_ALREADY_KNOWN_TEXT"_id, item.title),
                                       "TITLE_ALREADY_KNOWN_CAPTION"_id, MB_OKCANCEL);
    // Cancel alone picks the existing item; any other answer goes on with a new one.
    if (answer != IDCANCEL)
        return false;
    copyTextToClipboard(existing.c_str(), static_cast<int>(existing.size()));
    return true;
}

// Asked before the content is hashed or tracks are encoded, so a refused account costs one short
// request. Each refusal code gets a message, but a failed request or an empty reply returns false
// silently.
bool mayAddItems(const ktManifestItem& item)
{
    const ktCredentials credentials = getSettings().credentials();
    ktByteBuffer form;
    addFormCredentials(form, credentials.login.c_str(), credentials.password.c_str());
    ktByteBuffer reply;
    if (!post("check_item_add.php", form, reply) || reply.empty())
        return false;
    switch (resultOf(reply)) {
    case RESULT_DONE:
        return true;
    case RESULT_LOGINERROR:
        showError("WRONG_LOGIN_TEXT2"_id, "ADD_CONTENT_ERROR_CAPTION"_id, MB_OK);
        return false;
    case RESULT_OVERFLOW:
        showWarning("TOO_MUCH_ITEMS_TODAY_TEXT"_id, "ADD_CONTENT_ERROR_CAPTION"_id, MB_OK);
        return false;
    case RESULT_ACCESSERROR:
        showError("UPLOAD_WRONG_RIGHTS_TEXT2"_id, "UPLOAD_WRONG_RIGHTS_CAPTION"_id, MB_OK);
        return false;
    default:
        showErrorText(formatLocalizedText("ADD_CONTENT_ERROR_TEXT"_id, item.title), "ADD_CONTENT_ERROR_CAPTION"_id,
                      MB_OK);
        return false;
    }
}

// The files of a content folder, for its size.
class ktFileCollector final : public ktFolderScanVisitor {
public:
    explicit ktFileCollector(ktWStringList& files) : m_files(files) {}
    bool onFile(const ktWString& fullPath, const ktWString&) override
    {
        m_files.push_back(fullPath);
        return true;
    }
    bool onFolder(const ktWString&, const ktWString&) override { return true; }

private:
    // The caller's list, which must outlive the scan; paths are added behind whatever it already
    // holds.
    ktWStringList& m_files;
};

// The content's torrent, made on a worker task so that no file holds the UI thread (a share that stops answering, a
// pipe that waits for a writer): the UI thread waits for it answering messages and shows its progress.
constexpr ktTaskId kHashTask = 0x2000E;

// The first four members are the input, and `makeItemTorrent` fills them by position, so their
// order matters. The rest is written by the worker and read by the UI thread after the wait.
struct ktHashRun {
    ktWString folder;
    ktWString rootName;
    ktWString comment;
    ktString announce;
    ktByteBuffer torrent;
    ktTorrentFiles hashed;
    ktTorrentRefusal refusal;
    bool made = false;
};

std::uint32_t hashWorker(void* argument)
{
    auto* run = static_cast<ktHashRun*>(argument);
    // The outcome travels in `made` and `refusal`; the task's own return value is not used by
    // `hashOffUiThread`.
    run->made = makeTorrent(run->folder, run->rootName, run->announce.c_str(), run->torrent, run->hashed,
                            run->comment.c_str(), &leaveHashingProgress, &run->refusal);
    return 0;
}

bool hashOffUiThread(ktHashRun& run)
{
    if (!startTask(kHashTask, hashWorker, &run))
        return false;
    // The run lives on the caller's stack and the worker writes to it through a pointer, so this
    // function must not return while the task is still running.
    waitForTaskShowingProgress(taskSlot(kHashTask));
    return run.made;
}

// The content's own fault, named for the publisher; false when there is none to name (a folder that cannot be
// listed says nothing more here).
bool reportTorrentRefusal(const ktTorrentRefusal& refusal)
{
    // This initial text is the one for Unreadable, whose case below merely leaves the switch.
    ktTextId text = "COULDNT_READ_FILE_TEXT"_id;
    switch (refusal.kind) {
    case ktTorrentRefusal::Kind::None:
        return false;
    case ktTorrentRefusal::Kind::DeviceName:
        text = "CONTENT_DEVICE_NAME_TEXT"_id;
        break;
    case ktTorrentRefusal::Kind::NoBytes:
        text = "CONTENT_EMPTY_TEXT"_id;
        break;
    case ktTorrentRefusal::Kind::Unreadable:
        break;
    }
    showWarningText(formatLocalizedText(text, refusal.path), "COULDNT_READ_FILE_CAPTION"_id, MB_OK);
    return true;
}

ktWString downloaderFailureReason(std::uint32_t step)
{
    switch (step) {
    case kDownloaderNotSigned:
        return lookupText("DOWNLOADER_NOT_SIGNED_REASON"_id);
    case kDownloaderNotStarted:
        return lookupText("DOWNLOADER_NOT_STARTED_REASON"_id);
    // Covers a failed fetch and also any step without a text of its own. The caller asks only when
    // the step is not kDownloaderStarted.
    default:
        return lookupText("DOWNLOADER_NOT_FETCHED_REASON"_id);
    }
}

} // namespace

ktWString resolveContentFolder(const ktWString& rootPath)
{
    ktWString path = rootPath;
    // Slashes are turned first so that the path tests and the join work on one form:
    // "content/game" becomes "content\game" below the current folder. `reloadTorrents` resolves
    // the path again, so for a relative one the current folder must not change in between.
    replaceAll(path, L"/", L"\\");
    if (isRootPath(path) || !PathIsRelativeW(path.c_str()))
        return path;
    return combinePath(currentFolder(), path);
}

ktWString torrentComment(const ktWString& execute)
{
    ktWString program = execute;
    // Drops one leading separator: "\bin\game.exe" gives "execute=bin/game.exe", and "/" alone
    // gives an empty comment.
    if (!program.empty() && (program[0] == L'/' || program[0] == L'\\'))
        program.erase(0, 1);
    if (program.empty())
        return {};
    ktWString comment = formatWString(L"execute=%s", program.c_str());
    replaceAll(comment, L"\\", L"/");
    return comment;
}

// Leaves the form open, so the caller can add further parts with the same boundary and must close
// it before posting.
void buildItemForm(ktByteBuffer& form, ktString& boundary, const ktWString& guid, const ktManifestItem& item)
{
    const ktCredentials credentials = getSettings().credentials();
    boundary = accountBoundary(credentials.login);
    // Points into the caller's `boundary`, which therefore must not change while the fields are
    // being added.
    const char* b = boundary.c_str();
    const auto text = [&](const char* name, const ktWString& value) { appendFormWString(form, name, value, b); };

    text("login", credentials.login);
    text("pass", credentials.password);
    text("guid", guid);
    text("title", item.title);
    // One field per language, with the language in the name: "en" gives "short_desc[en]".
    for (const auto& [language, value] : item.shortDescriptions)
        text(formatString("short_desc[%s]", language.c_str()).c_str(), value);
    for (const auto& [language, value] : item.descriptions)
        text(formatString("desc[%s]", language.c_str()).c_str(), value);
    text("lang", item.lang);
    text("tags", item.tags);
    text("category", item.category);
    appendFlag(form, "upload", item.upload, b);
    appendFlag(form, "multipurchase", item.multipurchase, b);
    appendFlag(form, "hidden", item.hidden, b);
    // Either `areas` or `restrict_areas` is sent, not both, and a filled `areas` wins. The
    // project's name takes the same precedence over its guid below.
    if (!item.areas.empty())
        text("areas", item.areas);
    else
        text("restrict_areas", item.restrictAreas);
    if (!item.project.empty())
        text("project", item.project);
    else
        text("project_guid", item.projectGuid);
    text("class", item.itemClass);
    text("chat_nick", item.chatNick);
    text("purchase_type", item.purchaseType);
    text("additional", item.additional);
    appendFlag(form, "publisher_cat", item.publisherCatalog, b);
    text("keywords", item.keywords);
    text("preorder", item.preorder);
    ktByteBuffer icon;
    // An icon that cannot be read is left out without a message, and the rest of the form is still
    // built.
    if (!item.icon.empty() && readWholeFile(item.icon, icon))
        appendFormFile(form, "icon", icon, wideToUtf8(item.icon).c_str(), b);
    text("price", item.price);
    text("procurement", item.procurement);
    text("add_guid", item.addGuid);
    text("archive_pass", item.archivePassword);
    text("subscr_days", item.subscriptionDays);
    text("version", item.version);
    text("root", item.rootName);
    text("reporting", item.reporting);
    text("eula", item.eula);
    text("metascore_id", item.metascoreId);
}

bool makeItemTorrent(ktByteBuffer& form, const ktWString& rootPath, const ktWString& rootName, const ktWString& guid,
                     const ktWString& execute, ktByteBuffer& torrent, const char* boundary, ktWStringList& files,
                     bool* toldAlready)
{
    // Returns before any progress window opens; an item without content is valid.
    if (rootPath.empty())
        return true;
    const ktWString folder = resolveContentFolder(rootPath);
    const ktWString comment = torrentComment(execute);

    ktUploadProgress progress("CAPTION_HASHING"_id, true);
    ktHashRun run{folder, rootName, comment, trackerAnnounceUrl()};
    const bool made = hashOffUiThread(run);
    // Appends, while the parser below reads the whole buffer, so `torrent` has to arrive empty.
    torrent.insert(torrent.end(), run.torrent.begin(), run.torrent.end());
    const ktTorrentFiles& hashed = run.hashed;
    ktTorrentRefusal& refusal = run.refusal;
    progress.clearCurrent();
    // Torrent clients refuse a torrent of no bytes.
    std::int64_t bytes = 0;
    for (const ktTorrentFileRecord& record : hashed)
        bytes += record.size;
    // Set just when the torrent was made, so that a refusal reported by the worker is not
    // overwritten. A folder holding nothing but zero-length files ends up here.
    if (made && bytes == 0)
        refusal = {ktTorrentRefusal::Kind::NoBytes, folder};
    if (!made || bytes == 0) {
        progress.requestClose();
        // The report stands on the left so that the message appears even when the caller passed no
        // `toldAlready`. The flag is raised after a message was shown and is not cleared here.
        if (reportTorrentRefusal(refusal) && toldAlready)
            *toldAlready = true;
        return false;
    }

    ktBencodeRef parsed;
    // From here on a failure returns false without a message and leaves `toldAlready` as it was.
    if (!parseBencode(parsed, torrent))
        return false;
    const ktBencodeRef& info = bencodeFindKey(parsed, ktString("info"));
    if (!info.isDictionary())
        return false;
    ktByteBuffer infoBytes;
    // BitTorrent identifies a torrent by the SHA-1 of its bencoded "info" dictionary alone, so
    // that part is written out again by itself. The announce address and the comment lie outside
    // it and do not affect the hash.
    if (!writeBencode(infoBytes, info) || infoBytes.empty())
        return false;
    ktSha1Digest infoHash;
    computeSha1(infoHash, infoBytes.data(), static_cast<std::int32_t>(infoBytes.size()));
    appendFormString(form, "hash", ktString(infoHash.hex), boundary);

    ktWString parent;
    ktWString name;
    // For "C:\work\game" the parent is "C:\work" and the name "game", the pair that the scan
    // takes.
    splitFolderAndName(folder, parent, name);
    progress.set(100, lookupText("COPYING_FILES"_id));
    ktFileCollector collector(files);
    if (!scanFolderTree(parent, name, collector))
        return false;
    // Sums the entire list, so `files` must have come in empty for the size to be that of this
    // content.
    appendFormInt(form, "size", static_cast<std::int64_t>(totalFileSize(files)), boundary);
    progress.requestClose();

    // The same name goes into the file part and into the `path[]` field, which keeps the two in
    // agreement.
    const ktString torrentName = wideToUtf8(guid) + ".torrent";
    appendFormFile(form, "file[]", torrent, torrentName.c_str(), boundary);
    appendFormString(form, "path[]", torrentName, boundary);
    return true;
}

bool reloadTorrents(const ktWString& guid, const ktWString& title, const ktWString& rootPath)
{
    ktWString parent;
    ktWString name;
    splitFolderAndName(resolveContentFolder(rootPath), parent, name);
    // Nothing is sent to the file server until the downloader has started; any other step ends
    // here with its reason shown.
    const std::uint32_t step = runItemDownloader(guid, parent);
    if (step != kDownloaderStarted) {
        showErrorText(formatLocalizedText2("CONTENT_NOT_HANDED_OVER_TEXT"_id, title, downloaderFailureReason(step)),
                      "ADD_CONTENT_ERROR_CAPTION"_id, MB_OK);
        return false;
    }
    ktByteBuffer reply;
    // The reply is not examined: the result of this function depends on the downloader's start
    // alone.
    ktWebClient::instance().sendRequest(fileServerUrl("reload_torrents.php").c_str(), nullptr, &reply, nullptr,
                                        nullptr);
    return true;
}

bool publishNewItem(const ktManifestItem& item, ktWString& newGuid, bool& toldAlready)
{
    // Choosing the existing item counts as success, and `newGuid` and `toldAlready` stay as the
    // caller passed them.
    if (wantsExistingItem(item))
        return true;
    if (!mayAddItems(item))
        return false;

    // Made ahead of the form because the form, the torrent's file name and the preview upload all
    // carry it.
    newGuid = newGuidText();
    ktByteBuffer form;
    ktString boundary;
    buildItemForm(form, boundary, newGuid, item);
    ktByteBuffer torrent;
    ktWStringList files;
    if (!makeItemTorrent(form, item.rootPath, item.rootName, newGuid, item.execute, torrent, boundary.c_str(), files,
                         &toldAlready))
        return false;
    if (!uploadScreenshots(form, item, boundary.c_str()))
        return false;
    // Sends the encoded tracks to the file server under the new guid, ahead of the registration
    // itself.
    if (!uploadMp3Previews(form, item, newGuid, boundary.c_str()))
        return false;
    // Writes the end of the multipart body, so every part has to be in the form by now.
    closeFormBody(form, boundary.c_str());

    ktByteBuffer reply;
    if (!post("add_torrent.php", form, reply, boundary.c_str()))
        return false;
    if (resultOf(reply) != RESULT_DONE)
        return false;
    // The item is registered at this point, so a failed handover still returns true and is
    // reported through `toldAlready`. A successful one sets the flag to false; when the handover
    // is skipped, the flag keeps its value.
    if (item.upload && !item.rootName.empty())
        toldAlready = !reloadTorrents(newGuid, item.title, item.rootPath);
    return true;
}
