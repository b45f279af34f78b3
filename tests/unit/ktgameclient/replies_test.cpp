/*
 * Builds payloads with the peer's message writer and decodes them through ktGcReader and
 * ktgcCreateReply, the way from the wire to the view a game receives. A test starts from body(),
 * appends fields in wire order and passes the message to decode(), whose result owns the reply
 * that the view belongs to. Well-formed payloads are compared field by field, while short,
 * oversized or too deeply nested ones must give a null view.
 */
#include "ktgameclient/src/replies.h"

#include "tests/programs/kestrapeer/peer.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ktgc;

namespace {

// The payload of a message built by the peer, without its 12-byte header.
std::vector<uint8_t> payloadOf(const peer::Message& message)
{
    return {message.bytes().begin() + 12, message.bytes().end()};
}

// Keeps the payload beside the reply, so the buffer that the reader was given lives as long as the
// reply. Moving a Decoded leaves both heap blocks where they are.
struct Decoded {
    std::vector<uint8_t> bytes;
    std::unique_ptr<ktGcReply> reply;
    const void* view() const { return reply->payload(); }
};

Decoded decode(int32_t kind, const peer::Message& message, TextWidth width = TextWidth::Utf16)
{
    Decoded d{payloadOf(message), nullptr};
    ktGcReader reader(d.bytes.data(), d.bytes.size());
    d.reply = ktgcCreateReply(kind, &reader, width);
    return d;
}

// The header's three values are arbitrary zeros, because payloadOf cuts them off.
peer::Message body()
{
    return peer::Message(0, 0, 0);
}

// A complete menu whose nodes each hold one child, `depth` levels down.
peer::Message nestedMenu(int depth)
{
    peer::Message m = body().text(L"menu");
    // A node starts with two texts, a number and its child count, which is 1 except at the deepest
    // level.
    for (int i = 0; i < depth; ++i)
        m.text(L"").text(L"").u32(0).u32(i + 1 < depth ? 1 : 0);
    // A node's item count follows its children, so the counts come from the deepest node back to
    // the root. A depth of 2 ends with two zeros.
    for (int i = 0; i < depth; ++i)
        m.u32(0);
    return m;
}

std::wstring wide(ktgcText text)
{
    // For views decoded as TextWidth::Utf16: ktgcText carries no type, and UTF-8 bytes would be
    // read as wide units.
    return static_cast<const wchar_t*>(text);
}

} // namespace

TEST(Replies, TextsComeInTheWidthTheRequestAskedFor)
{
    const auto message = body().text(L"Zo\u00eb \u00dc");
    const Decoded utf8 = decode(5, message, TextWidth::Utf8);
    ASSERT_NE(utf8.view(), nullptr);
    EXPECT_STREQ(static_cast<const char*>(utf8.view()), "Zo\xc3\xab \xc3\x9c");
    const Decoded utf16 = decode(5, message);
    EXPECT_EQ(wide(utf16.view()), L"Zo\u00eb \u00dc");
    // An empty text gives an empty string, not a null view. The temporary Decoded lives until the
    // comparison is done.
    EXPECT_STREQ(static_cast<const char*>(decode(5, body().text(L""), TextWidth::Utf8).view()), "");
}

TEST(Replies, RecordsKeepTheirFieldsInViewOrder)
{
    const Decoded triple = decode(13, body().text(L"one").text(L"two").text(L"three"));
    const auto* slots = static_cast<const ktgcText*>(triple.view());
    ASSERT_NE(slots, nullptr);
    EXPECT_EQ(wide(slots[0]), L"one");
    EXPECT_EQ(wide(slots[1]), L"three") << "the view puts the wire's third text second";
    EXPECT_EQ(wide(slots[2]), L"two");

    const Decoded quad = decode(14, body().text(L"a").text(L"b").text(L"c").text(L"d").f32(2.5f));
    const auto* q = static_cast<const ktGcTextQuad*>(quad.view());
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(wide(q->texts[3]), L"d");
    EXPECT_EQ(q->value, 2.5f);

    // Two counts come first, one for each sort of entry, and the view joins both sorts: 1 + 1 = 2.
    // Type 0 has a text and two numbers; type 1 has just a text, so its valueLow is 0.
    const Decoded stats = decode(28, body().u32(1).u32(1).text(L"score").u32(7).u32(1).text(L"note"));
    const auto* s = static_cast<const ktGcStatList*>(stats.view());
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->count, 2);
    EXPECT_EQ(s->entries[0].type, 0);
    EXPECT_EQ(wide(s->entries[0].text), L"score");
    EXPECT_EQ(s->entries[0].valueLow, 7);
    EXPECT_EQ(s->entries[0].valueHigh, 1);
    EXPECT_EQ(s->entries[1].type, 1);
    EXPECT_EQ(wide(s->entries[1].text), L"note");
    EXPECT_EQ(s->entries[1].valueLow, 0);

    const Decoded blob = decode(0xFFFFFF, body().text(L"x").text(L"y").text(L"z").u32(3).u32(4).blob({9, 8}));
    const auto* info = static_cast<const ktGcDownloaderInfo*>(blob.view());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->second, 4);
    ASSERT_EQ(info->blob->size, 2);
    EXPECT_EQ(info->blob->bytes[1], 8);
}

