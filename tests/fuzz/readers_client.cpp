// The client's readers of outside bytes: the service's replies, the game channels, the publishing formats and the
// headers of pictures and MP3 files.
#include <windows.h>

#include "tests/fuzz/client_readers.h"
#include "tests/fuzz/finding.h"

#include "client/base/files/images.h"
#include "client/base/media/mp3.h"
#include "client/base/text/convert.h"
#include "client/base/text/replyfields.h"
#include "client/gameapi/commands/commands.h"
#include "client/gameapi/mappings.h"
#include "client/gameapi/messages.h"
#include "client/publishing/bencode/codec.h"
#include "client/publishing/bencode/value.h"
#include "client/publishing/manifest/item.h"
#include "client/publishing/manifest/rewrite.h"
#include "client/system/update/client.h"
#include "client/web/friends.h"
#include "client/web/items.h"
#include "client/web/news.h"
#include "client/web/readers.h"
#include "client/web/results.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

ktByteBuffer bufferOf(std::span<const std::uint8_t> input)
{
    return ktByteBuffer(input.begin(), input.end());
}

// The zero-terminated copy that the web client hands its text readers.
ktString textOf(std::span<const std::uint8_t> input)
{
    return ktString(reinterpret_cast<const char*>(input.data()), input.size());
}

void fail(const char* what)
{
    reportFinding("wrong result", what);
}

} // namespace

void readServiceReply(std::span<const std::uint8_t> input)
{
    const ktByteBuffer reply = bufferOf(input);
    const ktString text = textOf(input);
    getResultCode(text.c_str());

    ktReplyFieldsNarrow narrow;
    parseReplyFieldsNarrow(reply, narrow);
    ktReplyFields fields;
    const ktWideBuffer wide = utf8StringToWide(reply);
    parseReplyFields(wide, fields);
    for (auto& [key, value] : fields) {
        unescapeReplyText(value);
        wchar_t target[16];
        wchar_t* buffer = target;
        copyReplyField(fields, key.c_str(), &buffer, std::size(target));
    }

    ktRecordList records;
    parseFriendList(wide, records);
    for (const ktWordList& record : records)
        for (const ktWString& word : record) {
            parseDecimalId(word.c_str());
            std::int32_t units = 0, hundredths = 0;
            parsePrice(word.c_str(), units, hundredths);
            itemKindFromText(word.c_str());
        }
    ktNarrowWordList titles;
    parseKnownTitles(text.c_str(), titles);

    ktWString title, description, addAct, data, area, tag;
    std::int32_t kind = 0, units = 0, hundredths = 0, purchase = 0, date = 0;
    std::uint32_t flags = 0;
    ktItemInfoTargets targets{&title,    &description, &kind, &addAct, &units, &hundredths,
                              &purchase, &data,        &date, &flags,  &area,  &tag};
    parseItemInfo(reply, targets);

    delete parseNewsReply(text.c_str());

    ktByteBuffer check = reply;
    ktClientUpdater updater;
    updater.applyCheckReply(check);

    ktFriendLists lists;
    storeFriendsReply(lists, reply);
    storeStatusReply(lists, reply, 7);
    storeStatusReply(lists, reply, 7);
}

// A game's pipe request without its header: a first word picks the command, the rest is its arguments.
void readPipeRequest(std::span<const std::uint8_t> input)
{
    static const ktWorkerCommand* const kWorkers[] = {
        &kSetGameStats, &kSetUserStats,     &kSetAchievement, &kSetUserData,       &kGetUserData,
        &kGetTitleData, &kGetGameItem,      &kGetItemInfo,    &kGetPurchaseState,  &kCheckPurchase,
        &kGetTorrent,   &kGetItemsMenu,     &kVoteGameItem,   &kOpenItemPage,      &kDownloadState,
        &kShowProfile,  &kEnsureDownloader, &kGetUserStats,   &kGetDownloaderData,
    };
    ktBufferReader head(input.data(), input.size());
    std::uint32_t selector = 0;
    if (!head.readU32(selector))
        return;
    const std::uint8_t* arguments = input.data() + 4;
    const std::size_t size = input.size() - 4;
    if (selector % 8 == 0) {
        ktBufferReader reader(arguments, size);
        sendLoggedNick(reader, 1);
        return;
    }
    const std::unique_ptr<ktCommandRecord> record(kWorkers[selector % std::size(kWorkers)]->makeRecord());
    ktBufferReader reader(arguments, size);
    record->parse(reader);
}

// The synchronous channel: the bytes in the exchange mapping, read by every handler that takes a size.
void readGameMapping(std::span<const std::uint8_t> input)
{
    if (input.empty())
        return;
    const auto size = static_cast<std::uint32_t>(input.size());
    if (!createExchangeMapping(size, input.data(), size))
        fail("the exchange mapping could not be made");
    handleGameStatusRequest(size);
    handlePurchaseAbilityRequest(size);
    handleUninstallNotice(size);
    ktWString text;
    readNamedMappingString(kExchangeField, size, text);
    ktByteBuffer bytes;
    if (!readNamedMappingBytes(kExchangeField, size, bytes) || bytes.size() != size)
        fail("the exchange mapping's bytes did not come back");
    unitsUpToZero(bytes);
    closeExchangeMapping();
}

// Downloaded metainfo and the publishing tools' own: a value that was read writes out canonically, and what was
// written reads back to the same bytes.
void readBencode(std::span<const std::uint8_t> input)
{
    ktBencodeRef value;
    if (!parseBencodeBytes(value, input.data(), input.size()))
        return;
    ktByteBuffer written;
    if (!writeBencode(written, value))
        fail("a parsed value did not write");
    ktBencodeRef again;
    if (!parseBencode(again, written))
        fail("a written value did not read back");
    ktByteBuffer rewritten;
    if (!writeBencode(rewritten, again) || rewritten != written)
        fail("a written value read back differently");
}

// An item manifest's bytes as the publisher's record keeping finds its items in them.
void readManifestBytes(std::span<const std::uint8_t> input)
{
    const ktString text = textOf(input);
    for (std::uint32_t index = 0; index < 4; ++index) {
        ktElementSpan span;
        if (!findRootChildElement(text, index, span))
            break;
        if (span.start > span.startTagEnd || span.startTagEnd > text.size())
            fail("an element span outside the manifest");
    }
}

void readPicture(std::span<const std::uint8_t> input)
{
    imageKindOf(input.data(), input.size());
    std::int32_t width = 0, height = 0;
    if (readImageSize(bufferOf(input), width, height) && (width <= 0 || height <= 0))
        fail("a picture size that is not positive");
}

void readMp3(std::span<const std::uint8_t> input)
{
    mp3TitleOf(bufferOf(input));
    parseEncoderProgress(reinterpret_cast<const char*>(input.data()), static_cast<std::uint32_t>(input.size()));
}

// An item manifest as the publisher reads it: TinyXML's tree, then every item through the checks that fill its
// record, with a service that accepts every name and review id.
void readManifest(std::span<const std::uint8_t> input)
{
    readManifestBytes(input);
    TiXmlDocument document;
    document.Parse(textOf(input).c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    const TiXmlElement* root = document.RootElement();
    if (document.Error() || !root)
        return;
    const ktItemServices services{
        [](const ktWString&, const ktWString&) { return ktWString(); },
        [](const ktWString&) { return true; },
    };
    for (const TiXmlElement* item = root->FirstChildElement(); item; item = item->NextSiblingElement()) {
        ktWString guid;
        ktManifestItem record;
        readManifestItem(item, true, services, guid, record);
        readManifestItem(item, false, services, guid, record);
    }
}
