#include "client/web/items.h"

#include "client/base/text/convert.h"
#include "client/base/text/format.h"
#include "client/web/forms.h"
#include "client/web/hosts.h"
#include "client/web/results.h"
#include "client/web/web_client.h"

#include <cwchar>
#include <cwctype>

namespace {

constexpr size_t kMaxCredentialUnits = 127;
constexpr size_t kPriceUnits = 256;

bool credentialsFit(const wchar_t* login, const wchar_t* password)
{
    const size_t a = login ? wcslen(login) : 0;
    const size_t b = password ? wcslen(password) : 0;
    return a > 0 && a <= kMaxCredentialUnits && b > 0 && b <= kMaxCredentialUnits;
}

struct TextNumber {
    const wchar_t* text;
    std::int32_t number;
};

constexpr TextNumber kPurchaseTypes[] = {
    {L"kestra", 1}, {L"own", 2},     {L"sms", 3},       {L"casual", 7},
    {L"mobile", 8}, {L"archive", 9}, {L"preorder", 10}, {L"subscription", 11},
};

constexpr TextNumber kItemKinds[] = {{L"casual", 2}, {L"mobile", 3}, {L"archive", 4}};

std::int32_t lookUp(const TextNumber* table, size_t count, const wchar_t* text)
{
    for (size_t i = 0; i < count; ++i) {
        if (equalsNoCase(table[i].text, text))
            return table[i].number;
    }
    return 0;
}

bool flagSet(const ktReplyFields& fields, const char* key)
{
    const auto found = fields.find(key);
    return found != fields.end() && !found->second.empty() && found->second[0] == L'1';
}

std::int32_t decimal(const wchar_t* text)
{
    return static_cast<std::int32_t>(wcstol(text, nullptr, 10));
}

// The digits after the point are a decimal fraction: "5" is five tenths, "75" seventy-five hundredths.
std::int32_t hundredthsOf(const wchar_t* digits)
{
    if (!digits || !*digits)
        return 0;
    if (*digits == L'-' || *digits == L'+')
        return 0;
    std::int32_t value = 0;
    int places = 0;
    for (const wchar_t* p = digits; *p >= L'0' && *p <= L'9'; ++p) {
        if (places == 2)
            return 0; // more than two places is no price the service writes
        value = value * 10 + (*p - L'0');
        ++places;
    }
    if (places == 1)
        value *= 10;
    return value;
}

} // namespace

std::int32_t itemKindFromText(const wchar_t* text)
{
    return text ? lookUp(kItemKinds, std::size(kItemKinds), text) : 0;
}

void parsePrice(const wchar_t* text, std::int32_t& units, std::int32_t& hundredths)
{
    units = 0;
    hundredths = 0;
    if (!text || !*text)
        return;
    const wchar_t* point = wcschr(text, L'.');
    if (point != text) {
        units = decimal(text);
        if (units < 0)
            units = 0;
    }
    if (point) {
        const std::int32_t part = hundredthsOf(point + 1);
        hundredths = part < 0 || part > 99 ? 0 : part;
    }
}

std::uint32_t parseItemInfo(const ktByteBuffer& reply, ktItemInfoTargets& targets)
{
    ktReplyFields fields;
    parseReplyFields(utf8StringToWide(reply), fields);
    const struct {
        ktWString* target;
        const char* key;
    } texts[] = {
        {targets.title, "title"},
        {targets.shortDescription, "short_desc"},
        {targets.addActData, "add_act_data"},
        {targets.data, "data"},
        {targets.area, "area"},
        {targets.customTag, "custom_tag"},
    };
    for (const auto& text : texts) {
        if (text.target)
            *text.target = replyField(fields, text.key);
    }
    if (targets.date)
        *targets.date = decimal(replyField(fields, "date").c_str());
    if (targets.flags) {
        std::uint32_t flags = 0;
        if (flagSet(fields, "owner"))
            flags |= ITEM_OWNER;
        if (flagSet(fields, "downloadable"))
            flags |= ITEM_DOWNLOADABLE;
        if (flagSet(fields, "can_buy"))
            flags |= ITEM_CAN_BUY;
        *targets.flags = flags;
    }
    if (targets.purchaseType)
        *targets.purchaseType = lookUp(kPurchaseTypes, std::size(kPurchaseTypes), replyField(fields, "type").c_str());
    if (targets.itemKind)
        *targets.itemKind = itemKindFromText(replyField(fields, "add_act").c_str());
    if (targets.priceUnits || targets.priceHundredths) {
        wchar_t price[kPriceUnits] = {};
        wchar_t* buffer = price;
        copyReplyField(fields, "price", &buffer, kPriceUnits);
        std::int32_t units = 0;
        std::int32_t hundredths = 0;
        if (buffer)
            parsePrice(buffer, units, hundredths);
        if (targets.priceUnits)
            *targets.priceUnits = units;
        if (targets.priceHundredths)
            *targets.priceHundredths = hundredths;
    }
    return RESULT_DONE;
}

std::uint32_t fetchItemInfo(const wchar_t* login, const wchar_t* password, const wchar_t* uid,
                            ktItemInfoTargets& targets, std::int32_t idx, bool purchaseOnly)
{
    if (!credentialsFit(login, password))
        return RESULT_ERROR;
    ktFormParams form;
    addFormCredentials(form, login, password);
    appendFormField(form, "uid", wideToUtf8(uid), false);
    addFormInt(form, "idx", idx, false);
    if (purchaseOnly)
        addFormInt(form, "purchase_only", 1, false);
    ktByteBuffer reply;
    if (!ktWebClient::instance().sendRequest(apiUrl("/iteminfo.php").c_str(), &form, &reply, nullptr, nullptr) ||
        reply.empty())
        return RESULT_ERROR;
    ktByteBuffer text = reply;
    const std::uint32_t code = getResultCode(terminatedBytes(text));
    if (code != RESULT_NO_WORD)
        return code;
    return parseItemInfo(reply, targets);
}

std::uint32_t fetchItemInfoFull(const wchar_t* login, const wchar_t* password, const wchar_t* uid,
                                ktItemInfoTargets& targets, std::int32_t idx)
{
    return fetchItemInfo(login, password, uid, targets, idx, false);
}

std::uint32_t fetchItemPurchaseInfo(const wchar_t* login, const wchar_t* password, const wchar_t* uid,
                                    ktItemInfoTargets& targets, std::int32_t idx)
{
    return fetchItemInfo(login, password, uid, targets, idx, true);
}

std::uint32_t fetchTorrent(const wchar_t* login, const wchar_t* password, const wchar_t* uid)
{
    if (!credentialsFit(login, password))
        return RESULT_ERROR;
    ktFormParams form;
    addFormLoginPass(form, wideToUtf8(login).c_str(), wideToUtf8(password).c_str());
    appendFormField(form, "uid", wideToUtf8(uid), false);
    ktByteBuffer reply;
    if (!ktWebClient::instance().sendRequest(apiUrl("/get_torrent.php").c_str(), &form, &reply, nullptr, nullptr) ||
        reply.empty())
        return RESULT_ERROR;
    const std::uint32_t code = getResultCode(terminatedBytes(reply));
    return code == RESULT_NO_WORD ? RESULT_DONE : code;
}
