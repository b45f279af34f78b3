/*
 * Checks the settings code against the real registry, under a root key that the fixture makes for
 * each test and hands to ktSettings. Most tests write through one ktSettings and read through a
 * second on the same root, as a restarted client would, so what the second one sees must have come
 * from the registry. Where the stored form matters, typeOf tells a protected value, REG_BINARY,
 * from clear text, REG_SZ, and from a missing one. The later tests go below ktSettings, to the
 * blob encoding, the entropy of an account and where a password's characters lie in memory.
 */
#include "client/system/settings/protected_values.h"
#include "client/system/settings/registry.h"
#include "client/system/settings/settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test gets its own key below HKEY_CURRENT_USER, removed afterwards.
class SettingsKey : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps two runs at the same time apart, and the counter keeps the tests of
        // one run apart: process 4120 starts with SOFTWARE\KestraTest\4120_1.
        root = L"SOFTWARE\\KestraTest\\" + ktWString(std::to_wstring(GetCurrentProcessId()).c_str()) + L"_" +
               ktWString(std::to_wstring(++s_count).c_str());
    }
    // The whole tree goes, since ktSettings puts a subkey for each account below the root. The
    // result is ignored.
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, root.c_str()); }

    // Tests rely on these flags to create a missing key and to allow writing: the first one opens
    // a root that nothing has made yet and writes into it at once.
    UniqueRegKey open(const ktWString& path) { return openCurrentUserKey(path, false, true); }
    // Asks for the type alone, with no buffer, so the length of the value doesn't matter. A failed
    // query gives 0xFFFFFFFF and not REG_NONE, because REG_NONE is itself a type that a stored
    // value can have.
    DWORD typeOf(const ktWString& path, const wchar_t* name)
    {
        const UniqueRegKey key = open(path);
        DWORD type = REG_NONE;
        if (RegQueryValueExW(key.get(), name, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS)
            return 0xFFFFFFFF;
        return type;
    }

    ktWString root;
    // Static because gtest builds a new fixture object for each test: a plain member would start
    // from 0 every time and give all tests of a run the same key.
    static inline int s_count = 0;
};

} // namespace

TEST_F(SettingsKey, TypedValuesReadBackAndWrongTypesGiveTheDefault)
{
    const UniqueRegKey key = open(root);
    ASSERT_TRUE(key);
    ASSERT_TRUE(writeRegString(key.get(), L"s", L"text"));
    ktWString text;
    EXPECT_TRUE(readRegString(key.get(), L"s", text, L"default"));
    EXPECT_EQ(text, L"text");
    // Registry strings are normally stored with their terminator; four units show that it isn't
    // counted as part of the text.
    EXPECT_EQ(text.size(), 4u);

    const DWORD five = 5;
    // Written with the plain API, and with 5 instead of 1, to show that a number other than 1 also
    // reads as true.
    RegSetValueExW(key.get(), L"flag", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&five), sizeof five);
    bool flag = false;
    EXPECT_TRUE(readRegBool(key.get(), L"flag", flag, false));
    EXPECT_TRUE(flag);
    // The flag is still true from the read above, so false afterwards proves that a failed read
    // writes the default and doesn't just leave the variable alone.
    EXPECT_FALSE(readRegBool(key.get(), L"s", flag, false));
    EXPECT_FALSE(flag);
    std::uint32_t number = 0;
    EXPECT_FALSE(readRegDword(key.get(), L"s", number, 7));
    EXPECT_EQ(number, 7u);
    EXPECT_FALSE(readRegString(key.get(), L"flag", text, L"default"));
    EXPECT_EQ(text, L"default");
}

TEST(RegistryPath, ExactlyOneBackslash)
{
    EXPECT_EQ(joinRegistryPath(L"SOFTWARE\\Kestra", L"a@b"), L"SOFTWARE\\Kestra\\a@b");
    // One backslash is dropped from the joint on either side before one is put in.
    EXPECT_EQ(joinRegistryPath(L"SOFTWARE\\Kestra\\", L"\\a@b"), L"SOFTWARE\\Kestra\\a@b");
    // Just one leading backslash of the name is dropped: of two, one stays and follows the
    // separator, so the result has two in a row.
    EXPECT_EQ(joinRegistryPath(L"SOFTWARE\\Kestra", L"\\\\a"), L"SOFTWARE\\Kestra\\\\a");
    // An empty parent still gets its separator.
    EXPECT_EQ(joinRegistryPath(L"", L"a"), L"\\a");
}

