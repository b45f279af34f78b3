// What the service says of one store item, for games: pipe command 0xE and synchronous codes 0xA and 0xB.

#include <tinyxml.h>

#include "client/base/text/convert.h"
#include "client/base/text/xmldepth.h"
#include "client/gameapi/commands/commands.h"
#include "client/gameapi/mappings.h"
#include "client/gameapi/status.h"

#include <cstdlib>
#include <cstring>

namespace {

struct ktItemInfo {
    ktWString title;
    ktWString shortText;
    ktWString fullText;
    float price = 0;
};

ktByteBuffer itemInfoForm(const ktWString& guid)
{
    ktByteBuffer form;
    addFormString(form, "guid", guid, true);
    addFormInt(form, "ext", 1, false);
    return form;
}

// The games' form of the answer: an XML document whose first element holds title, short, full and price, each with
// text. The parser's error state does not count, only the elements it built.
bool readItemInfo(const ktByteBuffer& reply, ktItemInfo& info)
{
    const ktString text(reinterpret_cast<const char*>(reply.data()), reply.size());
    if (!xmlNestingWithin(text))
        return false;
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    const TiXmlElement* root = document.FirstChildElement();
    if (!root)
        return false;
    const char* texts[4] = {};
    const char* const names[4] = {"title", "short", "full", "price"};
    for (int i = 0; i < 4; ++i) {
        const TiXmlElement* element = root->FirstChildElement(names[i]);
        texts[i] = element ? element->GetText() : nullptr;
        if (!texts[i])
            return false;
    }
    info.title = utf8ToWide(texts[0]);
    info.shortText = utf8ToWide(texts[1]);
    info.fullText = utf8ToWide(texts[2]);
    info.price = static_cast<float>(std::strtod(texts[3], nullptr));
    return true;
}

class ktItemInfoRecord final : public ktCommandRecord {
public:
    bool parse(ktBufferReader& reader) override { return reader.readWString(m_guid); }

    std::uint32_t run(ktReplyMessage& reply) override
    {
        const ktServiceAnswer answer = askService(ktServer::Api, "/iteminfo.php", itemInfoForm(m_guid));
        ktItemInfo info;
        std::uint32_t status = answer.status();
        if (answer.isData())
            status = readItemInfo(answer.body, info) ? STATUS_DONE : STATUS_ERROR;
        if (status == STATUS_DONE) {
            reply.writeWString(m_guid)
                .writeWString(info.title)
                .writeWString(info.shortText)
                .writeWString(info.fullText);
            reply.writeF32(info.price);
        }
        return status;
    }

private:
    ktWString m_guid;
};

void appendTextWithZero(ktByteBuffer& block, const ktWString& text)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.c_str());
    block.insert(block.end(), bytes, bytes + (text.size() + 1) * sizeof(wchar_t));
}

std::int32_t writeItemInfoExchange(const ktItemInfo& info)
{
    constexpr std::uint32_t kHeader = 16;
    const auto shortOffset = static_cast<std::uint32_t>(kHeader + 2 * (info.title.size() + 1));
    const auto fullOffset = static_cast<std::uint32_t>(shortOffset + 2 * (info.shortText.size() + 1));
    ktByteBuffer block;
    appendU32(block, kHeader);
    appendU32(block, shortOffset);
    appendU32(block, fullOffset);
    std::uint32_t price = 0;
    static_assert(sizeof price == sizeof info.price);
    std::memcpy(&price, &info.price, sizeof price);
    appendU32(block, price);
    appendTextWithZero(block, info.title);
    appendTextWithZero(block, info.shortText);
    appendTextWithZero(block, info.fullText);
    return answerThroughExchange(block);
}

std::int32_t fetchItemInfoForGame(const ktWString& guid)
{
    const ktByteBuffer form = itemInfoForm(guid);
    ktByteBuffer reply;
    if (!postToService(serviceUrl(ktServer::Api, "/iteminfo.php"), &form, reply, nullptr))
        return -1;
    const std::uint32_t result = reply.empty() ? RESULT_WORD_ERROR : resultOfReply(reply);
    if (result != RESULT_WORD_NONE)
        return -static_cast<std::int32_t>(result);
    ktItemInfo info;
    return readItemInfo(reply, info) ? writeItemInfoExchange(info) : -1;
}

} // namespace

const ktWorkerCommand kGetItemInfo{0xE, 0x20018, false, makeCommandRecord<ktItemInfoRecord>};

LRESULT handleItemInfoRequest()
{
    ktWString guid;
    if (!readNamedMappingString(kGuidField, kGuidMappingSize, guid))
        return -1;
    return fetchItemInfoForGame(guid);
}

LRESULT handleItemOwnedRequest()
{
    if (!isUserLoggedIn())
        return 2;
    ktWString guid;
    if (!readNamedMappingString(kGuidField, kGuidMappingSize, guid))
        return 1;
    std::uint32_t flags = 0;
    const std::uint32_t result =
        fetchItemOwnerFlags(currentLogin(), ktHeldPassword{currentPassword()}.text, guid, true, flags);
    if (result != RESULT_WORD_DONE)
        return static_cast<LRESULT>(result);
    return (flags & 1) ? 0 : -1;
}
