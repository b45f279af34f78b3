#include "client/web/forms.h"
#include "client/web/paths.h"

#include <gtest/gtest.h>

namespace {

std::string text(const ktFormParams& form)
{
    return std::string(form.begin(), form.end());
}

} // namespace

TEST(UrlEncode, KeepsOnlyLettersAndDigits)
{
    const struct {
        const char* text;
        const char* encoded;
    } cases[] = {
        {"a b+c", "a%20b%2bc"},
        {"A-Z_09.~", "A%2dZ%5f09%2e%7e"},
        {"\xc3\xa9", "%c3%a9"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(urlEncode(c.text), c.encoded) << c.text;
}

TEST(Forms, FieldsInOrderWithTheFirstUnseparated)
{
    ktFormParams form;
    addFormCredentials(form, L"zo\u00eb@example.com", L"p&ss");
    addFormInt(form, "n", -5, false);
    addFormString(form, "ignore[]", L"x y", false);
    EXPECT_EQ(text(form), "login=zo%c3%ab%40example%2ecom&pass=p%26ss&n=%2d5&ignore[]=x%20y");
}

TEST(Forms, CredentialsGoInOnlyWhenBothAreThere)
{
    ktFormParams form;
    addFormLoginPass(form, "user", "");
    addFormLoginPass(form, nullptr, "pass");
    EXPECT_TRUE(form.empty());
    appendFormField(form, "a", "1", false);
    EXPECT_EQ(text(form), "&a=1");
}

TEST(Forms, NamesAndValuesOfAnyLengthComeWhole)
{
    // 90 Cyrillic letters are 180 bytes; with the field's brackets the name passes 512 bytes.
    std::string key;
    for (int i = 0; i < 90; ++i)
        key += "\xd0\x96";
    const std::string name = "stats[" + key + key + key + "][act]";
    const std::string value(100000, 'v');
    ktFormParams form;
    appendFormField(form, name.c_str(), ktString(value.c_str()), false);
    EXPECT_EQ(text(form), "&" + name + "=" + value);
}

TEST(QueryUrl, ExactlyOneSlashBetween)
{
    EXPECT_EQ(buildQueryUrl(L"http://h/", L"/user.php"), L"http://h/user.php");
    EXPECT_EQ(buildQueryUrl(L"http://h", L"user.php"), L"http://h/user.php");
    EXPECT_EQ(buildQueryUrl(L"http://h", L"/"), L"http://h/");
    EXPECT_EQ(buildQueryUrl(L"http://h/", L"x"), L"http://h/x");
}

TEST(Paths, SplitAtTheLastSeparatorButNeverTheFirstUnit)
{
    const struct {
        const wchar_t* path;
        const wchar_t* folder;
        const wchar_t* name;
        const wchar_t* parent;
    } cases[] = {
        {L"D:\\games\\item", L"D:\\games\\", L"item", L"D:\\games"},
        {L"D:\\games\\item\\", L"D:\\games\\", L"item", L"D:\\games\\item"},
        {L"D:/games/item", L"D:/games/", L"item", L"D:/games"},
        {L"item", L"item\\", L"", L""},
        {L"\\item", L"\\item\\", L"", L""},
        {L"a\\", L"a\\", L"", L"a"},
        {L"a\\\\", L"a\\", L"", L"a\\"},
        {L"", L"", L"", L""},
    };
    for (const auto& c : cases) {
        ktWString folder = L"old";
        ktWString name = L"old";
        splitFolderAndName(c.path, folder, name);
        EXPECT_EQ(folder, c.folder) << testing::PrintToString(std::wstring(c.path));
        EXPECT_EQ(name, c.name) << testing::PrintToString(std::wstring(c.path));
        EXPECT_EQ(folderOfPath(c.path), c.parent) << testing::PrintToString(std::wstring(c.path));
    }
}
