/*
 * Turns a reply's payload into the view that belongs to its kind. ktgcCreateReply finds the kind
 * in a table and runs its function, which makes the view in the reply's own arena and fills it in
 * wire order through a Decoder. One failed read makes the result null, so a half-filled view stays
 * unseen in the arena. The view and all it points to live exactly as long as the reply.
 */
#include "ktgameclient/src/replies.h"

namespace ktgc {

namespace {

// Menus nest; a hostile message must not run the decoder out of stack.
constexpr int kMaxMenuDepth = 32;

// The smallest wire sizes: a text is its count, a node five words, an item five texts, eight numbers and a count.
constexpr size_t kMinText = 4;
constexpr size_t kMinNode = 5 * 4;
// That is 20 + 32 + 4 = 56 bytes. These minimums divide the bytes left, so one set above the true
// smallest size would refuse valid messages.
constexpr size_t kMinItem = 5 * kMinText + 8 * 4 + 4;
constexpr size_t kMinStatPair = kMinText + 8;

// Holds references only, so it must not outlive the reader or the reply whose arena it fills.
struct Decoder {
    ktGcReader& in;
    Arena& arena;
    TextWidth width;

    bool text(ktgcText& out) { return in.readText(arena, width, out); }

    bool texts(ktgcText* out, int count)
    {
        for (int i = 0; i < count; ++i)
            if (!text(out[i]))
                return false;
        return true;
    }

    bool textList(ktGcTextList& list)
    {
        uint32_t count = 0;
        if (!in.readCount(kMinText, count))
            return false;
        // A count of zero gives a null array, and the loop in texts then reads nothing.
        ktgcText* items = arena.make<ktgcText>(count);
        list.texts = items;
        list.count = static_cast<int32_t>(count);
        return texts(items, static_cast<int>(count));
    }

    bool item(ktGcItemView& view)
    {
        int32_t i4 = 0;
        if (!texts(view.texts, 5) || !in.readF32(view.value) || !in.readI32(view.i1) || !in.readI32(view.i2) ||
            !in.readI32(view.i3) || !in.readI32(i4) || !in.readI32(view.i5) || !in.readI32(view.i6) ||
            !in.readI32(view.i7))
            return false;
        // Any non-zero word becomes 1: a 7 on the wire reaches the game as 1.
        view.flag = i4 != 0 ? 1 : 0;
        // The tags pointer is set even when the item has no tags; the list behind it then has
        // count 0.
        ktGcTextList* tags = arena.make<ktGcTextList>();
        view.tags = tags;
        return textList(*tags);
    }

