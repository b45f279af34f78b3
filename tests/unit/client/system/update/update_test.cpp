// The updaters' and the report's rules that need no service: the update page's words, the command lines, the
// signature that a download must carry, and what a report says and sends.
#include "client/base/files/files.h"
#include "client/system/report/report.h"
#include "client/system/update/client.h"
#include "client/system/update/downloader.h"
#include "platform/win/signature.h"
#include "tests/unit/client/gameapi/fakeclient.h"

#include <gtest/gtest.h>

// The core's version text for the report, read from the updater as the client reads it.
const wchar_t* getClientVersionText()
{
    return clientVersionText();
}

namespace {

ktByteBuffer bytesOf(const char* text)
{
    // The terminator is left out: the reply is compared as a whole, and a zero byte at its end
    // would count as part of the word.
    return ktByteBuffer(text, text + std::char_traits<char>::length(text));
}

TEST(ClientUpdate, ReadsTheUpdatePagesWholeWord)
{
    // Case doesn't matter but every byte does: a newline after the word makes it an unknown reply,
    // which offers no update, just as DONE and an empty one do.
    const struct {
        const char* reply;
        bool available;
        bool critical;
    } cases[] = {{"CRITICAL", true, true},     {"critical", true, true}, {"CRITICAL\n", false, false},
                 {"NONCRITICAL", true, false}, {"DONE", false, false},   {"", false, false}};
    for (const auto& c : cases) {
        ktClientUpdater updater;
        ktByteBuffer reply = bytesOf(c.reply);
        updater.applyCheckReply(reply);
        EXPECT_EQ(updater.updateAvailable.load(), c.available) << c.reply;
        EXPECT_EQ(updater.updateCritical.load(), c.critical) << c.reply;
    }
    ktClientUpdater updater;
    ktByteBuffer critical = bytesOf("CRITICAL");
    ktByteBuffer later = bytesOf("NONCRITICAL");
    updater.applyCheckReply(critical);
    // The second reply replaces the first: an update is still offered, but it is no longer
    // critical.
    updater.applyCheckReply(later);
    EXPECT_TRUE(updater.updateAvailable);
    EXPECT_FALSE(updater.updateCritical);
}

TEST(ClientUpdate, OnlyASignedDownloadBecomesTheInstaller)
{
    ktClientUpdater updater;
    EXPECT_FALSE(updater.keepInstaller(ktByteBuffer()));
    // MZ is how a Windows program begins, so a look at the first bytes alone would let this
    // through.
    EXPECT_FALSE(updater.keepInstaller(bytesOf("MZ not a signed program")));
    EXPECT_FALSE(updater.installerReady);
    EXPECT_EQ(updater.versionText(), L"0.7.16");
    EXPECT_EQ(ktClientUpdater::installerParameters(ktWString(L"D:\\Programs\\Kestra")),
              L"/SILENT /DIR=\"D:\\Programs\\Kestra\"");
}

TEST(ClientUpdate, AnInstallerWithoutTheSignatureIsNotLeftBehind)
{
    ktClientUpdater updater;
    // The check below means something only while this is the name that keepInstaller writes to, so
    // it has to follow the version.
    const ktWString path = tempFilePath(ktWString(L"kupdate0.7.16.exe"));
    EXPECT_FALSE(updater.keepInstaller(bytesOf("MZ not a signed program")));
    EXPECT_FALSE(isReadableFile(path));
}

TEST(Signature, NothingPassesWithoutAName)
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // The running test program serves as a sample: a real executable that is sure to exist.
    const UniqueFile held = holdProgramFile(self);
    ASSERT_TRUE(held);
    // An empty publisher must fail and not match whatever signature there is.
    EXPECT_FALSE(isSignedByPublisher(held.get(), self, L""));
    EXPECT_FALSE(isSignedByPublisher(held.get(), self, L"Kestra"));
    // The path alone isn't enough: without the held file the check fails.
    EXPECT_FALSE(isSignedByPublisher(nullptr, self, L"Kestra"));
    EXPECT_FALSE(holdProgramFile(L""));
    // NUL can be opened like a file but is a device, so there is no program to hold.
    EXPECT_FALSE(holdProgramFile(L"NUL"));
}

TEST(DownloaderUpdate, SetupCommandLine)
{
    // The quoted program comes first here, while installerParameters gives the arguments alone,
    // and /SILENT comes last.
    EXPECT_EQ(
        ktDownloaderUpdater::setupCommandLine(ktWString(L"C:\\t\\downloader_setup.exe"), ktWString(L"D:\\K"), true),
        L"\"C:\\t\\downloader_setup.exe\" /DIR=\"D:\\K\" /SILENT");
    EXPECT_EQ(ktDownloaderUpdater::setupCommandLine(ktWString(L"s.exe"), ktWString(L"D:\\K"), false),
              L"\"s.exe\" /DIR=\"D:\\K\"");
}

TEST(FatalReport, NamesTheSystemAndSendsTheAddressOnlyWhenTicked)
{
    // Version 4.0 belongs to both NT 4.0 and Windows 95, so the platform, 2 or 1, decides. An
    // unknown version gives an empty name.
    const struct {
        DWORD major, minor, platform;
        const wchar_t* name;
    } cases[] = {{4, 0, 2, L"Windows NT 4.0 "}, {4, 0, 1, L"Windows 95 "}, {5, 1, 2, L"Windows XP "},
                 {6, 0, 2, L"Windows Vista "},  {6, 2, 2, L"Windows 7 "},  {10, 0, 2, L""}};
    for (const auto& c : cases)
        EXPECT_STREQ(windowsName(c.major, c.minor, c.platform), c.name) << c.major << "." << c.minor;

    const ktWString report = buildReportText(ktWString(L"Access violation"));
    // Searching backwards from position 0 can match only at the start, so this tests how the
    // report begins.
    EXPECT_EQ(report.rfind(L"Kestra client 0.7.16\n", 0), 0u);
    EXPECT_NE(report.find(L"\n\nAccess violation"), ktWString::npos);
    EXPECT_EQ(reportForm(ktWString(L"r"), false, ktWString(L"a@b.c")), "fatal_report=r");
    // When ticked, the address follows the report after two newlines, %0a%0a. The dot is escaped
    // too, as %2e.
    EXPECT_EQ(reportForm(ktWString(L"r"), true, ktWString(L"a@b.c")), "fatal_report=r%0a%0aa%40b%2ec");
}

TEST(FatalReport, PostsWhatTheDialogChose)
{
    // The fake client is shared, so posts and replies of earlier tests have to go first.
    fakeClient().reset();
    fakeClient().loggedIn = true;
    fakeClient().replies["/bugreport.php"] = {"ERROR"};
    sendFatalReport(ktWString(L"crash"));
    // Exactly one post: the ERROR reply doesn't lead to a second attempt.
    ASSERT_EQ(fakeClient().postsTo("/bugreport.php").size(), 1u);
    const std::string body = fakeClient().postsTo("/bugreport.php")[0].body;
    EXPECT_NE(body.find("alice%40example%2ecom"), std::string::npos);
}

} // namespace
