/*
 * Checks small pieces of the client core, mainly by running tables of literal inputs through one
 * function and comparing its answers. The tests on texts, icons and links first load the table,
 * icons or settings that those functions read, so the order inside a test matters. Two tests use
 * real system objects instead: a named mutex that plays the setup, and a window of the test thread
 * that a worker sends a message to while the thread waits for that worker.
 */
#include "core_env.h"

#include "client/base/text/texttable.h"
#include "client/core/links.h"
#include "client/core/session.h"
#include "client/core/startup_guard.h"
#include "client/core/tray.h"
#include "client/core/tray_menu.h"
#include "client/core/waits.h"
#include "client/system/settings/settings.h"
#include "client/web/links.h"

#include <gtest/gtest.h>

#include <thread>

TEST(WindowTitle, FollowsTheNickAndTheSession)
{
    // The titles below are worded as in this table, so a failed load ends the test here instead of
    // giving misleading mismatches.
    ASSERT_TRUE(loadTextTable(L"en_locale"));
    EXPECT_EQ(windowTitle(L"alice", true), L"Kestra - alice");
    EXPECT_EQ(windowTitle(L"", true), L"Kestra");
    EXPECT_EQ(windowTitle(L"", false), L"Kestra [not logged in]");
}

TEST(NumberTexts, FormattedOnlyWithTheConversionsTheCodePasses)
{
    // The count has to match exactly, too few being refused like too many: "no number" fails for
    // 1. A doubled percent sign takes no argument, so "100%% of %d" counts as one. A width, as in
    // %5d, is refused even though the argument would fit.
    const struct {
        const wchar_t* text;
        std::uint32_t count;
        bool fits;
    } cases[] = {
        {L"Friends (%d)", 1, true}, {L"%i and %u", 2, true},   {L"%s online", 1, false}, {L"%d of %d", 1, false},
        {L"%5d online", 1, false},  {L"100%% of %d", 1, true}, {L"no number", 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(holdsNumberConversions(c.text, c.count), c.fits) << testing::PrintToString(std::wstring(c.text));
    ASSERT_TRUE(loadTextTable(L"en_locale"));
    EXPECT_EQ(formatTextWithNumber("MENU_FRIENDS"_id, 2), L"Friends (2 in the chat)");
}

TEST(TrayIcons, TheProgramCarriesEveryIconOfTheTable)
{
    // This test links the client's resources, as the program does.
    loadIcons(GetModuleHandleW(nullptr));
    // Walks the ids as numbers, so it relies on the table's icons being numbered without gaps
    // between these two.
    for (std::int32_t id = APPLICATION_ICON; id <= PL_ICON; ++id)
        EXPECT_NE(iconById(id), nullptr) << "icon " << id;
    destroyIcons();
}

TEST(StartupGuard, TheUpdaterByItsExactNameOrLastPathPart)
{
    // What counts is how the last path part begins, after either kind of slash and with case
    // respected. So kupdate2.exe in a folder matches, while xkupdate.exe and Kupdate.exe do not.
    const struct {
        const wchar_t* name;
        bool updater;
    } cases[] = {
        {L"kupdate.exe", true},         {L"kupdate_1.2.3.exe", true},
        {L"Kupdate.exe", false},        {L"kupdat", false},
        {L"my_kupdate.exe", false},     {L"C:\\temp\\kupdate2.exe", true},
        {L"C:/temp/kupdate.exe", true}, {L"C:\\temp\\xkupdate.exe", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isUpdaterName(c.name), c.updater) << testing::PrintToString(std::wstring(c.name));
}

TEST(StartupGuard, TheSetupsMutexKeepsTheClientOut)
{
    EXPECT_FALSE(isSetupRunning());
    const HANDLE setup = CreateMutexW(nullptr, TRUE, L"Kestra_setup_mutex__");
    EXPECT_TRUE(isSetupRunning());
    // This closes the last handle, which removes the name from the system. The check after it
    // would still find the mutex if isSetupRunning kept a handle of its own open.
    CloseHandle(setup);
    EXPECT_FALSE(isSetupRunning());
}

TEST(Links, OnlyWebMailAndTheClientsOwnSchemesOpen)
{
    const struct {
        const wchar_t* url;
        bool opens;
    } cases[] = {
        {L"http://www.kestra.example/", true},
        {L"HTTPS://x", true},
        {L"mailto:a@b", true},
        {L"kestra://item/1", true},
        {L"ktchat://room", true},
        {L"file:///C:/windows/notepad.exe", false},
        {L"C:\\windows\\notepad.exe", false},
        {L"calc.exe", false},
        {L"javascript:alert(1)", false},
        {L"\\\\server\\share\\x.exe", false},
        // A quote or a control character could split the browser's command line.
        {L"http://x/?t=tok\" \"http://evil.example/\" --new-arg \"x", false},
        {L"http://x/a\nb", false},
        {L"http://x/a\tb", false},
        {L"http://x/a\x7f", false},
        {L"http://x/a%22b%0a", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isOpenableUrl(c.url), c.opens) << testing::PrintToString(std::wstring(c.url));
}

TEST(Links, TheSiteFollowsTheInterfaceLanguage)
{
    CoreEnvironment::instance();
    ktSettings& settings = getSettings();
    // The settings are shared and outlive this test, so the language is put back below. The checks
    // in between are EXPECT, not ASSERT, so that a failure still reaches that line.
    const ktWString language = settings.language;
    settings.language = L"RU";
    EXPECT_EQ(buildSiteUrl(L"/"), L"http://ru.site.example/");
    settings.language = L"rus";
    // The language is matched as a whole: "rus" begins like RU but gets the www host. A path
    // without its leading slash is given one.
    EXPECT_EQ(buildSiteUrl(L"user.php"), L"http://www.site.example/user.php");
    settings.language = language;
    // The link is a printf format, so %%26 comes out as the literal %26, while the percent sign
    // inside the token is escaped on its own and becomes %25.
    const wchar_t* format = L"/kestra/token_login.php?token=%s&ret=/user.php?view=purchases%%26login=%I64i";
    EXPECT_EQ(buildTokenLink(format, L"t0k%en", 42),
              L"http://www.site.example/kestra/token_login.php?token=t0k%25en&ret=/user.php?view=purchases%26login=42");
    // Escaping & as %26 and = as %3d keeps the token inside its own parameter, and %22 and %20
    // keep the link one argument on a command line.
    const ktWString hostile = buildTokenLink(format, L"tok\" \"http://evil.example/\" --new-arg \"x&ret=/", 42);
    EXPECT_EQ(hostile, L"http://www.site.example/kestra/token_login.php?token=tok%22%20%22http%3a%2f%2fevil%2eexample"
                       L"%2f%22%20%2d%2dnew%2darg%20%22x%26ret%3d%2f&ret=/user.php?view=purchases%26login=42");
    EXPECT_TRUE(isOpenableUrl(hostile.c_str()));
}

TEST(ClientPaths, InsideTheProgramsFolder)
{
    ApplicationScope application;
    const ktWString folder = exeFolder();
    // Null folder parts are skipped, and the name's own leading backslash is not doubled; a name
    // without one gets it, as x.txt shows.
    EXPECT_EQ(clientFilePath(nullptr, nullptr, nullptr, L"\\kdl.exe"), folder + L"\\kdl.exe");
    EXPECT_EQ(clientFilePath(L"a", L"b", nullptr, L"x.txt"), folder + L"\\a\\b\\x.txt");
}

namespace {

LRESULT CALLBACK answer(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return message == WM_APP ? 7 : DefWindowProcW(window, message, wParam, lParam);
}

// SendMessageW from a worker returns only after the window's own thread has handled the message,
// so this task cannot end while that thread is blocked without serving sent messages.
std::uint32_t sendToTheUiThread(void* window)
{
    return static_cast<std::uint32_t>(SendMessageW(static_cast<HWND>(window), WM_APP, 0, 0));
}

} // namespace

TEST(UiWaits, ATaskThatSendsToTheUiThreadDoesNotHoldUpTheWait)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = answer;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"core_wait_test";
    RegisterClassW(&windowClass);
    const HWND window = CreateWindowW(L"core_wait_test", L"", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    ASSERT_TRUE(startTask(0x20015, sendToTheUiThread, window));
    // The test thread owns the window, so it is the UI thread here. A plain wait would leave both
    // sides waiting for each other until the 5 s are over.
    EXPECT_TRUE(joinTaskGroupServicing(TASK_GROUP_GENERAL, 5000));
    DestroyWindow(window);
}
