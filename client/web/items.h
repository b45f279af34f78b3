// What the service knows of a store item (by its GUID) for the games, and whether it has the item's torrent.
// The calls block their calling thread, one of the game API's workers.
#pragma once

#include "client/base/strings.h"

#include <cstdint>

// Where each wanted value of an item information reply goes; a null member is not wanted.
struct ktItemInfoTargets {
    ktWString* title = nullptr;
    ktWString* shortDescription = nullptr;
    std::int32_t* itemKind = nullptr;
    ktWString* addActData = nullptr;
    std::int32_t* priceUnits = nullptr;
    std::int32_t* priceHundredths = nullptr;
    std::int32_t* purchaseType = nullptr;
    ktWString* data = nullptr;
    std::int32_t* date = nullptr;
    std::uint32_t* flags = nullptr; // 1 owner, 2 downloadable, 4 can buy
    ktWString* area = nullptr;
    ktWString* customTag = nullptr;
};

inline constexpr std::uint32_t ITEM_OWNER = 1;
inline constexpr std::uint32_t ITEM_DOWNLOADABLE = 2;
inline constexpr std::uint32_t ITEM_CAN_BUY = 4;

std::uint32_t fetchItemInfo(const wchar_t* login, const wchar_t* password, const wchar_t* uid,
                            ktItemInfoTargets& targets, std::int32_t idx, bool purchaseOnly);
std::uint32_t fetchItemInfoFull(const wchar_t* login, const wchar_t* password, const wchar_t* uid,
                                ktItemInfoTargets& targets, std::int32_t idx);
std::uint32_t fetchItemPurchaseInfo(const wchar_t* login, const wchar_t* password, const wchar_t* uid,
                                    ktItemInfoTargets& targets, std::int32_t idx);
std::uint32_t parseItemInfo(const ktByteBuffer& reply, ktItemInfoTargets& targets);
std::int32_t itemKindFromText(const wchar_t* text);
// A price "12.5" gives 12 and 50 hundredths, ".75" gives 0 and 75.
void parsePrice(const wchar_t* text, std::int32_t& units, std::int32_t& hundredths);

std::uint32_t fetchTorrent(const wchar_t* login, const wchar_t* password, const wchar_t* uid);
