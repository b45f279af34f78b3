/*
 * Implements the in-memory tree of bencoded values: the owning ref, the value classes and the
 * setters and lookups that work on them. A ref forwards its reads to the value it holds, or to a
 * shared null value when empty, so callers can chain reads without checking. Copying a ref clones
 * its value, and cloning a container copies the refs inside it, which carries the copy down the
 * whole tree. The setters go through keepKind, which decides between changing the held value in
 * place and replacing it.
 */
#include "client/publishing/bencode/value.h"

#include "client/base/text/convert.h"

#include <cstring>

bool ktBencodeKeyLess::operator()(const ktString& a, const ktString& b) const
{
    // std::memcmp compares bytes as unsigned and does not stop at a zero byte. "Z" (0x5A) comes
    // before "a" (0x61), and "ab" before "abc", where the common two bytes tie and the size
    // decides. The writer relies on this order.
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    const int order = common ? std::memcmp(a.data(), b.data(), common) : 0;
    return order < 0 || (order == 0 && a.size() < b.size());
}

// ---- The shared values. Function-local statics are built once, safely also when two threads meet them first.

const ktBencodeValue& nullBencodeValue()
{
    // The plain base class itself serves as the null value; its default reads supply the false, 0
    // and empty answers.
    static const ktBencodeValue value;
    return value;
}

const ktBencodeRef& nullBencodeRef()
{
    static const ktBencodeRef ref;
    return ref;
}

const ktByteBuffer& emptyBencodeBytes()
{
    static const ktByteBuffer bytes;
    return bytes;
}

const ktBencodeMembers& emptyBencodeMembers()
{
    static const ktBencodeMembers members;
    return members;
}

const ktBencodeItems& emptyBencodeList()
{
    static const ktBencodeItems items;
    return items;
}

// ---- ktBencodeRef

ktBencodeRef::ktBencodeRef() noexcept = default;
// The special members are defined here because ktBencodeValue is only forward-declared where the
// ref class is defined, and deleting through the unique_ptr needs the complete type.
ktBencodeRef::ktBencodeRef(std::unique_ptr<ktBencodeValue> value) noexcept : m_value(std::move(value)) {}
ktBencodeRef::~ktBencodeRef() = default;
ktBencodeRef::ktBencodeRef(ktBencodeRef&& other) noexcept = default;
ktBencodeRef& ktBencodeRef::operator=(ktBencodeRef&& other) noexcept = default;

// The virtual clone copies the value as its real class. A ref that holds a plain ktBencodeValue
// yields an empty copy, since that clone gives null.
ktBencodeRef::ktBencodeRef(const ktBencodeRef& other) : m_value(other.m_value ? other.m_value->clone() : nullptr) {}

ktBencodeRef& ktBencodeRef::operator=(const ktBencodeRef& other)
{
    // The clone is finished before the old value is deleted, so a ref may be assigned from one of
    // its own descendants, as in ref = ref.items()[0]. The self test avoids rebuilding the tree,
    // which would invalidate references into it.
    if (this != &other)
        m_value = other.m_value ? other.m_value->clone() : nullptr;
    return *this;
}

void ktBencodeRef::reset(std::unique_ptr<ktBencodeValue> value) noexcept
{
    m_value = std::move(value);
}

const ktBencodeValue& ktBencodeRef::value() const
{
    // The one place that deals with an empty ref; the forwarding reads below depend on it and make
    // no null test.
    return m_value ? *m_value : nullBencodeValue();
}

bool ktBencodeRef::isInteger() const
{
    return value().isInteger();
}
bool ktBencodeRef::isString() const
{
    return value().isString();
}
bool ktBencodeRef::isDictionary() const
{
    return value().isDictionary();
}
bool ktBencodeRef::isList() const
{
    return value().isList();
}
bool ktBencodeRef::hasKey(const ktString& key) const
{
    return value().hasKey(key);
}
std::int64_t ktBencodeRef::getInteger() const
{
    return value().getInteger();
}
ktWString ktBencodeRef::getWideText() const
{
    return value().getWideText();
}
ktString ktBencodeRef::getText() const
{
    return value().getText();
}
// The reference points into the held value and lasts until that value is changed or deleted; for a
// value of another kind it is the shared empty buffer.
const ktByteBuffer& ktBencodeRef::bytes() const
{
    return value().bytes();
}
const ktBencodeMembers& ktBencodeRef::members() const
{
    return value().members();
}
const ktBencodeItems& ktBencodeRef::items() const
{
    return value().items();
}

