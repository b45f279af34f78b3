#include "client/publishing/bencode/codec.h"
#include "client/publishing/bencode/value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

ktByteBuffer bytesOf(const std::string& text)
{
    return ktByteBuffer(text.begin(), text.end());
}

ktString keyOf(const char* text)
{
    return ktString(text);
}

// The encoding of a parsed input, or "FAIL".
std::string roundTrip(const std::string& input)
{
    ktBencodeRef ref;
    if (!parseBencode(ref, bytesOf(input)))
        return "FAIL";
    ktByteBuffer out;
    if (!writeBencode(out, ref))
        return "UNWRITABLE";
    return std::string(out.begin(), out.end());
}

} // namespace

TEST(BencodeModel, EmptyRefAnswersAsNothing)
{
    const ktBencodeRef ref;
    EXPECT_FALSE(ref.isInteger() || ref.isString() || ref.isList() || ref.isDictionary() || ref.hasKey(keyOf("a")));
    EXPECT_EQ(ref.getInteger(), 0);
    EXPECT_TRUE(ref.getText().empty());
    EXPECT_TRUE(ref.getWideText().empty());
    EXPECT_EQ(&ref.bytes(), &emptyBencodeBytes());
    EXPECT_EQ(&ref.members(), &emptyBencodeMembers());
    EXPECT_EQ(&ref.items(), &emptyBencodeList());
    EXPECT_EQ(&bencodeFindKey(ref, keyOf("a")), &nullBencodeRef());
}

TEST(BencodeModel, KindsDoNotConvert)
{
    ktBencodeRef text;
    setBencodeText(text, keyOf("42"));
    EXPECT_EQ(text.getInteger(), 0);
    EXPECT_TRUE(text.items().empty());

    ktBencodeRef number;
    setBencodeInteger(number, 42);
    EXPECT_TRUE(number.getText().empty());
    EXPECT_EQ(&bencodeFindKey(number, keyOf("")), &nullBencodeRef());
}

TEST(BencodeModel, SettersReplaceOtherKindsAndChangeTheirOwnInPlace)
{
    ktBencodeRef ref;
    ktBencodeItems dictionaries(3);
    for (auto& item : dictionaries) {
        ktBencodeMembers members;
        setBencodeInteger(bencodeMember(members, keyOf("x")), 1);
        setBencodeDictionary(item, members);
    }
    setBencodeList(ref, dictionaries);
    dictionaries.clear(); // the list holds copies
    ASSERT_EQ(ref.items().size(), 3u);
    EXPECT_EQ(bencodeFindKey(ref.items()[2], keyOf("x")).getInteger(), 1);

    setBencodeInteger(ref, 7);
    EXPECT_TRUE(ref.isInteger());
    EXPECT_EQ(ref.getInteger(), 7);

    setBencodeText(ref, keyOf("abc"));
    const ktByteBuffer& seen = ref.bytes();
    setBencodeText(ref, ktString());
    EXPECT_TRUE(ref.isString());
    EXPECT_TRUE(seen.empty()) << "the same string value, changed in place";
    setBencodeString(ref, ktWString(L"\u00e9"));
    EXPECT_EQ(seen.size(), 2u);
    setBencodeString(ref, ktWString());
    EXPECT_TRUE(ref.isString() && seen.empty());
}

TEST(BencodeModel, AssigningOwnContentChangesNothing)
{
    ktBencodeRef list;
    ktBencodeItems items(2);
    setBencodeInteger(items[0], 1);
    setBencodeText(items[1], keyOf("b"));
    setBencodeList(list, items);
    list.get()->assignItems(list.items());
    ASSERT_EQ(list.items().size(), 2u);
    EXPECT_EQ(list.items()[1].getText(), "b");

    ktBencodeRef text;
    setBencodeText(text, keyOf("abc"));
    setBencodeBytes(text, text.bytes());
    EXPECT_EQ(text.getText(), "abc");
}

