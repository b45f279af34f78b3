/*
 * Turns bencoded bytes into a ktBencodeRef tree and such a tree back into bytes, with one
 * recursive set of functions for each direction. On reading, readBencodeValue picks a reader by
 * the first byte; the list and dictionary readers call it again for their contents, on a cursor of
 * their own one level deeper. They gather into local containers and move these into the receiving
 * ref at the closing 'e', so a failure far down leaves the caller's tree alone. On writing,
 * writeBencodeValue picks by the kind of the ref, and the whole recursion appends to one buffer.
 */
#include "client/publishing/bencode/codec.h"

#include <charconv>
#include <limits>

namespace {

// The reader's position. Each reader below moves `at` past its value only when it succeeds; on failure the
// cursor and the receiving ref stay as they were.
struct ktBencodeCursor {
    const std::uint8_t* at;
    const std::uint8_t* end;
    // How many lists and dictionaries are open around this position; 0 at the top level.
    std::uint32_t depth;

    std::size_t left() const { return static_cast<std::size_t>(end - at); }
};

bool isDigit(std::uint8_t c)
{
    return c >= '0' && c <= '9';
}

bool readBencodeValue(ktBencodeCursor& cursor, ktBencodeRef& out);

// Expects `at` on the 'i' that readBencodeValue has already seen, so the scan starts at offset 1.
// Digits are gathered unsigned, and the sign is applied at the end.
bool readBencodeInteger(ktBencodeCursor& cursor, ktBencodeRef& out)
{
    const std::uint8_t* const start = cursor.at;
    const std::size_t remaining = cursor.left();
    bool negative = false;
    std::uint64_t magnitude = 0;
    // The most a negative value may reach is one more than the positive maximum.
    const std::uint64_t positiveLimit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    std::size_t position = 1;
    for (;; ++position) {
        if (position >= remaining)
            return false;
        const std::uint8_t c = start[position];
        if (c == 'e')
            break;
        if (c == '-' && position == 1) {
            negative = true;
            continue;
        }
        if (!isDigit(c))
            return false;
        const std::uint64_t digit = c - '0';
        // Tests before multiplying, so the product cannot wrap. The bound is 9223372036854775808:
        // after 922337203685477580 the digit 8 still fits, as (bound - 8) / 10 is that same
        // number, while 9 gives a quotient one lower and is refused.
        if (magnitude > (positiveLimit + 1 - digit) / 10)
            return false;
        magnitude = magnitude * 10 + digit;
    }
    // Still at offset 1 means that the 'e' came straight after the 'i', as in "ie".
    if (position == 1)
        return false;
    // The loop lets through one more than a positive value may have, because the sign shares its
    // bound; 9223372036854775808 is refused here and accepted with a minus.
    if (!negative && magnitude > positiveLimit)
        return false;
    // Negating while unsigned is defined for the whole range, also for the lowest value, whose
    // magnitude has no positive std::int64_t.
    const std::int64_t value =
        negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    setBencodeInteger(out, value);
    cursor.at = start + position + 1;
    return true;
}

// The length prefix and the colon of a string; false when they are malformed, too large or run past the input.
bool readStringHead(const ktBencodeCursor& cursor, std::size_t& length, const std::uint8_t*& text)
{
    // Callers check that the first byte is a digit; without that, a lone ':' would pass here as
    // length 0.
    const std::uint8_t* at = cursor.at;
    std::size_t value = 0;
    for (;; ++at) {
        if (at == cursor.end)
            return false;
        if (*at == ':')
            break;
        if (!isDigit(*at))
            return false;
        const std::size_t digit = *at - '0';
        if (value > (std::numeric_limits<std::size_t>::max() - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    ++at;
    // Compares the length with what is left instead of forming at + value, which could overflow
    // the pointer for a huge length. For "4:spam", `at` is on the 's' and 4 bytes are left, so it
    // just fits.
    if (value > static_cast<std::size_t>(cursor.end - at))
        return false;
    length = value;
    text = at;
    return true;
}

bool readBencodeString(ktBencodeCursor& cursor, ktBencodeRef& out)
{
    std::size_t length = 0;
    const std::uint8_t* text = nullptr;
    if (!readStringHead(cursor, length, text))
        return false;
    // The temporary buffer selects the moving overload, so the bytes are copied once. "0:" gives a
    // string value with no bytes, which is not an empty ref.
    setBencodeBytes(out, ktByteBuffer(text, text + length));
    cursor.at = text + length;
    return true;
}

// Keys are read straight into text; a key that is no string fails the dictionary.
bool readBencodeKey(ktBencodeCursor& cursor, ktString& key)
{
    std::size_t length = 0;
    const std::uint8_t* text = nullptr;
    // Reads the byte at `at` unchecked; the dictionary loop has already ruled out the end of the
    // input.
    if (!isDigit(*cursor.at) || !readStringHead(cursor, length, text))
        return false;
    key.assign(reinterpret_cast<const char*>(text), length);
    cursor.at = text + length;
    return true;
}

bool readBencodeList(ktBencodeCursor& cursor, ktBencodeRef& out)
{
    // Bounds the recursion, and with it the stack that hostile nesting could use up. The outermost
    // container is entered at depth 0, so 64 levels are read and the 65th is refused.
    if (cursor.depth >= kMaxBencodeDepth)
        return false;
    ktBencodeCursor inner{cursor.at + 1, cursor.end, cursor.depth + 1};
    ktBencodeItems items;
    for (;;) {
        if (inner.at == inner.end)
            return false;
        if (*inner.at == 'e')
            break;
        ktBencodeRef item;
        if (!readBencodeValue(inner, item))
            return false;
        items.push_back(std::move(item));
    }
    setBencodeList(out, std::move(items));
    cursor.at = inner.at + 1;
    return true;
}

bool readBencodeDictionary(ktBencodeCursor& cursor, ktBencodeRef& out)
{
    if (cursor.depth >= kMaxBencodeDepth)
        return false;
    ktBencodeCursor inner{cursor.at + 1, cursor.end, cursor.depth + 1};
    ktBencodeMembers members;
    ktString key;
    for (;;) {
        if (inner.at == inner.end)
            return false;
        if (*inner.at == 'e')
            break;
        // The second test protects readBencodeValue, which reads its first byte without a check:
        // "d1:a" ends right after the key.
        if (!readBencodeKey(inner, key) || inner.at == inner.end)
            return false;
        ktBencodeRef value;
        if (!readBencodeValue(inner, value))
            return false;
        // A repeated key keeps the later value.
        members.insert_or_assign(key, std::move(value));
    }
    setBencodeDictionary(out, std::move(members));
    cursor.at = inner.at + 1;
    return true;
}

bool readBencodeValue(ktBencodeCursor& cursor, ktBencodeRef& out)
{
    // Needs at least one byte at the cursor. A stray 'e' where a value should start, as in
    // "d1:ae", falls to the default and fails.
    const std::uint8_t c = *cursor.at;
    if (isDigit(c))
        return readBencodeString(cursor, out);
    switch (c) {
    case 'd':
        return readBencodeDictionary(cursor, out);
    case 'i':
        return readBencodeInteger(cursor, out);
    case 'l':
        return readBencodeList(cursor, out);
    default:
        return false;
    }
}

void appendBytes(ktByteBuffer& out, const void* bytes, std::size_t count)
{
    const auto* first = static_cast<const std::uint8_t*>(bytes);
    out.insert(out.end(), first, first + count);
}

template <typename Number>
void appendDecimal(ktByteBuffer& out, Number value)
{
    // Room for the longest 64-bit decimal, 20 characters with the sign, so the conversion cannot
    // run out of space and its error code is not looked at.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    appendBytes(out, digits, static_cast<std::size_t>(result.ptr - digits));
}

void writeBencodeStringBytes(ktByteBuffer& out, const void* bytes, std::size_t count)
{
    appendDecimal(out, count);
    out.push_back(':');
    appendBytes(out, bytes, count);
}

bool writeBencodeValue(ktByteBuffer& out, const ktBencodeRef& ref);

bool writeBencodeInteger(ktByteBuffer& out, const ktBencodeRef& ref)
{
    out.push_back('i');
    appendDecimal(out, ref.getInteger());
    out.push_back('e');
    return true;
}

bool writeBencodeString(ktByteBuffer& out, const ktBencodeRef& ref)
{
    const ktByteBuffer& bytes = ref.bytes();
    writeBencodeStringBytes(out, bytes.data(), bytes.size());
    return true;
}

bool writeBencodeList(ktByteBuffer& out, const ktBencodeRef& ref)
{
    out.push_back('l');
    for (const ktBencodeRef& item : ref.items())
        if (!writeBencodeValue(out, item))
            return false;
    out.push_back('e');
    return true;
}

bool writeBencodeDictionary(ktByteBuffer& out, const ktBencodeRef& ref)
{
    out.push_back('d');
    // The map iterates in ktBencodeKeyLess order, which is what puts the keys in byte order; no
    // sorting happens here.
    for (const auto& [key, value] : ref.members()) {
        writeBencodeStringBytes(out, key.data(), key.size());
        if (!writeBencodeValue(out, value))
            return false;
    }
    out.push_back('e');
    return true;
}

bool writeBencodeValue(ktByteBuffer& out, const ktBencodeRef& ref)
{
    if (ref.isInteger())
        return writeBencodeInteger(out, ref);
    if (ref.isString())
        return writeBencodeString(out, ref);
    if (ref.isList())
        return writeBencodeList(out, ref);
    if (ref.isDictionary())
        return writeBencodeDictionary(out, ref);
    // An empty ref answers false to the four questions above and ends here; the containers pass
    // the failure up without their closing 'e'.
    return false;
}

} // namespace

bool parseBencodeBytes(ktBencodeRef& out, const std::uint8_t* bytes, std::size_t count)
{
    // readBencodeValue reads the first byte at once, so null or empty input has to stop here.
    if (!bytes || count == 0)
        return false;
    ktBencodeCursor cursor{bytes, bytes + count, 0};
    return readBencodeValue(cursor, out);
}

bool parseBencode(ktBencodeRef& out, const ktByteBuffer& input)
{
    return parseBencodeBytes(out, input.data(), input.size());
}

bool writeBencode(ktByteBuffer& out, const ktBencodeRef& ref)
{
    return writeBencodeValue(out, ref);
}
