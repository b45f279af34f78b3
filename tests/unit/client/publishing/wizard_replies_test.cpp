#include "client/publishing/wizard/items.h"

#include <gtest/gtest.h>

#include <string>

namespace {

ktByteBuffer bytesOf(const std::string& text)
{
    return ktByteBuffer(text.begin(), text.end());
}

// A reply the parser could read, nested deeper than any the service writes: read as none.
std::string nestedPastTheLimit(const std::string& open, const std::string& close)
{
    std::string text = open;
    for (int i = 0; i < 100; ++i)
        text += "<x>";
    for (int i = 0; i < 100; ++i)
        text += "</x>";
    return text + close;
}

std::wstring joined(const ktWStringSet& set)
{
    std::wstring text;
    for (const ktWString& item : set)
        text += L"[" + std::wstring(item.c_str()) + L"]";
    return text;
}

struct ItemList {
    ktGameItems items;
    std::atomic<bool> pending{true};
    ktWString options;
    ktWString guid;
    ktWString title;
    bool none = false;

    void read(const std::string& reply)
    {
        readItemListReply(bytesOf(reply), items, pending, options, guid, title, none);
    }
};

} // namespace

TEST(WizardTitleInfo, NameAndTagsTogetherUpdatableAlways)
{
    ktWString name;
    ktWStringSet tags;
    bool updatable = false;
    readTitleInfoReply(bytesOf("<title_info><title>Game</title><tags>b,a,,a</tags><updatable/></title_info>"), name,
                       tags, updatable);
    EXPECT_EQ(std::wstring(name.c_str()), L"Game");
    EXPECT_EQ(joined(tags), L"[][a][b]");
    EXPECT_TRUE(updatable);

    ktWString otherName;
    ktWStringSet otherTags;
    bool otherUpdatable = false;
    readTitleInfoReply(bytesOf("<i><title>Game</title><tags></tags><updatable>no</updatable></i>"), otherName,
                       otherTags, otherUpdatable);
    EXPECT_TRUE(otherName.empty() && otherTags.empty());
    EXPECT_TRUE(otherUpdatable) << "only the element's presence counts";

    const std::string deep = nestedPastTheLimit("<title_info><title>Game</title><tags>a</tags>", "</title_info>");
    for (const std::string reply : {"ERROR", "NOITEM", "", "not xml at all", deep.c_str()}) {
        ktWString kept = L"kept";
        bool flag = false;
        readTitleInfoReply(bytesOf(reply), kept, tags, flag);
        EXPECT_EQ(std::wstring(kept.c_str()), L"kept") << reply.substr(0, 20);
        EXPECT_FALSE(flag) << reply.substr(0, 20);
    }
}

TEST(WizardItemList, ItemsByGuidOptionsInReplyOrder)
{
    ItemList list;
    list.read("<items><note/><item guid='g2' title='B' tags='x,y,'><ru><short>S</short><full/></ru>"
              "<de><short>K</short></de></item><other guid='g1' title='A'/></items>");
    ASSERT_EQ(list.items.size(), 2u);
    EXPECT_EQ(std::wstring(list.items.begin()->first.c_str()), L"g1");
    EXPECT_EQ(std::wstring(list.options.c_str()), L"<option value='g2'>B</option><option value='g1'>A</option>");
    EXPECT_EQ(std::wstring(list.guid.c_str()), L"g2");
    EXPECT_EQ(std::wstring(list.title.c_str()), L"B");
    EXPECT_FALSE(list.none);
    EXPECT_FALSE(list.pending);

    const ktGameItem& item = list.items[L"g2"];
    EXPECT_EQ(joined(item.tags), L"[x][y]");
    ASSERT_EQ(item.descriptions.size(), 1u) << "a language without a full element is left out";
    EXPECT_EQ(std::wstring(item.descriptions.begin()->second.first.c_str()), L"S");
    EXPECT_TRUE(item.descriptions.begin()->second.second.empty());
}

TEST(WizardItemList, RepeatedGuidsAndSkippedItems)
{
    ItemList list;
    list.read("<items><item guid='g' title='First' tags=',x'/><item guid='g' title='Second'/>"
              "<item guid='' title='No guid'/><item guid='h'/></items>");
    ASSERT_EQ(list.items.size(), 1u);
    EXPECT_EQ(std::wstring(list.items[L"g"].title.c_str()), L"Second");
    EXPECT_EQ(std::wstring(list.options.c_str()), L"<option value='g'>First</option><option value='g'>Second</option>");
}

TEST(WizardItemList, WordsAndEmptyLists)
{
    // Nested past the limit: read as no list, and asked for again.
    const std::string deep = nestedPastTheLimit("<items><item guid='g' title='T'/>", "</items>");
    const struct {
        std::string reply;
        bool pending;
        bool none;
    } cases[] = {
        {"EMPTY", false, true}, {"ERROR", true, true},
        {"", true, true},       {"<items><item title='no guid'/></items>", false, true},
        {deep, true, true},
    };
    for (const auto& c : cases) {
        ItemList list;
        list.read(c.reply);
        const std::string shown = c.reply.substr(0, 40);
        EXPECT_EQ(list.pending.load(), c.pending) << shown;
        EXPECT_EQ(list.none, c.none) << shown;
        EXPECT_TRUE(list.items.empty()) << shown;
    }
}

TEST(WizardMarkup, OutsideTextsAreEscaped)
{
    EXPECT_EQ(std::wstring(gameItemOptionHtml(L"g'1", L"Tom's <b>").c_str()),
              L"<option value='g&#39;1'>Tom&#39;s &lt;b&gt;</option>");
    EXPECT_EQ(std::wstring(gameItemTagButtonHtml(L"a&b", true).c_str()),
              L"<button type='checkbox' checked>a&amp;b</button> ");
    EXPECT_EQ(std::wstring(gameItemTagButtonHtml(L"<i>", false).c_str()),
              L"<button type='checkbox' >&lt;i&gt;</button> ");
}
