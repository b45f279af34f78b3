/*
 * Covers the work behind the launcher's downloads: reading update and server descriptions, making
 * folders, restoring the add-ons folder after an interrupted replacement, and passing work to the
 * UI thread. The file tests start the engine kernel first and use a LauncherDataFolder for their
 * files. The task test plays the UI thread itself and ends by setting the exit event, after which
 * hand-overs are given up.
 */
#include <windows.h>

#include "prog/_launcher/appWnd/guiTasks.h"
#include "prog/_launcher/engineStart.h"
#include "prog/_launcher/ftpClient/workers.h"
#include "prog/velkaInclude/ioSys/vel_dataBlock.h"
#include "tests/unit/prog/_launcher/launcherData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

using namespace launcher;

TEST(UpdateDescriptions, TheFirstLineNamesAPlainProgramAndTheRestIsShown)
{
    constexpr auto absent = UpdateText::Absent, offered = UpdateText::Offered, refused = UpdateText::Refused;
    // A first line counts only when a line break ends it: "setup.exe" alone is Absent, while
    // "setup.exe\n" is Offered with nothing to show. The blank line after the name is not part of
    // the shown text.
    const struct {
        const char* text;
        UpdateText result;
        const char* program;
        const char* shown; // null: nothing to show
    } cases[] = {
        {"setup_1.3.exe\r\n\r\nNew stairs.\r\nAnd doors.", offered, "setup_1.3.exe", "New stairs.\r\nAnd doors."},
        {"setup.exe\n", offered, "setup.exe", nullptr},
        {"setup.exe", absent, nullptr, nullptr},
        {"", absent, nullptr, nullptr},
        {"..\\..\\launcher.exe\r\nworse", refused, nullptr, nullptr},
        {"C:evil.exe\nx", refused, nullptr, nullptr},
        {"NUL\r\n\r\nx", refused, nullptr, nullptr},
        {"nul.exe\n", refused, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        UpdateDescription parsed;
        // This must be an ASSERT, since the fields checked below have meaning only if the result
        // is the expected one.
        ASSERT_EQ(parseUpdateDescription(c.text, parsed), c.result) << c.text;
        // The other rows have a null program name, which must not reach the comparison below.
        if (c.result != offered)
            continue;
        EXPECT_EQ(parsed.fileName, c.program);
        EXPECT_EQ(parsed.text.has_value(), c.shown != nullptr);
        if (parsed.text && c.shown) {
            EXPECT_EQ(*parsed.text, c.shown);
        }
    }
}

TEST(ServerDescriptions, LoadAsTextsButNeverReadOtherFiles)
{
    startEngineKernel();
    LauncherDataFolder folder;
    folder.write("secret.blk", "caption:t=\"secret\"\n");
    folder.write("good.blk", "caption:t=\"Beta Ruins\"\ndescription:t=\"include more maps\"\n");
    // The length is given because the header contains a zero byte, at which a plain C string would
    // end. The literal is split so that the digit after \0 is not read as part of the octal
    // escape.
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
        // The file lies beside secret.blk, so an include that worked would find it and set the
        // caption to "secret". Reading "none" shows that nothing came in.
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
    // The last part of the path becomes a folder with or without a closing slash, both kinds of
    // slash work, and a folder that already exists is left in place.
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

// The files in the add-ons folder as "path=bytes ", sorted by path.
std::string addonFolderText(const std::filesystem::path& root)
{
    // The set gives a fixed order whatever order the directory is read in. Folders without files
    // leave no trace in the text.
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), {});
            files.insert(std::filesystem::relative(entry.path(), root).generic_string() + "=" + bytes + " ");
        }
    std::string text;
    for (const std::string& file : files)
        text += file;
    return text;
}

