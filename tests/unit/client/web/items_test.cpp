/*
 * Checks how item texts from the server become numbers, flags and strings: prices, whole key=value
 * replies and item kinds. Outputs start with values the parser should not produce, so a target
 * left unwritten shows up as a failure.
 */
#include "client/web/items.h"

#include <gtest/gtest.h>

namespace {

ktByteBuffer bytesOf(const std::string& text)
{
    return ktByteBuffer(text.begin(), text.end());
}

} // namespace

TEST(ItemPrice, PointSplitsUnitsAndHundredths)
{
    // The part after the point counts hundredths: "12.5" gives 50 and "12.05" gives 5. Three
    // digits, as in "1.150", give 0, and a negative amount gives 0 units but keeps its 20
    // hundredths.
    const struct {
        const wchar_t* text;
        std::int32_t units;
        std::int32_t hundredths;
    } cases[] = {
        {L"12.50", 12, 50}, {L"12.5", 12, 50}, {L"7", 7, 0},      {L"-3.20", 0, 20},
        {L"1.150", 1, 0},   {L".75", 0, 75},   {L"12.05", 12, 5}, {L"", 0, 0},
    };
    for (const auto& c : cases) {
        std::int32_t units = -1;
        std::int32_t hundredths = -1;
        parsePrice(c.text, units, hundredths);
        EXPECT_EQ(units, c.units) << testing::PrintToString(std::wstring(c.text));
        EXPECT_EQ(hundredths, c.hundredths) << testing::PrintToString(std::wstring(c.text));
    }
}

TEST(ItemInfo, WantedTargetsOnlyWithDefaultsForMissingKeys)
{
    ktWString title = L"untouched";
    ktWString area = L"x";
    std::int32_t type = -1;
    std::int32_t kind = -1;
    // Starts with bits set, so the flags must be replaced and not merely added to.
    std::uint32_t flags = 0xFF;
    std::int32_t units = -1;
    std::int32_t hundredths = -1;
    ktItemInfoTargets targets;
    targets.title = &title;
    targets.area = &area;
    targets.purchaseType = &type;
    targets.itemKind = &kind;
    targets.flags = &flags;
    targets.priceUnits = &units;
    targets.priceHundredths = &hundredths;
    // There is no area key, so that target becomes empty. The bytes e2 80 94 are the UTF-8 dash
    // U+2014.
    parseItemInfo(bytesOf("title=Harrow \xe2\x80\x94 Gold\ntype=Own\nadd_act=ARCHIVE\nowner=1\ncan_buy=10\n"
                          "downloadable=0\nprice=4.9\n"),
                  targets);
    EXPECT_EQ(title, L"Harrow \u2014 Gold");
    EXPECT_EQ(area, L"");
    EXPECT_EQ(type, 2);
    EXPECT_EQ(kind, 4);
    // "can_buy=10" counts as set, while "downloadable=0" adds no flag.
    EXPECT_EQ(flags, ITEM_OWNER | ITEM_CAN_BUY);
    EXPECT_EQ(units, 4);
    EXPECT_EQ(hundredths, 90);
}

TEST(ItemInfo, UnknownTextsMapToZero)
{
    EXPECT_EQ(itemKindFromText(nullptr), 0);
    EXPECT_EQ(itemKindFromText(L"boxed"), 0);
    EXPECT_EQ(itemKindFromText(L"Mobile"), 3);
}
