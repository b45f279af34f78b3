#include "client/system/settings/integration.h"
#include "client/system/settings/registry.h"
#include "client/system/settings/settings.h"

#include <gtest/gtest.h>

TEST(Autorun, TheRunValueNamesTheProgramWithItsQuotedPath)
{
    setAutorun(true);
    EXPECT_TRUE(isAutorunEnabled());
    ktWString command;
    ktWString name;
    const UniqueRegKey key = openRunKey(&command, &name);
    ASSERT_TRUE(key);
    EXPECT_EQ(name, L"test_system.exe");
    ktWString stored;
    readRegString(key.get(), name.c_str(), stored, L"");
    EXPECT_EQ(stored, command + L" -silent");
    EXPECT_EQ(stored.front(), L'"');
    setAutorun(false);
    EXPECT_FALSE(isAutorunEnabled());
}

TEST(Placement, NeedsAUserAndKeepsNegativePositions)
{
    ktSettings& settings = getSettings();
    settings.loadSettingValues(L"");
    std::int32_t x = 5;
    std::int32_t y = 6;
    EXPECT_FALSE(loadWindowPos(L"dlg_friends", x, y, 1, 2));
    EXPECT_EQ(x, 5);
    EXPECT_FALSE(saveWindowPos(L"dlg_friends", 1, 2));

    settings.loadSettingValues(L"placement@example.com");
    EXPECT_TRUE(saveWindowPos(L"dlg_friends", -20, 300));
    EXPECT_TRUE(loadWindowPos(L"dlg_friends", x, y, 1, 2));
    EXPECT_EQ(x, -20);
    EXPECT_EQ(y, 300);
    std::int32_t w = 0;
    std::int32_t h = 0;
    EXPECT_FALSE(loadWindowSize(L"dlg_friends", w, h, 400, 500));
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 500);

    ktWStringList ids;
    ids.emplace_back(L"17");
    ids.emplace_back(L"42");
    ids.emplace_back(L"17");
    markNewsRead(ids);
    const ktWStringList read = loadReadNews();
    EXPECT_EQ(read.size(), 2u);
    ktWStringList accounts;
    listAccounts(accounts);
    EXPECT_NE(std::find(accounts.begin(), accounts.end(), ktWString(L"placement@example.com")), accounts.end());
    RegDeleteTreeW(HKEY_CURRENT_USER, settings.userKeyPath().c_str());
    settings.loadSettingValues(L"");
}

TEST(ReadNews, IdsOfAnyLengthAreAllRemembered)
{
    ktSettings& settings = getSettings();
    settings.loadSettingValues(L"news@example.com");
    // Names are listed in the registry's order; one longer than a fixed buffer must not end the list before the rest.
    const ktWString longest(16383, L'n');
    ktWStringList ids;
    for (const ktWString& id :
         {ktWString(L"a1"), ktWString(300, L'x'), longest, ktWString(L"z9"), ktWString(256, L'y')})
        ids.push_back(id);
    markNewsRead(ids);
    ktWStringList read = loadReadNews();
    read.sort();
    ids.sort();
    EXPECT_EQ(read, ids);
    RegDeleteTreeW(HKEY_CURRENT_USER, settings.userKeyPath().c_str());
    settings.loadSettingValues(L"");
}