TEST(BencodeModel, CopiesAreDeep)
{
    ktBencodeMembers members;
    setBencodeText(bencodeMember(members, keyOf("name")), keyOf("a"));
    ktBencodeRef original;
    setBencodeDictionary(original, members);
    ktBencodeRef copy = original;
    original.reset();
    EXPECT_EQ(bencodeFindKey(copy, keyOf("name")).getText(), "a");
}

TEST(BencodeModel, KeysMatchExactlyAndSortAsUnsignedBytes)
{
    ktBencodeMembers members;
    for (const char* key : {"b", "ab", "a", "\xc3\xa9"})
        setBencodeInteger(bencodeMember(members, keyOf(key)), 1);
    ktBencodeRef dictionary;
    setBencodeDictionary(dictionary, members);

    std::string order;
    for (const auto& member : dictionary.members())
        order += std::string(member.first.data(), member.first.size()) + "|";
    EXPECT_EQ(order, "a|ab|b|\xc3\xa9|");
    EXPECT_TRUE(dictionary.hasKey(keyOf("ab")));
    for (const char* near : {"A", "ab ", "", "B"})
        EXPECT_EQ(&bencodeFindKey(dictionary, keyOf(near)), &nullBencodeRef()) << near;
}

TEST(BencodeModel, TextKeepsZeroBytesAndDecodesUtf8)
{
    ktBencodeRef ref;
    setBencodeText(ref, ktString("a\0b", 3));
    EXPECT_EQ(ref.getText().size(), 3u);
    setBencodeText(ref, keyOf("\xd0\xb6"));
    EXPECT_EQ(ref.getWideText(), L"\u0436");
}