TEST_F(SettingsKey, AFreshProfileHoldsTheDefaults)
{
    ktSettings settings(root.c_str(), false);
    settings.loadSettings();
    EXPECT_EQ(settings.user, L"");
    EXPECT_EQ(settings.proxy_mode, 0u);
    EXPECT_EQ(settings.popups_pos, 1u);
    EXPECT_EQ(settings.friends_status_upd_time, 7u);
    EXPECT_EQ(settings.chat_channels_upd_time, 20u);
    EXPECT_EQ(settings.chat_strings, 300u);
    EXPECT_TRUE(settings.send_status && settings.alert_friend_online && settings.chat_show_leave_msg);
    EXPECT_EQ(settings.language, defaultLanguage());
    // With no account loaded there is no id and no key to keep an account's values in.
    EXPECT_EQ(settings.userId, kNoUserId);
    EXPECT_TRUE(settings.userKeyPath().empty());
}

TEST_F(SettingsKey, ARememberedPasswordSurvivesARestartAndAnEarlySave)
{
    {
        ktSettings settings(root.c_str(), false);
        settings.loadSettingValues(L"alice@example.com");
        settings.setPassword(L"kestra-demo1", true);
        settings.saveGlobalSettings();
    }
    const ktWString userKey = root + L"\\alice@example.com";
    // The binary type shows that the password went through protection and wasn't written as a
    // string.
    EXPECT_EQ(typeOf(userKey, L"pass"), static_cast<DWORD>(REG_BINARY));
    {
        ktSettings settings(root.c_str(), false);
        // No account is named here: the name has to come from what the first object stored under
        // the root.
        settings.loadSettings();
        EXPECT_EQ(settings.user, L"alice@example.com");
        EXPECT_EQ(settings.pass, L"kestra-demo1");
        EXPECT_TRUE(settings.rememberPassword);
        // A setting changed before the next login must not forget the password.
        settings.setMotto(L"hello");
    }
    // No save was called after setMotto, so the motto found here was stored by the setter itself.
    ktSettings settings(root.c_str(), false);
    settings.loadSettings();
    EXPECT_EQ(settings.pass, L"kestra-demo1");
    EXPECT_EQ(settings.motto, L"hello");
}

TEST_F(SettingsKey, AForgottenPasswordIsStoredAsTheMarkerAndTheFieldStays)
{
    ktSettings settings(root.c_str(), false);
    settings.loadSettingValues(L"bob@example.com");
    settings.setPassword(L"secret", false);
    // Not remembering concerns the registry alone: the running client still has the password to
    // log in with.
    EXPECT_EQ(settings.pass, L"secret");
    // The first object is still alive, so whatever this one reads was written by setPassword and
    // not at destruction.
    ktSettings reloaded(root.c_str(), false);
    reloaded.loadSettingValues(L"bob@example.com");
    EXPECT_EQ(reloaded.pass, L"");
    EXPECT_FALSE(reloaded.rememberPassword);
}

TEST_F(SettingsKey, EachAccountKeepsItsOwnValues)
{
    ktSettings settings(root.c_str(), false);
    settings.loadSettingValues(L"a@example.com");
    settings.setUserNick(L"anna");
    settings.setPopupsPos(3);
    settings.setUserId(12);
    // Switches the same object to another account without a save: anna and 3 must already be under
    // the first account's key, or the switch back below couldn't find them.
    settings.loadSettingValues(L"b@example.com");
    EXPECT_EQ(settings.user_nick, L"");
    EXPECT_EQ(settings.userId, kNoUserId);
    EXPECT_EQ(settings.popups_pos, 1u) << "an account with nothing stored starts from the defaults";
    settings.setUserNick(L"bert");
    settings.setPopupsPos(2);
    settings.loadSettingValues(L"a@example.com");
    EXPECT_EQ(settings.user_nick, L"anna");
    EXPECT_EQ(settings.popups_pos, 3u);
    // The same name again reloads nothing.
    settings.popups_pos = 4;
    // The field was set directly, past the setter, so the registry still holds 3; a reload would
    // bring that back in place of 4.
    settings.loadSettingValues(L"a@example.com");
    EXPECT_EQ(settings.popups_pos, 4u);
}

TEST_F(SettingsKey, WhatWasChosenBeforeTheFirstAccountIsKeptForIt)
{
    ktSettings settings(root.c_str(), false);
    settings.loadSettings();
    settings.setPopupsPos(4);
    // Unlike a switch between two accounts, which starts from the defaults, going from no account
    // to the first one carries the current values over.
    settings.loadSettingValues(L"first@example.com");
    EXPECT_EQ(settings.popups_pos, 4u);
    settings.saveSettings();
    ktSettings reloaded(root.c_str(), false);
    reloaded.loadSettingValues(L"first@example.com");
    EXPECT_EQ(reloaded.popups_pos, 4u);
}