// ---- The value classes

ktBencodeValue::~ktBencodeValue() = default;

bool ktBencodeValue::hasKey(const ktString&) const
{
    return false;
}
ktWString ktBencodeValue::getWideText() const
{
    return {};
}
ktString ktBencodeValue::getText() const
{
    return {};
}
const ktByteBuffer& ktBencodeValue::bytes() const
{
    return emptyBencodeBytes();
}
const ktBencodeMembers& ktBencodeValue::members() const
{
    return emptyBencodeMembers();
}
const ktBencodeItems& ktBencodeValue::items() const
{
    return emptyBencodeList();
}

std::unique_ptr<ktBencodeValue> ktBencodeInteger::clone() const
{
    return std::make_unique<ktBencodeInteger>(m_value);
}

ktWString ktBencodeString::getWideText() const
{
    if (m_bytes.empty())
        return {};
    // The byte count is passed along because the buffer has no terminating zero.
    return utf8ToWide(reinterpret_cast<const char*>(m_bytes.data()), static_cast<int>(m_bytes.size()));
}

ktString ktBencodeString::getText() const
{
    // Takes the bytes unconverted, zero bytes included, because the size is given explicitly.
    return ktString(reinterpret_cast<const char*>(m_bytes.data()), m_bytes.size());
}

void ktBencodeString::assignFromString(const ktString& text)
{
    const auto* first = reinterpret_cast<const std::uint8_t*>(text.data());
    m_bytes.assign(first, first + text.size());
}

void ktBencodeString::assignFromWideString(const ktWString& text)
{
    // The old bytes are dropped first, as the conversion writes into this same buffer.
    m_bytes.clear();
    wideToUtf8Bytes(text.data(), static_cast<int>(text.size()), m_bytes);
}

void ktBencodeString::assignFromBytes(const ktByteBuffer& bytes)
{
    // Setting a ref from its own bytes() arrives here with the buffer itself and changes nothing.
    if (&bytes != &m_bytes)
        m_bytes = bytes;
}

std::unique_ptr<ktBencodeValue> ktBencodeString::clone() const
{
    return std::make_unique<ktBencodeString>(m_bytes);
}

void ktBencodeList::assignItems(const ktBencodeItems& items)
{
    // Assigning the container copies its refs, and thereby clones the tree below each item.
    if (&items != &m_items)
        m_items = items;
}

std::unique_ptr<ktBencodeValue> ktBencodeList::clone() const
{
    // The constructor takes its items by value; copying m_items into that parameter does the deep
    // copy, and the constructor then moves it into place.
    return std::make_unique<ktBencodeList>(m_items);
}

void ktBencodeDictionary::assignMembers(const ktBencodeMembers& members)
{
    if (&members != &m_members)
        m_members = members;
}

std::unique_ptr<ktBencodeValue> ktBencodeDictionary::clone() const
{
    return std::make_unique<ktBencodeDictionary>(m_members);
}

// ---- Setters

namespace {

// The value of the ref as the wanted kind, or null after deleting a value of another kind.
template <typename Kind>
Kind* keepKind(ktBencodeRef& ref, bool (ktBencodeValue::*isKind)() const)
{
    // The predicate must belong to Kind, as the cast rests on it alone. That holds because each of
    // the four predicates is overridden to true in just one final class.
    ktBencodeValue* held = ref.get();
    if (held && (held->*isKind)())
        return static_cast<Kind*>(held);
    // Runs before the setter reads its argument. The argument must therefore not live inside a
    // value of another kind held by the same ref, such as the bytes of an item when a list is
    // being turned into a string.
    ref.reset();
    return nullptr;
}

} // namespace

ktBencodeRef& setBencodeInteger(ktBencodeRef& ref, std::int64_t value)
{
    if (auto* held = keepKind<ktBencodeInteger>(ref, &ktBencodeValue::isInteger))
        held->setInteger(value);
    else
        ref.reset(std::make_unique<ktBencodeInteger>(value));
    return ref;
}