TEST(BencodeReader, ReadsEachKind)
{
    const struct {
        const char* input;
        const char* canonical;
    } cases[] = {
        {"i42e", "i42e"},
        {"i-42e", "i-42e"},
        {"i03e", "i3e"},
        {"i-0e", "i0e"},
        {"i-e", "i0e"},
        {"i-9223372036854775808e", "i-9223372036854775808e"},
        {"i9223372036854775807e", "i9223372036854775807e"},
        {"4:spam", "4:spam"},
        {"04:spam", "4:spam"},
        {"0:", "0:"},
        {"le", "le"},
        {"de", "de"},
        {"li1e4:spamlee", "li1e4:spamlee"},
        {"d1:bi1e1:ai2ee", "d1:ai2e1:bi1ee"},
        {"d1:ai1e1:ai2ee", "d1:ai2ee"},
        {"i5eXYZ", "i5e"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(roundTrip(c.input), c.canonical) << c.input;
}

TEST(BencodeReader, RefusesMalformedInput)
{
    const std::string cases[] = {
        "",
        "ie",
        "i4-2e",
        "i--4e",
        "i+4e",
        "i 4e",
        "i42",
        "5:spam",
        "4spam",
        ":",
        "x",
        "l",
        "li1ei2e",
        "d",
        "di1ei2ee",
        "d3:keye",
        "d3:key",
        "dle1:ae",
        "i9223372036854775808e",
        "i-9223372036854775809e",
        "18446744073709551617:x",
        "99999999999999999999999:x",
    };
    for (const auto& input : cases)
        EXPECT_EQ(roundTrip(input), "FAIL") << input;
}

TEST(BencodeReader, FailureLeavesTheTargetAlone)
{
    ktBencodeRef ref;
    setBencodeText(ref, keyOf("kept"));
    EXPECT_FALSE(parseBencode(ref, bytesOf("li1ei2e")));
    EXPECT_EQ(ref.getText(), "kept");

    const ktByteBuffer& seen = ref.bytes();
    ASSERT_TRUE(parseBencode(ref, bytesOf("3:new")));
    EXPECT_EQ(std::string(seen.begin(), seen.end()), "new") << "a string read over a string changes it in place";
}

TEST(BencodeReader, BoundsNesting)
{
    const auto nested = [](std::uint32_t depth, char open) {
        return std::string(depth, open) + std::string(depth, 'e');
    };
    EXPECT_EQ(roundTrip(nested(kMaxBencodeDepth, 'l')), nested(kMaxBencodeDepth, 'l'));
    EXPECT_EQ(roundTrip(nested(kMaxBencodeDepth + 1, 'l')), "FAIL");
    std::string deepDictionary;
    for (std::uint32_t i = 0; i <= kMaxBencodeDepth; ++i)
        deepDictionary += "d1:a";
    deepDictionary += "i1e" + std::string(kMaxBencodeDepth + 1, 'e');
    EXPECT_EQ(roundTrip(deepDictionary), "FAIL");
    EXPECT_EQ(roundTrip(std::string(100000, 'l')), "FAIL") << "no stack exhaustion";
}

TEST(BencodeReader, NeverReadsPastTheCount)
{
    // The same bytes cut at every length: no prefix of a value short of its end reads as that value.
    const std::string whole = "d4:infod5:filesld6:lengthi3e4:pathl5:a.txteee4:name4:gameee";
    ASSERT_EQ(roundTrip(whole), whole);
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(whole.data());
        std::vector<std::uint8_t> copy(bytes, bytes + cut); // exact-size storage, checked by the runtime's bounds
        ktBencodeRef ref;
        EXPECT_FALSE(parseBencodeBytes(ref, copy.data(), copy.size())) << cut;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

TEST(BencodeReader, SurvivesRandomMutations)
{
    const std::string seed = "d8:announce9:http://x/4:infod5:filesld6:lengthi3e4:pathl1:aeee4:name1:g"
                             "12:piece lengthi524288e6:pieces0:ee";
    std::mt19937 random(20240601);
    for (int round = 0; round < 20000; ++round) {
        std::string input = seed;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = random() % input.size();
            switch (random() % 3) {
            case 0:
                input[at] = static_cast<char>(random());
                break;
            case 1:
                input.erase(at, 1);
                break;
            default:
                input.insert(at, 1, "deil:0123456789-"[random() % 16]);
                break;
            }
            if (input.empty())
                input = "i";
        }
        // Exact-size storage, so that a read past the end is a read past the allocation.
        std::vector<std::uint8_t> bytes(input.begin(), input.end());
        EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
    }
}

TEST(BencodeWriter, WritesCanonicalBytesBehindExistingOnes)
{
    ktBencodeRef binary;
    setBencodeBytes(binary, ktByteBuffer{0x00, 0xFF});
    ktByteBuffer out = bytesOf("xy");
    ASSERT_TRUE(writeBencode(out, binary));
    EXPECT_EQ(out, (ktByteBuffer{'x', 'y', '2', ':', 0x00, 0xFF}));

    ktBencodeRef smallest;
    setBencodeInteger(smallest, INT64_MIN);
    out.clear();
    ASSERT_TRUE(writeBencode(out, smallest));
    EXPECT_EQ(std::string(out.begin(), out.end()), "i-9223372036854775808e");
}

TEST(BencodeWriter, StopsAtAnEmptyRef)
{
    ktByteBuffer out;
    EXPECT_FALSE(writeBencode(out, ktBencodeRef()));
    EXPECT_TRUE(out.empty());

    ktBencodeItems items(2);
    setBencodeInteger(items[0], 1);
    ktBencodeRef list;
    setBencodeList(list, items);
    EXPECT_FALSE(writeBencode(out, list));
    EXPECT_EQ(std::string(out.begin(), out.end()), "li1e");

    ktBencodeMembers members;
    bencodeMember(members, keyOf("k"));
    ktBencodeRef dictionary;
    setBencodeDictionary(dictionary, members);
    out.clear();
    EXPECT_FALSE(writeBencode(out, dictionary));
    EXPECT_EQ(std::string(out.begin(), out.end()), "d1:k");
}