TEST_F(SettingsKey, RetiredValuesGoAndEmptySecretsAreNotStored)
{
    ktSettings settings(root.c_str(), false);
    settings.loadSettingValues(L"c@example.com");
    const ktWString userKey = root + L"\\c@example.com";
    {
        // Puts two retired names back by hand, so that there is something for the setters' saves
        // below to remove.
        const UniqueRegKey key = open(userKey);
        writeRegString(key.get(), L"chat_pm", L"old");
        writeRegString(key.get(), L"local", L"old");
    }
    settings.setUserNick(L"carl");
    EXPECT_EQ(typeOf(userKey, L"user_nick"), static_cast<DWORD>(REG_BINARY));
    // An empty nick deletes the value: the type query then fails, where a protected empty text
    // would still be REG_BINARY.
    settings.setUserNick(L"");
    EXPECT_EQ(typeOf(userKey, L"user_nick"), 0xFFFFFFFFu);
    EXPECT_EQ(typeOf(userKey, L"chat_pm"), 0xFFFFFFFFu);
    EXPECT_EQ(typeOf(userKey, L"local"), 0xFFFFFFFFu);
}

TEST_F(SettingsKey, TheCustomProxyIsSavedOnlyInItsModeWithItsPasswordProtected)
{
    {
        ktSettings settings(root.c_str(), false);
        settings.setProxy(L"h:8080", L"proxyuser", L"proxysecret");
        settings.setProxyMode(PROXY_FIREFOX);
        // Outside the custom mode the address given above must not reach the registry.
        EXPECT_EQ(typeOf(root, L"proxy"), 0xFFFFFFFFu);
        settings.setProxy(L"h:8080", L"proxyuser", L"proxysecret");
        settings.setProxyMode(PROXY_CUSTOM);
        settings.saveGlobalSettings();
    }
    EXPECT_EQ(typeOf(root, L"proxy_pass"), static_cast<DWORD>(REG_BINARY));
    // Of the two, only the password is protected; the login stays a readable string.
    EXPECT_EQ(typeOf(root, L"proxy_login"), static_cast<DWORD>(REG_SZ));
    ktSettings settings(root.c_str(), false);
    settings.loadGlobalSettings();
    EXPECT_EQ(settings.proxyAddress, L"h:8080");
    // The one address passed to setProxy comes back in both fields.
    EXPECT_EQ(settings.proxyBypass, L"h:8080");
    EXPECT_EQ(settings.proxy_pass, L"proxysecret");
    EXPECT_TRUE(settings.proxyInUse);
}

TEST_F(SettingsKey, ANewCustomProxyIsStoredAtOnceWithTheModeUnchanged)
{
    {
        ktSettings settings(root.c_str(), false);
        settings.setProxy(L"h:8080", L"proxyuser", L"proxysecret");
        settings.setProxyMode(PROXY_CUSTOM);
        // No exit saves what follows, as when the client is killed.
        settings.setProxy(L"k:3128", L"other", L"secret2");
    }
    // The mode was already custom before the second setProxy, so finding k:3128 here means that
    // setProxy stores by itself and doesn't wait for a change of mode.
    ktSettings settings(root.c_str(), false);
    settings.loadGlobalSettings();
    EXPECT_EQ(settings.proxyAddress, L"k:3128");
    EXPECT_EQ(settings.proxy_login, L"other");
    EXPECT_EQ(settings.proxy_pass, L"secret2");
}

TEST_F(SettingsKey, AClearProxyPasswordOfEarlierVersionsStillLoads)
{
    {
        const UniqueRegKey key = open(root);
        writeRegDword(key.get(), L"proxy_mode", PROXY_CUSTOM);
        writeRegString(key.get(), L"proxy", L"p:3128");
        // A password as REG_SZ, where a save now writes REG_BINARY: the load has to accept both
        // types.
        writeRegString(key.get(), L"proxy_pass", L"old-clear");
    }
    ktSettings settings(root.c_str(), false);
    settings.loadGlobalSettings();
    EXPECT_EQ(settings.proxy_pass, L"old-clear");
    // One save is enough to turn the clear password into a protected one.
    settings.saveGlobalSettings();
    EXPECT_EQ(typeOf(root, L"proxy_pass"), static_cast<DWORD>(REG_BINARY));
}