// The new copy wins only once its description has its final name too; until then the old pair is
// put back. With alpha/n in place but its description still at ~new~alpha.blk, tidying removes
// both and restores the old copy and description from their ~old~ names. In a first install there
// is no old pair, so the same moment leaves an empty folder.
TEST(AddonTidy, AStartAfterAKillKeepsEachCopyWithItsOwnDescription)
{
    startEngineKernel();
    // A kill at each step of a replacement: "old" and "new" mark the two copies and their descriptions.
    const struct {
        const char* moment;
        std::vector<std::pair<const char*, const char*>> planted;
        const char* tidied;
    } cases[] = {
        {"while unpacking",
         {{"alpha/o", "old"}, {"alpha.blk", "old"}, {"~new~alpha/n", "new"}},
         "alpha.blk=old alpha/o=old "},
        {"once the old description is aside",
         {{"alpha/o", "old"}, {"~old~alpha.blk", "old"}, {"~new~alpha/n", "new"}, {"~new~alpha.blk", "new"}},
         "alpha.blk=old alpha/o=old "},
        {"once the old copy is aside",
         {{"~old~alpha/o", "old"}, {"~old~alpha.blk", "old"}, {"~new~alpha/n", "new"}, {"~new~alpha.blk", "new"}},
         "alpha.blk=old alpha/o=old "},
        {"once the new copy is in place",
         {{"alpha/n", "new"}, {"~old~alpha/o", "old"}, {"~old~alpha.blk", "old"}, {"~new~alpha.blk", "new"}},
         "alpha.blk=old alpha/o=old "},
        {"once the new description is in place",
         {{"alpha/n", "new"}, {"alpha.blk", "new"}, {"~old~alpha/o", "old"}, {"~old~alpha.blk", "old"}},
         "alpha.blk=new alpha/n=new "},
        {"while the old copy goes",
         {{"alpha/n", "new"}, {"alpha.blk", "new"}, {"~del~alpha/o", "old"}},
         "alpha.blk=new alpha/n=new "},
        {"in a first install, once the copy is in place", {{"alpha/n", "new"}, {"~new~alpha.blk", "new"}}, ""},
        {"with an older launcher, once the old copy is aside",
         {{"~old~alpha/o", "old"}, {"alpha.blk", "old"}},
         "alpha.blk=old alpha/o=old "},
        {"never: what is not a replacement's stays",
         {{"beta/b", "b"}, {"~notes/x", "x"}, {"~new~.blk", "x"}},
         "beta/b=b ~new~.blk=x ~notes/x=x "},
    };
    for (const auto& c : cases) {
        // A fresh folder for each row keeps the leftovers of one moment out of the next.
        LauncherDataFolder folder;
        for (const auto& [path, bytes] : c.planted)
            folder.write(path, bytes);
        tidyAddonFolder(folder.folder().string().c_str());
        EXPECT_EQ(addonFolderText(folder.folder()), c.tidied) << c.moment;
    }
}

TEST(GuiTasks, RunInOrderWithThoseQueuedMeanwhileAndHandOverUntilTheExit)
{
    // The test thread takes the part of the UI thread, so it has to run the queue itself below.
    setUiThread();
    std::vector<int> order;
    // The first task queues another while the queue is running, and that one lands behind the task
    // already waiting. A single runAll must therefore take new tasks too and give 1, 2, 3.
    queueWork([&] {
        order.push_back(1);
        queueWork([&] { order.push_back(3); });
    });
    queueWork([&] { order.push_back(2); });
    guiTasks().runAll();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

    // A worker's hand-over runs when the UI thread runs the queue.
    std::atomic<bool> handed{false};
    // runOnUiThread holds the worker until its work is done, so this thread must keep running the
    // queue. Joining before the flag is set would leave both threads waiting for each other.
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
    // The pause gives the worker time to queue its work and wait. The queue is not run meanwhile,
    // so only the exit event can release it.
    Sleep(50);
    SetEvent(exitEvent());
    late.join();
    // Running the queue once more shows that the abandoned work is not carried out late. Its
    // captured variables are still alive here.
    guiTasks().runAll();
    EXPECT_TRUE(gaveUp);
    EXPECT_FALSE(ran);
}