ktBencodeRef& setBencodeBytes(ktBencodeRef& ref, const ktByteBuffer& bytes)
{
    if (auto* held = keepKind<ktBencodeString>(ref, &ktBencodeValue::isString))
        held->assignFromBytes(bytes);
    else
        ref.reset(std::make_unique<ktBencodeString>(bytes));
    return ref;
}

ktBencodeRef& setBencodeBytes(ktBencodeRef& ref, ktByteBuffer&& bytes)
{
    // takeBytes is not virtual, so it needs the concrete type that keepKind returns. The same goes
    // for takeItems and takeMembers below.
    if (auto* held = keepKind<ktBencodeString>(ref, &ktBencodeValue::isString))
        held->takeBytes(std::move(bytes));
    else
        ref.reset(std::make_unique<ktBencodeString>(std::move(bytes)));
    return ref;
}

ktBencodeRef& setBencodeText(ktBencodeRef& ref, const ktString& text)
{
    if (auto* held = keepKind<ktBencodeString>(ref, &ktBencodeValue::isString)) {
        held->assignFromString(text);
    } else {
        // The narrow text is stored byte for byte, whereas setBencodeString converts wide text to
        // UTF-8 first.
        const auto* first = reinterpret_cast<const std::uint8_t*>(text.data());
        ref.reset(std::make_unique<ktBencodeString>(ktByteBuffer(first, first + text.size())));
    }
    return ref;
}

ktBencodeRef& setBencodeString(ktBencodeRef& ref, const ktWString& text)
{
    if (auto* held = keepKind<ktBencodeString>(ref, &ktBencodeValue::isString)) {
        held->assignFromWideString(text);
    } else {
        ktByteBuffer bytes;
        wideToUtf8Bytes(text.data(), static_cast<int>(text.size()), bytes);
        ref.reset(std::make_unique<ktBencodeString>(std::move(bytes)));
    }
    return ref;
}

ktBencodeRef& setBencodeList(ktBencodeRef& ref, const ktBencodeItems& items)
{
    if (auto* held = keepKind<ktBencodeList>(ref, &ktBencodeValue::isList))
        held->assignItems(items);
    else
        ref.reset(std::make_unique<ktBencodeList>(items));
    return ref;
}

ktBencodeRef& setBencodeList(ktBencodeRef& ref, ktBencodeItems&& items)
{
    if (auto* held = keepKind<ktBencodeList>(ref, &ktBencodeValue::isList))
        held->takeItems(std::move(items));
    else
        ref.reset(std::make_unique<ktBencodeList>(std::move(items)));
    return ref;
}

ktBencodeRef& setBencodeDictionary(ktBencodeRef& ref, const ktBencodeMembers& members)
{
    if (auto* held = keepKind<ktBencodeDictionary>(ref, &ktBencodeValue::isDictionary))
        held->assignMembers(members);
    else
        ref.reset(std::make_unique<ktBencodeDictionary>(members));
    return ref;
}

ktBencodeRef& setBencodeDictionary(ktBencodeRef& ref, ktBencodeMembers&& members)
{
    if (auto* held = keepKind<ktBencodeDictionary>(ref, &ktBencodeValue::isDictionary))
        held->takeMembers(std::move(members));
    else
        ref.reset(std::make_unique<ktBencodeDictionary>(std::move(members)));
    return ref;
}

// ---- Lookup

const ktBencodeRef& bencodeFindKey(const ktBencodeRef& ref, const ktString& key)
{
    // A ref that is empty or no dictionary gives the shared empty map, so the search fails in the
    // ordinary way and needs no kind test.
    const ktBencodeMembers& members = ref.members();
    const auto found = members.find(key);
    // Both branches are lvalues of the same const type, so a reference comes back and no tree is
    // copied. An empty result may also be a member that is present but was not filled.
    return found == members.end() ? nullBencodeRef() : found->second;
}

ktBencodeRef& bencodeMember(ktBencodeMembers& members, const ktString& key)
{
    // An inserted member has to be filled before writing, because writeBencode fails on an empty
    // ref. The reference survives later insertions, as std::map does not move its nodes.
    return members[key];
}