    // The wire order is depth first: two texts, the value and the child count, then each child
    // with its whole subtree, and only then the item count and the items. Reading the items
    // earlier would take a child's bytes for their count.
    bool node(ktGcItemMenuNode& view, int depth)
    {
        // The root has depth 0, so depths 0 to 32 pass, and a single node at depth 33 fails the
        // whole menu.
        if (depth > kMaxMenuDepth)
            return false;
        uint32_t children = 0;
        if (!text(view.first) || !text(view.second) || !in.readI32(view.value) || !in.readCount(kMinNode, children))
            return false;
        ktGcItemMenuNode* childViews = arena.make<ktGcItemMenuNode>(children);
        view.children = childViews;
        view.childCount = static_cast<int32_t>(children);
        for (uint32_t i = 0; i < children; ++i)
            if (!node(childViews[i], depth + 1))
                return false;
        uint32_t items = 0;
        if (!in.readCount(kMinItem, items))
            return false;
        ktGcItemView* itemViews = arena.make<ktGcItemView>(items);
        view.items = itemViews;
        view.itemCount = static_cast<int32_t>(items);
        for (uint32_t i = 0; i < items; ++i)
            if (!item(itemViews[i]))
                return false;
        return true;
    }
};

using DecodeFn = const void* (*)(Decoder&);

// The payload is the stored characters themselves, not a struct that points to them.
const void* decodeText(Decoder& d)
{
    ktgcText text = nullptr;
    return d.text(text) ? text : nullptr;
}

const void* decodeBlob(Decoder& d)
{
    ktGcBlob* blob = d.arena.make<ktGcBlob>();
    return d.in.readBlob(d.arena, *blob) ? blob : nullptr;
}

const void* decodeTriple(Decoder& d)
{
    ktGcTextTriple* view = d.arena.make<ktGcTextTriple>();
    return d.text(view->first) && d.text(view->second) && d.text(view->third) ? view : nullptr;
}

const void* decodeQuad(Decoder& d)
{
    ktGcTextQuad* view = d.arena.make<ktGcTextQuad>();
    return d.texts(view->texts, 4) && d.in.readF32(view->value) ? view : nullptr;
}

const void* decodeTextList(Decoder& d)
{
    ktGcTextList* view = d.arena.make<ktGcTextList>();
    return d.textList(*view) ? view : nullptr;
}

const void* decodeItemMenu(Decoder& d)
{
    ktGcItemMenu* view = d.arena.make<ktGcItemMenu>();
    ktGcItemMenuNode* root = d.arena.make<ktGcItemMenuNode>();
    view->root = root;
    return d.text(view->title) && d.node(*root, 0) ? view : nullptr;
}

// The number is handed over by pointer, so that a decoded 0 differs from null, which means
// failure.
const void* decodeInt(Decoder& d)
{
    int32_t* value = d.arena.make<int32_t>();
    return d.in.readI32(*value) ? value : nullptr;
}

const void* decodeStatList(Decoder& d)
{
    uint32_t named = 0;
    uint32_t plain = 0;
    if (!d.in.readU32(named) || !d.in.readU32(plain))
        return nullptr;
    // Both counts come before the records, so each is held against the same bytes: with 24 left,
    // up to 2 named (12 each) or 6 plain (4 each) pass. Together they may still claim more than is
    // there; a read below then fails and the view is dropped.
    if (named > d.in.remaining() / kMinStatPair || plain > d.in.remaining() / kMinText)
        return nullptr;
    ktGcStatList* view = d.arena.make<ktGcStatList>();
    ktGcStatEntry* entries = d.arena.make<ktGcStatEntry>(size_t{named} + plain);
    view->entries = entries;
    view->count = static_cast<int32_t>(named + plain);
    for (uint32_t i = 0; i < named; ++i) {
        entries[i].type = 0;
        if (!d.text(entries[i].text) || !d.in.readU64Halves(entries[i].valueLow, entries[i].valueHigh))
            return nullptr;
    }
    // Plain entries follow the named ones in the same array and carry no number on the wire; their
    // value halves keep the arena's zeros.
    for (uint32_t i = named; i < named + plain; ++i) {
        entries[i].type = 1;
        if (!d.text(entries[i].text))
            return nullptr;
    }
    return view;
}

const void* decodeDownloaderInfo(Decoder& d)
{
    ktGcDownloaderInfo* view = d.arena.make<ktGcDownloaderInfo>();
    ktGcBlob* blob = d.arena.make<ktGcBlob>();
    view->blob = blob;
    return d.texts(view->texts, 3) && d.in.readI32(view->first) && d.in.readI32(view->second) &&
                   d.in.readBlob(d.arena, *blob)
               ? view
               : nullptr;
}

struct KindDecoder {
    int32_t kind;
    DecodeFn decode;
};

// The lookup stops at the first match, so a kind may stand here only once. A kind that is not
// listed gives a reply with a null payload, not an error.
constexpr KindDecoder kDecoders[] = {
    {5, decodeText},  {15, decodeText},     {18, decodeText},
    {19, decodeText}, {21, decodeText},     {22, decodeText},
    {10, decodeBlob}, {11, decodeBlob},     {13, decodeTriple},
    {14, decodeQuad}, {17, decodeTextList}, {20, decodeItemMenu},
    {24, decodeInt},  {28, decodeStatList}, {0xFFFFFF, decodeDownloaderInfo},
};

} // namespace

std::unique_ptr<ktGcReply> ktgcCreateReply(int32_t kind, ktGcReader* reader, TextWidth width)
{
    auto reply = std::make_unique<ktGcReply>();
    if (!reader)
        return reply;
    for (const KindDecoder& entry : kDecoders) {
        if (entry.kind == kind) {
            Decoder decoder{*reader, reply->m_arena, width};
            reply->m_view = entry.decode(decoder);
            break;
        }
    }
    return reply;
}

} // namespace ktgc
