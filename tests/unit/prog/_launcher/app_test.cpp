#include <windows.h>

#include "prog/_launcher/appSettings.h"
#include "prog/_launcher/debugOut.h"
#include "prog/_launcher/engineStart.h"
#include "prog/_launcher/localizedText.h"
#include "prog/_launcher/script/scriptHost.h"
#include "tests/unit/prog/_launcher/launcherData.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using namespace launcher;

namespace {

std::mutex g_traceLock;
std::vector<std::string> g_trace;

void collectTrace(const char* line)
{
    const std::lock_guard lock(g_traceLock);
    g_trace.emplace_back(line);
}

bool traced(const std::string& text)
{
    const std::lock_guard lock(g_traceLock);
    for (const std::string& line : g_trace)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

const char kCsv[] = "\xEF\xBB\xBFkey;<English>;<German>\r\n"
                    "caption;Harrow: Skyrend;Harrow: Himmelsriss\r\n"
                    "greeting;\"Hello; \"\"friend\"\"\";Hallo\r\n"
                    "empty;;\r\n";

class Application : public testing::Test {
protected:
    Application()
    {
        startEngineKernel();
        setDebugSink(collectTrace);
        m_data.write("settings.blk",
                     "caption:t=\"@loc:caption@\"\nsize:ip2=900, 560\nregKey:t=\"Software\\KestraTests\\Harrow\"\n"
                     "updatePublisher:t=\"Corvane Games\"\n");
        m_data.write("localization.blk", "default_lang:t=\"German\"\n");
        m_data.write("script.nut", "answer <- 42;\n");
    }
    ~Application() override
    {
        shutdown_script();
        fileManager = nullptr;
        setDebugSink(nullptr);
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\KestraTests");
    }

    bool start()
    {
        m_files = m_data.open();
        fileManager = m_files.get();
        appSettings() = AppSettings{};
        return initApplication(*m_files);
    }

    LauncherDataFolder m_data;
    std::unique_ptr<FileManager> m_files;
};

} // namespace

// First: the text table, once loaded, lives as long as the process.
TEST_F(Application, WithoutTextsTheMarkersStayAndLookupsFindNothing)
{
    ASSERT_TRUE(start());
    EXPECT_FALSE(appSettings().localized);
    EXPECT_EQ(appSettings().caption, "@loc:caption@");
    EXPECT_STREQ(locText("caption"), "");
}

TEST_F(Application, ReadsItsSettingsInTheChosenLanguage)
{
    m_data.write("main.csv", kCsv);
    ASSERT_TRUE(start());
    const AppSettings& settings = appSettings();
    EXPECT_TRUE(settings.localized);
    EXPECT_EQ(settings.caption, "Harrow: Himmelsriss") << "localization.blk chose German";
    EXPECT_EQ(settings.width, 900);
    EXPECT_EQ(settings.height, 560);
    EXPECT_EQ(settings.regKey, "Software\\KestraTests\\Harrow");
    EXPECT_EQ(settings.updatePublisher, "Corvane Games");
    EXPECT_STREQ(locText("greeting"), "Hallo");

    setLauncherLanguage("English");
    shutdown_script();
    ASSERT_TRUE(start());
    EXPECT_EQ(appSettings().caption, "Harrow: Skyrend") << "the registry's choice wins";
}

TEST_F(Application, LocalizedResourcesReplaceEveryMarker)
{
    m_data.write("main.csv", kCsv);
    m_data.write("page.html", "<p>@loc:greeting@@loc:caption@</p>@loc:missing@|@loc:open");
    ASSERT_TRUE(start());
    const std::unique_ptr<LocalizedLoadCB> page(localize_text(*m_files->getFile("page.html")));
    ASSERT_NE(page, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(page->data()), "<p>HalloHarrow: Himmelsriss</p>|open");
    EXPECT_EQ(page->size(), int(strlen("<p>HalloHarrow: Himmelsriss</p>|open") + 1));
}

TEST_F(Application, AStartFailsWithoutSettingsOrAScriptThatCompiles)
{
    m_data.write("script.nut", "function broken( {\n");
    EXPECT_FALSE(start());
    EXPECT_TRUE(traced("Squirrel error expected 'IDENTIFIER'")) << "the compiler's own complaint is traced";
    shutdown_script();

    // A function that fails has its stack printed where it failed, and not again once the call is over.
    m_data.write("script.nut", "function fails() { local depth = 7; return null.field; }\n");
    ASSERT_TRUE(start());
    {
        const std::lock_guard lock(g_traceLock);
        g_trace.clear();
    }
    EXPECT_FALSE(callScriptFunction("fails", nullptr, true));
    std::vector<std::string> lines;
    {
        const std::lock_guard lock(g_traceLock);
        lines = g_trace;
    }
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    const std::size_t frame = all.find("fails");
    const std::size_t failed = all.find("Squirrel error SquirrelFunction<> call failed");
    EXPECT_NE(frame, std::string::npos) << all;
    EXPECT_NE(all.find("depth"), std::string::npos) << "the failed call's locals: " << all;
    ASSERT_NE(failed, std::string::npos) << all;
    EXPECT_LT(frame, failed);
    EXPECT_EQ(all.find("CALLSTACK", failed), std::string::npos) << "no stack after the call: " << all;
    shutdown_script();
    m_data.write("script.nut", "local x = null; x.field = 1;\n");
    EXPECT_TRUE(start()) << "a failure while the top level runs does not stop the start";
    shutdown_script();
    std::filesystem::remove(m_data.folder() / "settings.blk");
    EXPECT_FALSE(start());
}