TEST(Replies, ItemMenuNestsNodesItemsAndTags)
{
    // Writes one item: five texts, a float, seven numbers and the tags. Most numbers equal their
    // position, so a field read from the wrong place shows: i5 is the fifth.
    auto item = [](peer::Message& m, const wchar_t* tag) -> peer::Message& {
        m.text(L"t1").text(L"t2").text(L"t3").text(L"t4").text(L"t5").f32(1.5f);
        m.u32(1).u32(2).u32(3).u32(42).u32(5).u32(6).u32(7);
        return tag ? m.u32(1).text(tag) : m.u32(0);
    };
    peer::Message m = body().text(L"menu").text(L"root").text(L"r2").u32(9).u32(1);
    m.text(L"child").text(L"c2").u32(10).u32(0).u32(1);
    item(m, L"red");
    // The root's own items come after its child is complete.
    m.u32(1);
    item(m, nullptr);
    const Decoded menu = decode(20, m);
    const auto* view = static_cast<const ktGcItemMenu*>(menu.view());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(wide(view->title), L"menu");
    EXPECT_EQ(view->root->value, 9);
    ASSERT_EQ(view->root->childCount, 1);
    const ktGcItemMenuNode& child = view->root->children[0];
    ASSERT_EQ(child.itemCount, 1);
    EXPECT_EQ(child.items[0].flag, 1);
    EXPECT_EQ(child.items[0].i5, 5);
    ASSERT_EQ(child.items[0].tags->count, 1);
    EXPECT_EQ(wide(child.items[0].tags->texts[0]), L"red");
    ASSERT_EQ(view->root->itemCount, 1);
    // Without tags the item still has its tag list, but the array in it is null.
    EXPECT_EQ(view->root->items[0].tags->texts, nullptr);
}

TEST(Replies, AnyShortOrHostilePayloadGivesNoView)
{
    auto items = [](int count) {
        peer::Message m = body().text(L"menu").text(L"n").text(L"m").u32(0).u32(0).u32(count);
        for (int i = 0; i < count; ++i)
            m.text(L"1")
                .text(L"2")
                .text(L"3")
                .text(L"4")
                .text(L"5")
                .f32(0)
                .u32(0)
                .u32(0)
                .u32(0)
                .u32(0)
                .u32(0)
                .u32(0)
                .u32(0);
        return m.u32(0); // the first item's tag count; the second item lacks its own
    };
    const peer::Message deep = nestedMenu(100);
    // A menu ten levels deep decodes, so the refusal of a hundred levels comes from the depth and
    // not from the way nestedMenu builds it.
    ASSERT_NE(decode(20, nestedMenu(10)).view(), nullptr);
    // The first text announces three units and brings two. The huge counts also test the size
    // arithmetic: 0x40000000 pointers of four bytes come to 0 in 32 bits.
    const struct {
        const char* what;
        int32_t kind;
        peer::Message message;
    } cases[] = {
        {"a text cut short", 5, body().u32(3).u32(0x00620061)},
        {"a huge text count", 5, body().u32(0xFFFFFFFF)},
        {"a list with missing texts", 17, body().u32(2).text(L"only")},
        {"a huge list count", 17, body().u32(0x40000000)},
        {"a blob cut short", 10, body().u32(5).u32(0)},
        {"stats with a huge count", 28, body().u32(0x7FFFFFFF).u32(0)},
        {"a menu whose second item lacks its tag count", 20, items(2)},
        {"a menu nested without end", 20, deep},
        {"a float missing", 14, body().text(L"a").text(L"b").text(L"c").text(L"d")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode(c.kind, c.message).view(), nullptr) << c.what;
}

TEST(Replies, EmptyListsHaveNoArraysAndUnknownKindsNoView)
{
    const Decoded list = decode(17, body().u32(0));
    const auto* view = static_cast<const ktGcTextList*>(list.view());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->texts, nullptr);
    EXPECT_EQ(view->count, 0);
    EXPECT_EQ(decode(42, body().text(L"x")).view(), nullptr);
    // Even without a reader there is a reply object, whose payload is null, so callers can ask for
    // the payload without checking the reply first.
    EXPECT_EQ(ktgcCreateReply(5, nullptr, TextWidth::Utf16)->payload(), nullptr);
}
