#include <windows.h>

#include "prog/_launcher/appWnd/guiTasks.h"
#include "prog/_launcher/engineStart.h"
#include "prog/_launcher/ftpClient/workers.h"
#include "prog/velkaInclude/ioSys/vel_dataBlock.h"
#include "tests/unit/prog/_launcher/launcherData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace launcher;

TEST(UpdateDescriptions, TheFirstLineNamesAPlainProgramAndTheRestIsShown)
{
    const struct {
        const char* text;
        bool found;
        const char* program;
        const char* shown; // null: nothing to show
    } cases[] = {
        {"setup_1.3.exe\r\n\r\nNew stairs.\r\nAnd doors.", true, "setup_1.3.exe", "New stairs.\r\nAnd doors."},
        {"setup.exe\n", true, "setup.exe", nullptr},
        {"setup.exe", false, nullptr, nullptr},
        {"", false, nullptr, nullptr},
        {"..\\..\\launcher.exe\r\nworse", false, nullptr, nullptr},
        {"C:evil.exe\nx", false, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const auto parsed = parseUpdateDescription(c.text);
        ASSERT_EQ(parsed.has_value(), c.found) << c.text;
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->fileName, c.program);
        EXPECT_EQ(parsed->text.has_value(), c.shown != nullptr);
        if (parsed->text && c.shown) {
            EXPECT_EQ(*parsed->text, c.shown);
        }
    }
}

TEST(ServerDescriptions, LoadAsTextsButNeverReadOtherFiles)
{
    startEngineKernel();
    LauncherDataFolder folder;
    folder.write("secret.blk", "caption:t=\"secret\"\n");
    folder.write("good.blk", "caption:t=\"Beta Ruins\"\ndescription:t=\"include more maps\"\n");
    folder.write("old.blk", std::string("blk \0"
                                        "1.1",
                                        8) +
                                std::string(8, '\0'));
    const auto path = [&](const char* name) { return (folder.folder() / name).string(); };

    DataBlock good(mem_temp);
    EXPECT_TRUE(loadServerDescription(path("good.blk").c_str(), good));
    EXPECT_STREQ(good.getStr("description", ""), "include more maps") << "the word in a text is no directive";
    // However the directive is written, the reader refuses it and the description counts as failed.
    for (const char* sneaky : {"include \"secret.blk\"\ntitle:t=\"x\"\n", "\"include\" \"secret.blk\"\n",
                               "title:t=\"x\"\n'INCLUDE' secret.blk", "b{ \"include\" 'secret.blk' }"}) {
        folder.write("sneaky.blk", sneaky);
        DataBlock loaded(mem_temp);
        EXPECT_FALSE(loadServerDescription(path("sneaky.blk").c_str(), loaded)) << sneaky;
        EXPECT_STREQ(loaded.getStr("caption", "none"), "none") << sneaky;
    }
    DataBlock old(mem_temp);
    EXPECT_FALSE(loadServerDescription(path("old.blk").c_str(), old)) << "an obsolete header fails, the process lives";
}

TEST(CreatePath, MakesEveryMissingFolderOfThePathAsGiven)
{
    startEngineKernel();
    LauncherDataFolder folder;
    const std::string base = folder.folder().string();
    const struct {
        std::string path;
        std::filesystem::path made;
    } cases[] = {
        {base + "\\one\\two\\", folder.folder() / "one" / "two"},
        {base + "/mods/red", folder.folder() / "mods" / "red"},
        {base, folder.folder()},
    };
    for (const auto& c : cases) {
        createPath(c.path.c_str());
        EXPECT_TRUE(std::filesystem::is_directory(c.made)) << c.path;
    }
}

TEST(GuiTasks, RunInOrderWithThoseQueuedMeanwhileAndHandOverUntilTheExit)
{
    setUiThread();
    std::vector<int> order;
    queueWork([&] {
        order.push_back(1);
        queueWork([&] { order.push_back(3); });
    });
    queueWork([&] { order.push_back(2); });
    guiTasks().runAll();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

    // A worker's hand-over runs when the UI thread runs the queue.
    std::atomic<bool> handed{false};
    std::thread worker([&] { EXPECT_TRUE(runOnUiThread([&] { handed = true; })); });
    while (!handed) {
        guiTasks().runAll();
        Sleep(1);
    }
    worker.join();

    // Once the launcher exits, a hand-over gives up and its work never runs.
    std::atomic<bool> ran{false};
    std::atomic<bool> gaveUp{false};
    std::thread late([&] { gaveUp = !runOnUiThread([&] { ran = true; }); });
    Sleep(50);
    SetEvent(exitEvent());
    late.join();
    guiTasks().runAll();
    EXPECT_TRUE(gaveUp);
    EXPECT_FALSE(ran);
}
