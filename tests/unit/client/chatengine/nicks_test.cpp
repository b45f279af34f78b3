/*
 * Checks the pure text helpers of the engine, with no server or session: how nicks compare, how
 * name lists split, and how channel modes, counts and admin changes are read from text. Two small
 * wrappers turn the ordering and the callback into values that can be compared.
 */
#include "client/chatengine/nicks.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace chatengine;

namespace {

bool same(const char* a, const char* b)
{
    // Neither sorts before the other, which is what a sorted set takes for the same key.
    return !nickLess(a, b) && !nickLess(b, a);
}

std::vector<std::string> admins(const char* modes, std::vector<const char*> arguments)
{
    std::vector<std::string> out;
    forEachAddedAdmin(modes, arguments.data(), arguments.size(), [&](const char* nick) { out.emplace_back(nick); });
    return out;
}

} // namespace

TEST(NickLess, IgnoresOneRoleMarkAndLetterCase)
{
    EXPECT_TRUE(same("@Alice", "!alice"));
    EXPECT_TRUE(same("ALICE", "alice"));
    EXPECT_FALSE(same("+alice", "alice"));
    EXPECT_FALSE(same("!@bob", "bob"));
    EXPECT_TRUE(same("", "@"));
    EXPECT_TRUE(same("@", "!"));
    EXPECT_TRUE(nickLess("!", "a"));
    EXPECT_TRUE(nickLess("ab", "abc"));
    // 'z' is 0x7A and the lead byte 0xD0; as signed chars 0xD0 would be negative and sort first.
    EXPECT_TRUE(nickLess("Z", "\xD0\x96")) << "bytes above 0x7F compare unsigned";
}

TEST(ForEachName, SplitsAtSpacesOnly)
{
    std::vector<std::string> tokens;
    forEachName(" @alice bob  +carol\t! !dave ", [&](std::string_view t) { tokens.emplace_back(t); });
    EXPECT_EQ(tokens, (std::vector<std::string>{"@alice", "bob", "+carol\t!", "!dave"}));

    std::set<std::string, bool (*)(std::string_view, std::string_view)> users(nickLess);
    // "Alice" equals "@alice" under this order, so the set keeps the spelling that came first.
    forEachName("@alice bob  +carol !dave Alice", [&](std::string_view t) { users.emplace(t); });
    EXPECT_EQ(std::vector<std::string>(users.begin(), users.end()),
              (std::vector<std::string>{"+carol", "@alice", "bob", "!dave"}));
}

TEST(ChannelListFields, ReadModesAndCounts)
{
    EXPECT_EQ(channelModeFlags("[+ntk] the topic"), 14u);
    // 14 is 2+4+8, whatever the order of n, t and k; "internet" has no k and lacks the 2.
    EXPECT_EQ(channelModeFlags("[+knt key] topic"), 14u);
    EXPECT_EQ(channelModeFlags("internet"), 13u);
    EXPECT_EQ(channelModeFlags(" [+i]"), 0u);
    EXPECT_EQ(channelModeFlags(""), 0u);

    const struct {
        const char* text;
        int32_t value;
    } counts[] = {{"42", 42}, {"  7", 7}, {"\t-3x", -3}, {"+5", 5}, {"abc", 0}, {"", 0}, {"99999999999", INT32_MAX}};
    for (const auto& c : counts)
        EXPECT_EQ(parseCount(c.text), c.value) << c.text;
}

TEST(ForEachAddedAdmin, PairsLettersWithArgumentsAndFollowsSigns)
{
    EXPECT_EQ(admins("+y", {"Bob"}), std::vector<std::string>{"Bob"});
    EXPECT_EQ(admins("+oy", {"a", "b"}), std::vector<std::string>{"b"});
    EXPECT_TRUE(admins("+o-y", {"x", "x"}).empty());
    EXPECT_TRUE(admins("-y", {"x"}).empty());
    EXPECT_TRUE(admins("+o", {"Bob"}).empty());
    EXPECT_TRUE(admins("+y", {}).empty());
    EXPECT_EQ(admins("+lty", {"10", "c"}), std::vector<std::string>{"c"});
    EXPECT_EQ(admins("-l+yy", {"a", "b"}), (std::vector<std::string>{"a", "b"}));
    // A removed y still uses up its argument: a is added, b removed, c added.
    EXPECT_EQ(admins("+nty-y+y", {"a", "b", "c"}), (std::vector<std::string>{"a", "c"}));
}