TEST(ProtectedBlob, EveryLaneDecodesToTheSameText)
{
    std::uint8_t entropy[kEntropySize];
    getMachineEntropy(L"player1", entropy);
    const ktWString text = L"p\u00e4ss \u0416";
    bool lanes[4] = {};
    // The lane can differ from one encoding to the next, so many rounds are needed to see all
    // four. If they are equally likely, the chance that 200 rounds miss one is negligible.
    for (int i = 0; i < 200; ++i) {
        ktByteBuffer plaintext;
        encodeProtectedBlob(text, plaintext, entropy);
        // Eight bytes for each unit and four more: the six units here give 52.
        ASSERT_EQ(plaintext.size(), 8 * text.size() + 4);
        // The low two bits of the first byte give the lane, 0 to 3.
        lanes[plaintext[0] & 3] = true;
        ktWString decoded;
        decodeProtectedBlob(decoded, plaintext, entropy);
        ASSERT_EQ(decoded, text);
    }
    EXPECT_TRUE(lanes[0] && lanes[1] && lanes[2] && lanes[3]);

    ktWString target = L"untouched";
    // Six bytes can't be 8 * n + 4 for any n, so the target is left as it was.
    decodeProtectedBlob(target, ktByteBuffer(6, 0), entropy);
    EXPECT_EQ(target, L"untouched");
    // Four bytes fit n = 0: a valid empty text, which does replace the target.
    decodeProtectedBlob(target, ktByteBuffer(4, 0), entropy);
    EXPECT_EQ(target, L"");
}

TEST_F(SettingsKey, ASecretReadsBackOnlyUnderItsOwnAccount)
{
    const UniqueRegKey key = open(root);
    std::uint8_t alice[kEntropySize];
    std::uint8_t bob[kEntropySize];
    getMachineEntropy(L"alice", alice);
    getMachineEntropy(L"bob", bob);
    ASSERT_TRUE(protectValue(key.get(), L"alice", L"pass", L"kestra-demo1", alice));
    ktByteBuffer first;
    readRegBinary(key.get(), L"pass", first);
    ASSERT_TRUE(protectValue(key.get(), L"alice", L"pass", L"kestra-demo1", alice));
    ktByteBuffer second;
    readRegBinary(key.get(), L"pass", second);
    // The same password stored twice for the same account gives different bytes.
    EXPECT_NE(first, second);
    const std::string stored(second.begin(), second.end());
    EXPECT_EQ(stored.find("kestra"), std::string::npos);

    ktWString text;
    EXPECT_TRUE(unprotectValue(key.get(), L"pass", alice, text));
    EXPECT_EQ(text, L"kestra-demo1");
    ktWString other = L"untouched";
    // Another account's entropy fails the read and leaves the output alone.
    EXPECT_FALSE(unprotectValue(key.get(), L"pass", bob, other));
    EXPECT_EQ(other, L"untouched");
    // Storing an empty text succeeds, yet takes the earlier value away, so the read after it
    // fails.
    EXPECT_TRUE(protectValue(key.get(), L"alice", L"pass", L"", alice));
    EXPECT_FALSE(unprotectValue(key.get(), L"pass", alice, other));
}

namespace {

// True when the text's units lie inside the object that holds it, and so on that holder's stack.
template <typename Holder>
bool heldInline(const Holder& holder, const ktWString& text)
{
    const auto* units = reinterpret_cast<const char*>(text.data());
    const auto* begin = reinterpret_cast<const char*>(&holder);
    // A string that keeps short text in its own buffer points into this range; one with allocated
    // storage points outside it.
    return units >= begin && units < begin + sizeof holder;
}

} // namespace

TEST_F(SettingsKey, APasswordOfAnyLengthIsHeldOutsideEveryCopyOfTheCredentials)
{
    std::uint8_t entropy[kEntropySize];
    getMachineEntropy(L"alice", entropy);
    // The lengths lie around the limit of a string's short buffer: seven units still fit it, eight
    // don't.
    for (const wchar_t* password : {L"k", L"kestra7", L"kestra-d", L"a-password-well-beyond-any-short-buffer"}) {
        ktSettings settings(root.c_str(), false);
        settings.loadSettingValues(L"alice@example.com");
        settings.setPassword(password, true);
        EXPECT_FALSE(heldInline(settings, settings.pass)) << password;
        const ktCredentials given = settings.credentials();
        const ktCredentials copied = given;
        // Starts with a password of its own, so that the assignment below replaces existing
        // contents, which the copy construction above doesn't cover.
        ktCredentials assigned{L"bob", L"x"};
        const ktCredentials* copies[] = {&given, &copied, &assigned};
        assigned = copied;
        for (const ktCredentials* credentials : copies) {
            EXPECT_EQ(credentials->password, password);
            EXPECT_FALSE(heldInline(*credentials, credentials->password)) << password;
        }
        // The stored value reads back held the same way.
        ktByteBuffer plaintext;
        encodeProtectedBlob(password, plaintext, entropy);
        struct {
            ktWString text;
        } decoded;
        decodeProtectedBlob(decoded.text, plaintext, entropy);
        EXPECT_EQ(decoded.text, password);
        EXPECT_FALSE(heldInline(decoded, decoded.text)) << password;
    }
}
